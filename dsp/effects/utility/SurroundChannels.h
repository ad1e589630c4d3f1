#pragma once
// The six-channel order of the library's surround streams and the channel counts a module may
// touch: what the stream record announces, held to the layout, so that no module reads or
// writes past the channel arrays an owner gives it. Stateless helpers; the module's thread.

#include "dsp/base/vqStreamInfo.h"

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M::SurroundChannels {

enum Channel { kLeft = 0, kRight, kLeftSurround, kRightSurround, kCentre, kLfe };
constexpr int kSix = 6;
constexpr int kStereo = 2;

// Inputs the record announces, 0..limit; a module without a record works on a stereo pair.
inline int inputsOf(const vqStreamInfo* info, int limit = kSix)
{
    return info != nullptr ? std::clamp<int>(info->numInputs, 0, limit) : std::min(kStereo, limit);
}

inline int outputsOf(const vqStreamInfo* info, int limit = kSix)
{
    return info != nullptr ? std::clamp<int>(info->numOutputs, 0, limit) : std::min(kStereo, limit);
}

// Channels the stream has on both sides: what passes before a module's first prepare.
inline int passedChannelsOf(const vqStreamInfo* info)
{
    return std::min(inputsOf(info), outputsOf(info));
}

// Sample i of input channel `channel`, or silence for a channel the stream does not have.
inline float sampleOf(float** in, int channel, int inputs, std::int64_t i)
{
    return channel < inputs ? in[channel][i] : 0.0f;
}

} // namespace Ysk::Z5M::SurroundChannels
