#pragma once
// The SH101 voice's three oscillators on their own phases: a polyBLEP sawtooth, a pulse of
// variable width and a sub-oscillator pulse at a fraction of the frequency. Plain value type,
// audio thread only.

namespace Ysk::Z5M::SH101 {

class Sh101Oscillators {
public:
    static constexpr float kMaxIncrement = 0.5f; // never faster than half the sample rate
    static constexpr float kSubPhaseLead = 0.25f;

    // The engine's mixer settings the oscillators read per block.
    struct Mix {
        float sawLevel = 0.0f;
        float pulseLevel = 0.0f;
        float subLevel = 0.0f;
        float subRatio = 0.5f;   // sub frequency / main frequency
        float subDivider = 2.0f; // its reciprocal
        float subWidth = 0.5f;
    };

    // All three phases from one start r in [0, 1); the sub leads by a quarter cycle.
    void resetPhases(float r);
    // One mixed sample at increment dt (cycles per sample) and pulse width, taken at the
    // phases before they advance.
    float render(float dt, float pulseWidth, const Mix& mix);

    // The parts of the mix, for the tests and for a caller that weighs them itself.
    struct Parts {
        float saw, pulse, sub;
    };
    Parts renderParts(float dt, float pulseWidth, const Mix& mix);

    // The polyBLEP residual at phase t for increment d (its reciprocal given).
    static float blep(float t, float d, float inverseD);

    float sawPhase = 0.0f;
    float pulsePhase = 0.0f;
    float subPhase = 0.0f;
};

} // namespace Ysk::Z5M::SH101
