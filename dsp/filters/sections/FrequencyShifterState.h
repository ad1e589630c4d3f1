/*
 * Keeps the working values and coefficients of two filter chains together and puts them back to
 * fixed starting values. It processes no audio itself: reset copies the constant tables into the
 * members, which the owner then works on.
 */
#pragma once
// Initial state of the frequency shifter's quadrature network: two allpass chains (five and
// six sections) and its quadrature values. Embedded by value; reset runs in the owner's
// constructor and resets.

namespace Ysk::Z5M {

struct FrequencyShifterState {
    static constexpr int kFirstChain = 5;
    static constexpr int kSecondChain = 6;
    static constexpr int kStatesPerSection = 2;
    static constexpr int kQuadratureValues = 4;
    static constexpr int kOscillatorValues = 4;

    // These starting values are not zero, so clearing the struct to zeros is no substitute for
    // reset.
    static constexpr float kQuadratureStart[kQuadratureValues] = { 1.0f, -1.0f, -1.0f, 1.0f };
    static constexpr float kOscillatorStart[kOscillatorValues] = { 0.0f, 0.0f, -1e-10f, 0.06383595f };
    static constexpr float kFirstCoefficients[kFirstChain] = { 0.42210123f, 0.73875016f, 0.89827627f, 0.96340972f,
                                                               0.98931813f };
    static constexpr float kSecondCoefficients[kSecondChain] = { 0.22562177f, 0.60083312f, 0.83503032f,
                                                                 0.93838328f, 0.97909510f, 0.99672395f };

    // Two values per section: 10 floats for the first chain and 12 for the second.
    float firstStates[kFirstChain * kStatesPerSection] = {};
    float secondStates[kSecondChain * kStatesPerSection] = {};
    float quadrature[kQuadratureValues] = {};
    float oscillator[kOscillatorValues] = {};
    float firstCoefficients[kFirstChain] = {};
    float secondCoefficients[kSecondChain] = {};

    FrequencyShifterState() { reset(); }

    // Restores the coefficients as well as the signal history, so changes the owner made to either
    // are lost. It allocates nothing and can be repeated at will.
    void reset()
    {
        for (float& s : firstStates)
            s = 0.0f;
        for (float& s : secondStates)
            s = 0.0f;
        for (int i = 0; i < kQuadratureValues; ++i)
            quadrature[i] = kQuadratureStart[i];
        for (int i = 0; i < kOscillatorValues; ++i)
            oscillator[i] = kOscillatorStart[i];
        for (int i = 0; i < kFirstChain; ++i)
            firstCoefficients[i] = kFirstCoefficients[i];
        for (int i = 0; i < kSecondChain; ++i)
            secondCoefficients[i] = kSecondCoefficients[i];
    }
};

} // namespace Ysk::Z5M
