#pragma once
// The curve factor of an envelope ramp from its base factor and its length in samples,
// shared by the sample-counted envelopes. Pure; any thread.

#include <cstdint>

namespace Ysk::Z5M {

// Ramps up to this many samples keep the base factor as it is.
constexpr std::int64_t kCurveRuleSpan = 100;

// `base` for ramps of up to kCurveRuleSpan samples; longer ramps get
// 1 − (kCurveRuleSpan / samples) × (1 − base), so the whole ramp bends about as much at any length.
inline float curveForLength(float base, std::int64_t samples)
{
    if (samples <= kCurveRuleSpan)
        return base;
    return 1.0f - (static_cast<float>(kCurveRuleSpan) / static_cast<float>(samples)) * (1.0f - base);
}

} // namespace Ysk::Z5M
