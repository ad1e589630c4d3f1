#pragma once
// A sample decoded into floats, shared through std::shared_ptr by every reader of
// the same metadata. Decoded on the requesting (UI) thread or on the loader thread;
// the audio thread reads the buffer only once isReady() and never drops the last
// reference (the destructor locks the registry and frees memory).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FileSystem;

namespace Vor {

class SampleMetaData;

class InMemorySampleData {
public:
    // Frames after the last one that interpolating readers may step into.
    static constexpr std::uint32_t kGuardFrames = 4;
    static constexpr int kDecimatorTaps = 35;
    // Appended to the source's data path to name an octave-shifted copy.
    static constexpr const char* kDerivedSuffix = "#";
    static constexpr float kOctaveRatio = 2.0f;
    // A transposed note this close to a whole note is that note.
    static constexpr float kNoteSnap = 1e-4f;

    struct Deleter {
        void operator()(InMemorySampleData* data) const { delete data; }
    };
    using Fill = std::function<void(InMemorySampleData* source, InMemorySampleData* target)>;

    // A zeroed buffer for the metadata's frames; decodes at once unless `deferred`.
    InMemorySampleData(const SampleMetaData* metaData, FileSystem* fileSystem, bool planar, bool deferred);
    // Adopts `samples` (already laid out as `planar` says); ready at once.
    InMemorySampleData(const SampleMetaData* metaData, std::vector<float> samples, bool planar);
    virtual ~InMemorySampleData();
    InMemorySampleData(const InMemorySampleData&) = delete;
    InMemorySampleData& operator=(const InMemorySampleData&) = delete;

    // Wraps a new object with the deleter; the object remembers its own control block.
    static std::shared_ptr<InMemorySampleData> wrap(InMemorySampleData* data);

    // Decodes the sample's file into the buffer and marks it ready (last).
    void load(FileSystem* fileSystem, bool planar);
    // One or two channels; more channels are left as they are.
    void setPlanar(bool planar);

    float getSample(std::uint32_t channel, std::uint64_t frame) const;
    void setSample(std::uint32_t channel, std::uint64_t frame, float value);
    // The start of a channel's run in the planar layout; null past the last channel.
    float* getChannelData(std::uint32_t channel);
    const float* getChannelData(std::uint32_t channel) const;
    // Repeats the last frame in the guard frames.
    void fillGuardFrames();

    // A half-band filtered copy one octave higher (half the frames), shared like any decoded sample.
    static std::shared_ptr<InMemorySampleData> octaveShift(const std::shared_ptr<InMemorySampleData>& source);
    // Makes the derived metadata and target, lets `fill` compute it, then publishes it.
    static std::shared_ptr<InMemorySampleData> createDerived(const std::shared_ptr<InMemorySampleData>& source,
                                                             const Fill& fill);
    // The octave decimator's taps, h[0] .. h[34].
    static const std::vector<float>& decimatorTaps();

    const SampleMetaData* getMetaData() const { return metaData; }
    const std::vector<float>& getSamples() const { return samples; }
    std::vector<float>& getSamples() { return samples; }
    bool isPlanar() const { return planar; }
    float getDecimation() const { return decimation; }
    // Acquire: a reader that sees true sees the complete buffer.
    bool isReady() const { return ready.load(std::memory_order_acquire); }
    std::uint32_t getNumChannels() const { return channels; }
    std::uint64_t getNumFrames() const { return frames; }
    // True when `entry` refers to this very object (also once it has expired).
    bool isSelf(const std::weak_ptr<InMemorySampleData>& entry) const;

private:
    std::size_t indexOf(std::uint32_t channel, std::uint64_t frame) const;
    std::uint64_t decodeInto(FileSystem* fileSystem);

    const SampleMetaData* metaData;
    std::vector<float> samples;
    bool planar = false;
    float decimation = 1.0f;
    std::atomic<bool> ready { false };
    std::uint32_t channels = 1;
    std::uint64_t frames = 0;
    std::weak_ptr<InMemorySampleData> self;
};

} // namespace Vor
