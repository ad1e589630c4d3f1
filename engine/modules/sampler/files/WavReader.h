#pragma once
// Reader of RIFF/WAVE sample files: walks the chunks once when opened, keeps the
// format, sampler and cue chunks, then hands out frames as stored or as floats.
// One thread at a time (UI, loader or streaming thread); never the audio thread.

#include "engine/content/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class WavReader {
public:
    static constexpr std::uint16_t kFormatPcm = 1;
    static constexpr std::uint16_t kFormatFloat = 3;
    static constexpr std::uint16_t kFormatExtensible = 0xFFFE;
    static constexpr std::uint32_t kLoopForward = 0;
    static constexpr std::uint32_t kMaxChannels = 2;

    struct FormatChunk {
        std::uint32_t size = 16;
        std::uint16_t audioFormat = kFormatPcm;
        std::uint16_t channels = 0;
        std::uint32_t sampleRate = 0;
        std::uint32_t byteRate = 0;
        std::uint16_t blockAlign = 4;
        std::uint16_t bitsPerSample = 16;
    };

    struct SampleLoop {
        std::uint32_t cuePointId = 0;
        std::uint32_t type = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t fraction = 0;
        std::uint32_t playCount = 0;
    };

    struct SamplerChunk {
        std::uint32_t size = 36;
        std::uint32_t manufacturer = 0;
        std::uint32_t product = 0;
        std::uint32_t samplePeriod = 22;
        std::uint32_t unityNote = 0;
        std::uint32_t pitchFraction = 0;
        std::uint32_t smpteFormat = 0;
        std::uint32_t smpteOffset = 0;
        std::uint32_t numLoops = 0;
        std::uint32_t samplerDataSize = 0;
        std::vector<SampleLoop> loops;
    };

    struct CuePoint {
        std::uint32_t id = 0;
        std::uint32_t position = 0;
        std::uint32_t dataChunkId = 0;
        std::uint32_t chunkStart = 0;
        std::uint32_t blockStart = 0;
        std::uint32_t sampleOffset = 0;
    };

    // A file on the local disk, read through a standard file stream.
    explicit WavReader(const std::string& path);
    // A file of a content file system; the reader owns the handle.
    explicit WavReader(std::unique_ptr<FileSystem::Handle> handle);
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // True when the file opened as a usable sample (see the accepted formats).
    bool hasFile() const { return file != nullptr; }

    // Up to `frames` frames from the current one as floats; the buffer holds
    // frames x channels floats, and nothing beyond the frames read is touched.
    std::uint64_t readFloatFrames(float* buffer, std::uint32_t frames);
    // Up to `frames` frames as stored (channels x bits / 8 bytes each).
    std::uint64_t readRawFrames(void* buffer, std::uint32_t frames);
    // False without a file or beyond the last frame.
    bool seekToFrame(std::uint32_t frame);
    std::uint32_t tellFrame() const { return currentFrame; }

    // Frames present in the file (never more than the data chunk declares).
    std::int32_t getNumFrames() const;
    bool getFirstForwardLoop(std::uint32_t& start, std::uint32_t& end) const;
    std::uint32_t getCuePointOffset(std::uint64_t index) const;

    std::uint16_t getNumChannels() const { return format.channels; }
    std::uint32_t getSampleRate() const { return format.sampleRate; }
    std::uint16_t getBitsPerSample() const { return format.bitsPerSample; }
    // 1 or 3; an extensible file reports its sub-format.
    std::uint16_t getAudioFormat() const { return format.audioFormat; }
    std::uint32_t getBytesPerFrame() const { return format.channels * (format.bitsPerSample / 8u); }
    // Bytes of sample data present.
    std::uint64_t getDataSize() const { return dataSize; }
    bool hasSamplerChunk() const { return samplerFound; }
    bool hasCueChunk() const { return cueFound; }
    const SamplerChunk& getSamplerChunk() const { return sampler; }
    const std::vector<CuePoint>& getCuePoints() const { return cuePoints; }

private:
    void openFile(std::unique_ptr<FileSystem::Handle> handle);
    bool walkChunks(std::uint64_t fileLength);
    bool readFormat(std::uint64_t chunkSize);
    bool readSampler(std::uint64_t chunkEnd);
    bool readCue(std::uint64_t chunkEnd);
    bool acceptFormat() const;

    std::unique_ptr<FileSystem::Handle> file;
    std::uint64_t dataStart = 0;
    std::uint64_t dataSize = 0;
    std::uint32_t currentFrame = 0;
    FormatChunk format;
    SamplerChunk sampler;
    std::vector<CuePoint> cuePoints;
    bool samplerFound = false;
    bool cueFound = false;
};

} // namespace Vor
