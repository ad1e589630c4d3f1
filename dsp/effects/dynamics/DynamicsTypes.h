#pragma once
// Time value types the gate and the safety limiter share: built on first use, read-only
// afterwards, safe from any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M::DynamicsTypes {

constexpr float kFastestTime = 0.00001f;
constexpr float kShortRangeTop = 1.0f;
constexpr float kLongRangeBottom = 0.001f;
constexpr float kLongRangeTop = 10.0f;

// 0.00001..1 s, shown with metric prefixes.
const vqParameterTypeExp* typeShortTime();
// 0.001..10 s, shown with metric prefixes.
const vqParameterTypeExp* typeLongTime();

} // namespace Ysk::Z5M::DynamicsTypes
