#pragma once
// A two-pole Sallen-Key filter in zero-delay form: two trapezoidal one-poles in series with the
// positive feedback of their difference, and six responses formed from the loop's nodes. One
// plain record per channel, owned by value; coefficients per control tick, samples per sample.

#include <type_traits>

namespace Ysk::Z5M {

struct SallenKeyCore {
    // Entries of the output array.
    enum Output { kLowpass6 = 0, kLowpass12, kBandpass, kHighpass12, kNotch, kHighpass6, kOutputCount };

    // Feedback k = kBaseFeedback + kResonanceFeedback × r; the loop rings without end at 2.
    static constexpr float kBaseFeedback = 0.707f;
    static constexpr float kResonanceFeedback = 1.283f;
    // The normalised cutoff is held inside this range (tan(π f) grows without bound at 0.5).
    static constexpr float kMinCutoff = 1e-6f;
    static constexpr float kMaxCutoff = 0.49f;

    float out[kOutputCount] = {};
    float stage1 = 0.0f, stage2 = 0.0f;
    float cutoff = -1.0f;
    float k = -1.0f;
    float g = 0.0f;
    float G = 0.0f;
    // 1 / (1 − k G (1 − G)): the loop's zero-delay solution; G (1 − G) ≤ 1/4, so for k < 2 the
    // denominator stays above 0.5 and the gain below 2.
    float solveGain = 1.0f;

    // Clears every stage and output; the next setCoefficients recomputes.
    void prepare(float sampleRate);
    // Sets both integrator states to v (a voice's start transient).
    void reset(float v)
    {
        stage1 = v;
        stage2 = v;
    }
    // Normalised cutoff f and resonance r (0..1, held there): k, g = tan(π f), G = g / (1 + g);
    // nothing is done when f and k are unchanged.
    void setCoefficients(float f, float r);

    const float* process(float x)
    {
        const float keep = 1.0f - G;
        const float s1 = keep * stage1;
        const float s2 = keep * stage2;
        const float u = (x + k * (keep * s1 - s2)) * solveGain;
        const float a = G * u + s1;
        const float b = G * a + s2;
        stage1 = 2.0f * a - stage1;
        stage2 = 2.0f * b - stage2;
        out[kLowpass6] = a;
        out[kLowpass12] = b;
        out[kBandpass] = a - b;
        out[kHighpass12] = u - 2.0f * a + b;
        out[kNotch] = u - 2.0f * a + 2.0f * b;
        out[kHighpass6] = u - a;
        return out;
    }
};

static_assert(std::is_trivially_copyable_v<SallenKeyCore>, "voices copy and reset their filters freely");

} // namespace Ysk::Z5M
