#pragma once
// The level below which a tail counts as ended, shared by the library's effects and the
// engine's: feedback paths and reverb tanks quieter than this are flushed to exact zero and the
// module stops working until its input returns. Header-only; any thread.

#include <cmath>
#include <cstdint>

namespace Ysk::Z5M {

// −150 dBFS: far under the last bit of a 24-bit output, far over the denormal range.
inline constexpr float kSilenceFloor = 3.1622776e-8f;

// True when no sample of frames offset .. offset + numFrames − 1 of the first numChannels
// channels (null channels skipped) is louder than kSilenceFloor.
inline bool isBelowSilenceFloor(float* const* buffers, int numChannels, std::int64_t offset, std::int64_t numFrames)
{
    for (int channel = 0; channel < numChannels; ++channel) {
        const float* samples = buffers[channel];
        if (samples == nullptr)
            continue;
        samples += offset;
        for (std::int64_t i = 0; i < numFrames; ++i)
            if (! (std::fabs(samples[i]) <= kSilenceFloor))
                return false;
    }
    return true;
}

} // namespace Ysk::Z5M
