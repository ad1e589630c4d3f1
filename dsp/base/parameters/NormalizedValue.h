#pragma once
// The rule at every gate into a library module's parameters: values arrive normalised,
// so one outside 0..1 is held to the range and a NaN is no value at all. Any thread.

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

// False for a NaN (the caller keeps the previous value); otherwise `value` held to 0..1.
inline bool toNormalizedValue(float value, float& normalized)
{
    if (std::isnan(value))
        return false;
    normalized = std::clamp(value, 0.0f, 1.0f);
    return true;
}

} // namespace Ysk::Z5M
