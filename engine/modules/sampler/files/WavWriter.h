#pragma once
// Writer of 16-bit PCM WAV files with optional cue points and one forward loop.
// Used by one thread at a time, never the audio thread.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Vor {

class WavWriter {
public:
    static constexpr std::uint32_t kBitsPerSample = 16;
    static constexpr float kFullScale = 32767.0f;
    static constexpr float kLowest = -32768.0f;
    static constexpr float kHighest = 32767.0f;
    static constexpr std::uint32_t kSamplePeriod = 22;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Prepares the header; with a path, creates the file and writes the header for
    // zero frames. An open file is closed first. False when the file cannot be written.
    bool open(const std::string& path, std::uint32_t sampleRate, std::uint32_t channels);
    void setSampleRate(std::uint32_t sampleRate);
    // One pointer per channel; each sample is scaled by 32767, rounded to the
    // nearest (ties to even) and clamped to the 16-bit range.
    bool writeFrames(const float* const* channelBuffers, std::uint32_t frames);
    bool writeCuePoints(const std::uint64_t* offsets, std::uint32_t count);
    // A cue point at `start` and a sampler chunk with one forward loop.
    bool writeLoop(std::uint32_t start, std::uint32_t end);
    // Rewrites the header with the final sizes; true when every write succeeded.
    bool close();

private:
    bool writeBytes(const void* bytes, std::size_t count);
    bool writeHeader();

    std::FILE* file = nullptr;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 1;
    std::uint64_t framesWritten = 0;
    std::uint64_t appendedBytes = 0;
    bool failed = false;
};

} // namespace Vor
