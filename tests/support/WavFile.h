#pragma once
// Reads the WAV files the test host renders (RIFF/WAVE, 32-bit float or PCM header
// fields; samples of 32-bit float files) for end-to-end checks. Test thread.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Felu::Test {

struct WavInfo {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::int64_t frames = 0;
};

// The "fmt " fields and the frame count of the "data" chunk; zeros when the file is not a WAV.
WavInfo readWavInfo(const std::filesystem::path& path);

struct WavAudio {
    WavInfo info;
    // One vector of samples per channel; empty unless the file holds 32-bit float samples.
    std::vector<std::vector<float>> channels;

    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

WavAudio readFloatWav(const std::filesystem::path& path);

} // namespace Felu::Test
