#pragma once
// FLAC decoder over a content handle or a local file (native FLAC or FLAC in Ogg,
// leading ID3v2 tags skipped): interleaved float frames and seeks by frame.
// One thread at a time (loader or streaming thread); never the audio thread.

#include "engine/content/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class FlacDecoder {
public:
    static constexpr std::uint32_t kMaxChannels = 2;

    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // Reads from `handle`, which must outlive the decoder. False (and closed) unless
    // stream information of an accepted stream was found.
    bool open(FileSystem::Handle& handle);
    // A file on the local disk, read through a standard file stream.
    bool openFile(const std::string& path);
    void close();
    bool isOpen() const { return decoder != nullptr; }

    // Up to `frames` frames as interleaved floats (integer / 2^(bits - 1)); fewer at the end.
    std::uint64_t readFrames(float* buffer, std::uint64_t frames);
    // False for a frame at or past the end; a failed seek leaves the decoder usable.
    bool seekToFrame(std::uint64_t frame);

    std::uint32_t getNumChannels() const { return channels; }
    std::uint32_t getBitsPerSample() const { return bitsPerSample; }
    std::uint32_t getSampleRate() const { return sampleRate; }
    std::uint64_t getTotalFrames() const { return totalFrames; }
    std::uint64_t getCurrentFrame() const { return currentFrame; }

    struct Callbacks; // the decoder library's callbacks, which reach the fields below

private:
    bool start();
    bool refill();

    void* decoder = nullptr;
    FileSystem::Handle* source = nullptr;
    std::unique_ptr<FileSystem::Handle> ownedSource;
    std::uint64_t sourceLength = 0;

    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t maxBlockSize = 0;
    std::uint64_t totalFrames = 0;
    std::uint64_t currentFrame = 0;
    float sampleScale = 0.0f;
    bool streamInfoSeen = false;
    bool decodeFailed = false;

    // The decoded frames not handed out yet, interleaved; sized at open from the
    // stream's largest block, so reads never allocate.
    std::vector<float> fifo;
    std::size_t fifoStart = 0;
    std::size_t fifoFrames = 0;
};

} // namespace Vor
