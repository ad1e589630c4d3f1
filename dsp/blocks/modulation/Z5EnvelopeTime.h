#pragma once
// Value types of envelope times: a fine low range below 1 % of the maximum and a long
// exponential top range, in seconds or (synced) in sixteenth notes. Built once as
// function-local statics, read-only afterwards; any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M {

class Z5EnvelopeTime : public vqParameterTypeFloat {
public:
    static constexpr float kSegmentMaxSeconds = 100.0f;
    static constexpr float kDelayMaxSeconds = 5.0f;
    // Below v = 0.5: max × 0.04 × v²; above: max × exp(12.42068 d² + 3 d − 4.60517), d = v − 0.5.
    static constexpr float kLowScale = 0.04f;
    static constexpr float kSquareCoefficient = 12.42068f;
    static constexpr float kLinearCoefficient = 3.0f;
    static constexpr float kLogHundredth = -4.60517f;
    // Inverse of the top range.
    static constexpr float kInverseScale = 0.28376f;
    static constexpr float kInverseOffset = 4.7865f;
    static constexpr float kInverseBase = 0.37918f;
    static constexpr float kLowRangeFraction = 0.01f;
    static constexpr float kMillisecondsBelow = 0.995f;
    static constexpr float kOneDecimalMsBelow = 0.0995f;
    static constexpr float kTwoDecimalsBelow = 9.995f;

    explicit Z5EnvelopeTime(float maxSeconds) : vqParameterTypeFloat("s", "%.2f", 0.0f, maxSeconds) {}

    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;

    // The library's two instances: segment times up to 100 s, delays up to 5 s.
    static const Z5EnvelopeTime* typeSegmentTime();
    static const Z5EnvelopeTime* typeDelayTime();
};

// The same mapping counted in sixteenth notes.
class Z5EnvelopeTimeSync : public Z5EnvelopeTime {
public:
    explicit Z5EnvelopeTimeSync(float maxSteps) : Z5EnvelopeTime(maxSteps) {}

    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;

    static const Z5EnvelopeTimeSync* typeSegmentTimeSync();
};

} // namespace Ysk::Z5M
