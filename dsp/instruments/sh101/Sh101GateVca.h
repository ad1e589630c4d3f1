#pragma once
// The SH101's declicked gate: the VCA value rises to 1 in about a millisecond on a key and falls
// to 0 in about five after it, as c1 × s + c0 with s decaying by k each sample. Plain value type.

#include "dsp/base/math/Denormals.h"

#include <cmath>

namespace Ysk::Z5M::SH101 {

class Sh101GateVca {
public:
    static constexpr float kReferenceRate = 44100.0f;
    static constexpr float kRiseDivisor = 32.0f;
    static constexpr float kFallBase = 0.75f;
    static constexpr float kFallDivisor = 64.0f;
    static constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalBias;
    static constexpr float kEndedLevel = 0.000001f;

    static float riseCoefficient(float sampleRate) { return std::pow(2.0f, -kReferenceRate / (kRiseDivisor * sampleRate)); }
    static float fallCoefficient(float sampleRate) { return std::pow(kFallBase, kReferenceRate / (kFallDivisor * sampleRate)); }

    float value() const { return scale * state + offset; }
    // From the current value up to 1.
    void rise(float coefficient)
    {
        state = 1.0f - value();
        offset = 1.0f;
        scale = -1.0f;
        k = coefficient;
    }
    // From the current value down to 0.
    void fall(float coefficient)
    {
        state = value();
        offset = 0.0f;
        scale = 1.0f;
        k = coefficient;
    }
    void tick() { state = (state + kAntiDenormal) * k; }
    void flushDenormal()
    {
        if (std::fpclassify(state) == FP_SUBNORMAL)
            state = 0.0f;
    }
    bool hasEnded() const { return value() < kEndedLevel; }

    float state = 0.0f;
    float k = 0.0f;
    float offset = 0.0f;
    float scale = 1.0f;
};

} // namespace Ysk::Z5M::SH101
