#pragma once
// The hard clipper with first-order anti-derivative anti-aliasing that the drive modules share:
// the mean of a clip at ±threshold over the step from the previous input to the current one.
// The state is a SignedAmount held by the owner (base = threshold, sign, magnitude = previous
// input as seen through the sign); audio thread only.

#include "dsp/blocks/SignedAmount.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::HardClipMean {

// Starts the record at a threshold with the previous value 0 and a positive sign.
inline void reset(SignedAmount& clip, float threshold)
{
    clip.set(threshold, 0.0f);
}

// One input u; answers the clipped value. A not-a-number input counts as 0, so the record
// never keeps a NaN.
inline float process(SignedAmount& clip, float u)
{
    const float t = clip.base;
    if (std::isnan(u))
        u = 0.0f;
    if (clip.sign * u < 0.0f) {
        clip.sign = -clip.sign;
        clip.magnitude = -std::min(clip.magnitude, t);
    }
    const float m = clip.sign * u;
    const float p = clip.magnitude;
    float y;
    if (m >= t)
        y = p >= t ? t : t - (t - p) * (t - p) / (2.0f * (m - p));
    else
        y = p >= t ? t - (t - m) * (t - m) / (2.0f * (p - m)) : 0.5f * (p + m);
    clip.magnitude = m;
    return clip.sign * y;
}

} // namespace Ysk::Z5M::HardClipMean
