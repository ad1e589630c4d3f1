#pragma once
// Reads the WAV files the test host renders (RIFF/WAVE, 32-bit float or PCM header
// fields; samples of 32-bit float files) for end-to-end checks. Test thread.

#include <cstdint>
#include <filesystem>
#include <string>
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
// The largest sample difference between two renders of the same shape over every channel from
// frame `from` on; infinite when their shapes differ or neither reaches `from`.
double largestDifferenceFrom(const WavAudio& a, const WavAudio& b, std::size_t from = 0);

// Every field of a RIFF/WAVE header and its chunk list, parsed byte by byte from
// the file's bytes, for tests of the WAV writers.
struct WavChunk {
    std::string id;
    std::size_t dataOffset = 0;
    std::uint32_t size = 0;
};

struct WavHeader {
    bool isWav = false;
    std::uint32_t riffLength = 0;
    std::size_t fileLength = 0;
    int format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    std::uint32_t bytesPerSecond = 0;
    std::vector<WavChunk> chunks; // in file order

    const WavChunk* find(const std::string& id) const;
};

WavHeader readWavHeader(const std::string& bytes);
// The little-endian value of `count` bytes at `at` (at most 4).
std::uint32_t littleEndianAt(const std::string& bytes, std::size_t at, int count);

} // namespace Felu::Test
