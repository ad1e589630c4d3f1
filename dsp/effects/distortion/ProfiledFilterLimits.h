#pragma once
// The limits the profiled distortion and equaliser put on their filter designs: a design
// frequency stays below half the sample rate and a quality factor above zero, whatever the
// stored settings or the rate. Stateless; the module's thread.

namespace Ysk::Z5M::ProfiledFilterLimits {

// Highest design frequency as a share of the sample rate.
constexpr float kMaxFrequencyShare = 0.49f;
// Lowest quality factor a design receives.
constexpr float kMinQ = 0.05f;

inline float frequency(float hz, float sampleRate)
{
    const float top = kMaxFrequencyShare * sampleRate;
    return hz < top ? hz : top;
}

inline float quality(float q)
{
    return q > kMinQ ? q : kMinQ;
}

} // namespace Ysk::Z5M::ProfiledFilterLimits
