#pragma once
// The pole of a one-pole smoother with a time constant of a whole number of samples,
// from the fourth-order series of e^(-1/n). Any thread; no state.

#include <cmath>
#include <cstdint>

namespace Vudarar::Dsp {

struct SeriesDecayCoefficient {
    static constexpr double kMsToSeconds = 0.001;
    static constexpr float kOneOver24 = 0.0416666679f;
    // The pole of a one-sample time constant, which times below one sample also get.
    static constexpr float kShortest = 0.375f;
    static constexpr double kLongestCount = 4294967295.0;

    // Samples in `ms` at `sampleRate`, truncated; below one sample (negative and
    // non-finite times included) gives 1.
    static std::uint32_t sampleCount(float ms, float sampleRate)
    {
        const double samples = static_cast<double>(ms) * kMsToSeconds * static_cast<double>(sampleRate);
        if (!(samples >= 1.0))
            return 1;
        if (samples >= kLongestCount)
            return static_cast<std::uint32_t>(kLongestCount);
        return static_cast<std::uint32_t>(samples);
    }

    // 1 + u + u²/2 + u³/6 + u⁴/24 with u = −1/n.
    static float forCount(std::uint32_t count)
    {
        const float u = -1.0f / static_cast<float>(count == 0 ? 1 : count);
        return (((4.0f + u) * u + 12.0f) * (u * kOneOver24) + 1.0f) * u + 1.0f;
    }

    static float forTime(float ms, float sampleRate) { return forCount(sampleCount(ms, sampleRate)); }
};

} // namespace Vudarar::Dsp
