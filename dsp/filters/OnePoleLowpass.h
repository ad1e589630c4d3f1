#pragma once
// A one-pole low-pass in trapezoidal (zero-delay) form with its cutoff set from a
// normalised frequency. Allocation-free; coefficients set and samples run on the audio thread.

#include "dsp/base/math/Denormals.h"

namespace Vudarar::Dsp {

struct OnePoleLowpass {
    // Cutoffs are clamped just under half the filter's rate.
    static constexpr double kMaxNormalizedCutoff = 0.4999;
    // States smaller than this are cleared at flushDenormals.
    static constexpr float kDenormalFloor = Ysk::Z5M::Denormals::kAntiDenormalFloor;

    float output = 0.0f;
    float state = 0.0f;
    float coefficient = 0.0f; // g = tan(π × normalised cutoff)
    float norm = 1.0f;        // 1 / (1 + g)

    // `cycles` is the cutoff over the filter's rate; clamped to 0 … kMaxNormalizedCutoff.
    void setNormalizedCutoff(float cycles);
    void reset()
    {
        output = 0.0f;
        state = 0.0f;
    }
    float process(float x)
    {
        const float y = (coefficient * x + state) * norm;
        output = y;
        state = 2.0f * y - state;
        return y;
    }
    void flushDenormals()
    {
        if (state < kDenormalFloor && state > -kDenormalFloor)
            state = 0.0f;
    }
};

} // namespace Vudarar::Dsp
