#pragma once
// The level below which a tail counts as ended, shared by the library's effects and the
// engine's: feedback paths and reverb tanks quieter than this are flushed to exact zero and the
// module stops working until its input returns. Header-only; any thread.

#include "dsp/base/math/NonFiniteSamples.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Ysk::Z5M {

// −150 dBFS: far under the last bit of a 24-bit output, far over the denormal range.
inline constexpr float kSilenceFloor = 3.1622776e-8f;
// A constant offset up to this (−100 dBFS) is no sound: what the anti-denormal terms of a
// feedback path settle to, 1e-8 / (1 − feedback), once the signal in it has died away.
inline constexpr float kSilentOffsetCeiling = 1e-5f;

// True when frames 0 .. numFrames − 1 are all zero (either sign): one pass without branches,
// as the samples of a silent span are.
inline bool isExactSilence(const float* samples, std::int64_t numFrames)
{
    constexpr int kLanes = 8;
    std::uint32_t lanes[kLanes] = {};
    std::int64_t i = 0;
    for (; i + kLanes <= numFrames; i += kLanes)
        for (int lane = 0; lane < kLanes; ++lane) {
            std::uint32_t bits;
            std::memcpy(&bits, samples + i + lane, sizeof bits);
            lanes[lane] |= bits << 1;
        }
    std::uint32_t any = 0;
    for (; i < numFrames; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        any |= bits << 1;
    }
    for (std::uint32_t lane : lanes)
        any |= lane;
    return any == 0;
}

// True when each of the first numChannels channels (null channels skipped) stays within
// ±kSilenceFloor of a constant no larger than kSilentOffsetCeiling over frames
// offset .. offset + numFrames − 1. A NaN is never silent.
inline bool isBelowSilenceFloor(float* const* buffers, int numChannels, std::int64_t offset, std::int64_t numFrames)
{
    for (int channel = 0; channel < numChannels; ++channel) {
        const float* samples = buffers[channel];
        if (samples == nullptr || numFrames <= 0)
            continue;
        samples += offset;
        if (isExactSilence(samples, numFrames))
            continue;
        float low = samples[0];
        float high = samples[0];
        for (std::int64_t i = 1; i < numFrames; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        // The bounds pass may step over a NaN: the bit test settles it, on quiet spans only.
        if (! (high - low <= 2.0f * kSilenceFloor && high <= kSilentOffsetCeiling && low >= -kSilentOffsetCeiling)
            || ! NonFiniteSamples::allFinite(samples, numFrames))
            return false;
    }
    return true;
}

} // namespace Ysk::Z5M
