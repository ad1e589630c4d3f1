#pragma once
// Builds the DSP library's in-memory samples for tests: float or 16-bit data of a
// given shape, filled by a function of (frame, channel). Test threads only.
// Header-only, so only suites that link the DSP library depend on it.

#include "dsp/content/Sample.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace Felu::Test {

struct SampleDeleter {
    void operator()(Ysk::Z5M::Sample* sample) const
    {
        if (sample != nullptr)
            sample->release();
    }
};
using SamplePtr = std::unique_ptr<Ysk::Z5M::Sample, SampleDeleter>;

// An unlisted sample of `frames` × `channels` values; `bits` is 32 (floats) or 16.
template <typename Fill>
SamplePtr makeZ5Sample(int frames, int channels, float rate, int bits, Fill&& fill)
{
    const std::size_t values = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    const std::size_t bytes = values * static_cast<std::size_t>(bits / 8);
    auto* data = new std::uint8_t[bytes == 0 ? 1 : bytes]();
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const std::size_t at = static_cast<std::size_t>(frame) * static_cast<std::size_t>(channels)
                + static_cast<std::size_t>(channel);
            if (bits == 32) {
                const float value = static_cast<float>(fill(frame, channel));
                std::memcpy(data + at * sizeof(float), &value, sizeof value);
            } else {
                const auto value = static_cast<std::int16_t>(fill(frame, channel));
                std::memcpy(data + at * sizeof value, &value, sizeof value);
            }
        }
    }
    SamplePtr sample(new Ysk::Z5M::Sample("test", data, static_cast<std::uint32_t>(bytes), nullptr));
    sample->numFrames = frames;
    sample->numChannels = channels;
    sample->sampleRate = rate;
    sample->bits = static_cast<std::int8_t>(bits);
    sample->fileBits = static_cast<std::int8_t>(bits);
    return sample;
}

inline SamplePtr makeZ5Sample(int frames, int channels, float rate, int bits)
{
    return makeZ5Sample(frames, channels, rate, bits, [](int, int) { return 0.0; });
}

} // namespace Felu::Test
