#pragma once
// The reader a voice or an effect pulls sample frames from: start and end frames, a
// loop with an optional crossfade, and reverse reading over one of three stores
// (content sample file, decoded memory, WAV file). One thread at a time (streaming,
// loader or UI thread); reads allocate nothing.

#include "engine/modules/sampler/files/SampleFile.h"

#include <cstdint>
#include <memory>
#include <string>

class FileSystem;
class VorExpansion;

namespace Vor {

class InMemorySampleData;
class SampleMetaData;
class WavReader;

class SampleDataSource {
public:
    // Samples (frames x channels) of the crossfade scratch on the stack.
    static constexpr std::uint32_t kScratchSamples = 4096;
    static constexpr std::uint32_t kShapeEqualPower = 0;
    static constexpr std::uint32_t kShapeLinear = 1;
    static constexpr float kDefaultSampleRate = 44100.0f;

    virtual ~SampleDataSource();

    virtual bool open(const VorExpansion* expansion, const std::string& path) = 0;
    virtual bool open(const VorExpansion* expansion, SampleMetaData* metaData) = 0;
    virtual bool open(std::shared_ptr<InMemorySampleData> data);
    virtual bool openStream() = 0;
    virtual void seek(std::uint64_t frame) = 0;
    virtual void seekRelative(std::int64_t frames) = 0;
    virtual float getSampleRate() const;
    virtual std::uint32_t getNumChannels() const;
    virtual std::int64_t getNumFrames() const;
    virtual std::int64_t getRootKey() const;
    virtual std::int32_t getTuneCents() const;
    virtual float getPeak() const;
    virtual bool isNormalized() const;
    // -1 clears the loop; otherwise the metadata's loop `index`, kept inside the
    // start and end frames, with a crossfade no longer than the frames before it.
    virtual void setLoop(int index);
    virtual void close();
    virtual SampleMetaData* getMetaData() const = 0;
    virtual std::uint64_t readFrames(float* buffer, std::uint32_t frames) = 0;

    // The playback read: reverse, plain or looped; the rest of the buffer is zeroed.
    std::uint64_t readLooped(float* buffer, std::uint64_t frames);
    // readLooped in batches of `chunk` frames, yielding the thread between batches.
    std::uint64_t readLoopedInChunks(float* buffer, std::uint64_t frames, std::uint64_t chunk);

    std::uint64_t position = 0;
    std::uint64_t startFrame = 0;
    std::uint64_t endFrame = 0;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    std::int64_t crossfadeLength = 0;
    std::uint32_t crossfadeShape = kShapeEqualPower;
    bool reverse = false;
    std::int64_t rootKeyOverride = -1;

private:
    std::uint64_t readLoopedForward(float* out, std::uint64_t frames);
    void applyCrossfade(float* block, std::uint64_t frames);
};

// Reads a content sample through its sample file; streaming voices and impulse loading.
class RawDataSource : public SampleDataSource {
public:
    bool open(const VorExpansion* expansion, const std::string& path) override;
    bool open(const VorExpansion* expansion, SampleMetaData* metaData) override;
    using SampleDataSource::open;
    bool openStream() override;
    void seek(std::uint64_t frame) override;
    void seekRelative(std::int64_t frames) override;
    void close() override;
    SampleMetaData* getMetaData() const override { return sampleFile.getMetaData(); }
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override;

private:
    SampleFile sampleFile;
    std::shared_ptr<FileSystem> fileSystem;
};

// Reads the frames of a decoded sample; memory-mode voices.
class InMemoryDataSource : public SampleDataSource {
public:
    bool open(const VorExpansion* expansion, const std::string& path) override;
    bool open(const VorExpansion* expansion, SampleMetaData* metaData) override;
    bool open(std::shared_ptr<InMemorySampleData> data) override;
    bool openStream() override { return true; }
    void seek(std::uint64_t frame) override { position = frame; }
    void seekRelative(std::int64_t frames) override { position += static_cast<std::uint64_t>(frames); }
    void close() override;
    SampleMetaData* getMetaData() const override;
    // Frames past the data are zero.
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override;
    const std::shared_ptr<InMemorySampleData>& getData() const { return data; }

private:
    std::shared_ptr<InMemorySampleData> data;
};

// Reads a WAV file: an expansion's through its file system, a user's file by local path.
class WavDataSource : public SampleDataSource {
public:
    WavDataSource();
    ~WavDataSource() override;
    bool open(const VorExpansion* expansion, const std::string& path) override;
    bool open(const VorExpansion* expansion, SampleMetaData* metaData) override;
    using SampleDataSource::open;
    bool openStream() override { return true; }
    void seek(std::uint64_t frame) override;
    void seekRelative(std::int64_t frames) override;
    float getSampleRate() const override;
    std::uint32_t getNumChannels() const override;
    std::int64_t getNumFrames() const override;
    void setLoop(int) override {}
    SampleMetaData* getMetaData() const override { return nullptr; }
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override;

private:
    std::unique_ptr<WavReader> reader;
};

// For a two-channel source: frames into separate left and right buffers; allocates.
std::uint64_t readStereo(SampleDataSource& source, float* left, float* right, std::uint64_t frames, bool plain);
// readFrames with the frames not read zeroed.
std::uint64_t readPadded(SampleDataSource& source, float* buffer, std::uint64_t frames);

} // namespace Vor
