#pragma once
// The polyphase half-band stage that brings an oversampled filter output back to the base
// rate: two allpass branches in z², the second fed with the previous input. Embedded by value;
// runs on the owner's audio thread.

namespace Ysk::Z5M {

struct VintageFilterStage {
    static constexpr float kFirstCoefficient = 0.155f;
    static constexpr float kSecondCoefficient = 0.6092f;

    struct Branch {
        float output = 0.0f;
        float coefficient = 0.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;

        // y = a·x + s2, then s2 = s1 and s1 = x − a·y.
        float step(float x)
        {
            output = coefficient * x + s2;
            s2 = s1;
            s1 = x - coefficient * output;
            return output;
        }
    };

    Branch first;
    Branch second;
    float previousInput = 0.0f;

    VintageFilterStage() { reset(); }

    // Sets the coefficients and clears every delayed value.
    void reset()
    {
        first = { 0.0f, kFirstCoefficient, 0.0f, 0.0f };
        second = { 0.0f, kSecondCoefficient, 0.0f, 0.0f };
        previousInput = 0.0f;
    }

    // Both branches stepped, summed (DC gain 2, zero at Nyquist).
    float process(float x)
    {
        const float y = first.step(x) + second.step(previousInput);
        previousInput = x;
        return y;
    }
};

} // namespace Ysk::Z5M
