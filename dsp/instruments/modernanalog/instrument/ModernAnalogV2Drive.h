#pragma once
// The mixer drive of a modern-analogue voice: a gently low-passed, squared-and-scaled copy of
// the signal through a slew-averaged clipper at 0.5, mixed back onto the signal; before the
// filters or after the post mix. Part of the voice record; audio thread.

#include "dsp/blocks/SignedAmount.h"

namespace Ysk::Z5M {

struct ModernAnalogV2Drive {
    static constexpr float kLowpassHz = 3000.0f;
    static constexpr float kThreshold = 0.5f;
    static constexpr float kSquareGain = 10.0f;
    // Input scaling before the filters and after the post mix.
    static constexpr float kPreInput = 1.6f;
    static constexpr float kPostInput = 0.5f;

    bool post = false;
    // Set by the owner (smoothed): gain, extra (the linear share taken back) and mix.
    float gain = 0.0f, extra = 0.0f, mix = 0.0f;
    float coefficient = 0.0f;
    float lowpass[2] = {};
    // Per side: base = threshold, sign = the clipper's present sign, magnitude = its previous value.
    SignedAmount clip[2];

    // A voice start: mode and values copied, low-pass cleared, clippers at sign +1 and value 0.
    void start(bool newPost, float newGain, float newExtra, float newMix, float rate);
    // One side: signal is the mixer value (before the filters) or the post value (after).
    float process(int side, float signal);
};

} // namespace Ysk::Z5M
