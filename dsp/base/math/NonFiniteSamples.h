#pragma once
// Finds and silences NaN and infinite samples in a span of channel buffers: one pass of bit
// tests per channel, so it holds under any floating-point mode. Allocation-free; audio thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Ysk::Z5M::NonFiniteSamples {

constexpr std::uint32_t kExponentBits = 0x7F800000u;
// Added to the exponent field: it carries into the top bit only from an all-ones exponent.
constexpr std::uint32_t kExponentCarry = 0x00800000u;
constexpr std::uint32_t kTopBit = 0x80000000u;
// Independent accumulators, so that the pass is not one chain of dependent ors.
constexpr int kLanes = 4;

// The top bit is set when the sample is a NaN or an infinity.
inline std::uint32_t carryOf(const float* sample)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, sample, sizeof bits);
    return (bits & kExponentBits) + kExponentCarry;
}

inline bool isFinite(const float* sample) { return (carryOf(sample) & kTopBit) == 0; }

// True when none of samples 0 .. numFrames − 1 is a NaN or an infinity.
inline bool allFinite(const float* samples, std::int64_t numFrames)
{
    std::uint32_t lanes[kLanes] = {};
    std::int64_t i = 0;
    for (; i + kLanes <= numFrames; i += kLanes)
        for (int lane = 0; lane < kLanes; ++lane)
            lanes[lane] |= carryOf(samples + i + lane);
    for (; i < numFrames; ++i)
        lanes[0] |= carryOf(samples + i);
    return ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) & kTopBit) == 0;
}

// True when frames offset .. offset + numFrames − 1 of the first numChannels channels are all
// finite; a null channel counts as finite.
inline bool allFinite(float* const* channels, int numChannels, std::int64_t numFrames, std::int64_t offset)
{
    if (channels == nullptr)
        return true;
    for (int channel = 0; channel < numChannels; ++channel)
        if (channels[channel] != nullptr && !allFinite(channels[channel] + offset, numFrames))
            return false;
    return true;
}

// Replaces each NaN and infinity of those frames with 0; answers how many it replaced.
inline std::int64_t silence(float* const* channels, int numChannels, std::int64_t numFrames, std::int64_t offset)
{
    std::int64_t replaced = 0;
    if (channels == nullptr)
        return replaced;
    for (int channel = 0; channel < numChannels; ++channel) {
        float* samples = channels[channel];
        if (samples == nullptr)
            continue;
        for (std::int64_t i = offset; i < offset + numFrames; ++i)
            if (!isFinite(samples + i)) {
                samples[i] = 0.0f;
                ++replaced;
            }
    }
    return replaced;
}

// Sets those frames to 0.
inline void clear(float* const* channels, int numChannels, std::int64_t numFrames, std::int64_t offset)
{
    if (channels == nullptr || numFrames <= 0)
        return;
    for (int channel = 0; channel < numChannels; ++channel)
        if (channels[channel] != nullptr)
            std::fill_n(channels[channel] + offset, numFrames, 0.0f);
}

} // namespace Ysk::Z5M::NonFiniteSamples
