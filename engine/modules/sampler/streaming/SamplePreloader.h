#pragma once
// The process-wide table of preloaded sample heads: the first frames of a streamed
// sample from one start frame, shared by every region and voice that asks for the
// same sample and start. The table holds weak references only; a head erases its own
// entry when its last holder lets go. Heads are made on the UI thread; `find` runs on
// the audio thread and neither waits nor allocates.

#include "engine/modules/sampler/SamplerMutex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vor {

class SampleFile;
class SampleMetaData;

class SamplePreloader {
public:
    static constexpr std::uint32_t kHeadFrames = 8192;
    // Floats read per block while the rest of the stream is read through.
    static constexpr std::uint32_t kReadThroughBlockFloats = 1024;

    struct Key {
        std::uint64_t metaData = 0; // address of the sample's record
        std::uint64_t startFrame = 0;
        bool operator==(const Key& other) const { return metaData == other.metaData && startFrame == other.startFrame; }
    };

    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return static_cast<std::size_t>((key.metaData * 13u) ^ (key.metaData >> 15));
        }
    };

    // One head: `frames` frames of `channels` interleaved floats, zero past the
    // sample's end. Always owned through a shared pointer with `Deleter`.
    class PreloadedData {
    public:
        // Whether a new head reads the rest of its stream through to the end.
        enum class ReadThrough { ToEnd, HeadOnly };

        struct Deleter {
            void operator()(PreloadedData* head) const;
        };

        PreloadedData(SampleFile& file, const Key& key, ReadThrough readThrough = ReadThrough::ToEnd);
        ~PreloadedData();
        PreloadedData(const PreloadedData&) = delete;
        PreloadedData& operator=(const PreloadedData&) = delete;

        const Key& getKey() const { return key; }
        std::uint32_t getNumFrames() const { return frames; }
        std::uint32_t getNumChannels() const { return channels; }

        std::vector<float> data;

    private:
        Key key;
        std::uint32_t frames = 0;
        std::uint32_t channels = 0;
    };

    using Ptr = std::shared_ptr<PreloadedData>;

    // The singleton, created on first use.
    static SamplePreloader& instance();
    static Key makeKey(const SampleMetaData* metaData, std::uint64_t startFrame);

    // The live head of (the file's record, start frame), else a new one read from the
    // file's open stream. The table is never locked while the file is read.
    Ptr getPreloadedData(SampleFile& file, std::uint64_t startFrame);
    // The live head under the key, or empty: also empty while another thread holds
    // the table. Audio thread; no file access, no allocation, no waiting.
    Ptr find(const SampleMetaData* metaData, std::uint64_t startFrame);

    // Entries listed, live or expired.
    std::size_t size() const;
    bool contains(const Key& key) const;
    // Holds the table's lock for as long as the returned lock lives (tests of `find`).
    std::unique_lock<SamplerMutex> lockTable();

private:
    struct Entry {
        std::weak_ptr<PreloadedData> head;
        const PreloadedData* owner = nullptr; // the head this entry was made for
    };

    // Erases `head`'s entry when the entry is its own.
    void forget(const PreloadedData& head);

    mutable SamplerMutex mutex;
    std::unordered_map<Key, Entry, KeyHash> heads;
};

} // namespace Vor
