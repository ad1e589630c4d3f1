#pragma once
// One region of a multisample: a rectangle of notes and velocities mapped to one
// sample, how to play it, and what is loaded for it. Set up (path, expansion,
// metadata) before it is published; after that the UI thread edits its fields,
// which are relaxed atomics, and swaps its loaded data as a whole holder. The audio
// thread reads fields and copies the loaded data while counted in the owning
// multisample's reader count.

#include "engine/modules/sampler/mapping/MIDINote.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "framework/state/Serializable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class VorExpansion;
class VorProject;

namespace Vor {

class InMemorySampleData;
class SampleMetaData;

class Region : public Vudarar::Serializable {
public:
    static constexpr float kGainPerDb = 0.115129255f; // ln(10) / 20
    static constexpr std::uint32_t kCentrePan = 50;
    static constexpr std::int32_t kNoLoop = -1;
    static constexpr std::int32_t kSampleRootKey = -1;
    static constexpr std::uint32_t kTriggerRelease = 1;
    static constexpr const char* kNoGroup = "None";
    static constexpr const char* kOldPathFolder = "samples/";
    static constexpr char kExpansionPrefixOpen = '<';
    static constexpr char kExpansionPrefixClose = '>';
    static constexpr std::size_t kExpansionIdLength = 4;
    static constexpr std::size_t kExpansionPrefixLength = kExpansionIdLength + 3; // '<', id, '>', '/'

    // What is loaded for the sample, published whole.
    struct LoadedData {
        std::shared_ptr<InMemorySampleData> sampleData;
        SamplePreloader::Ptr preloadedData;
    };

    explicit Region(VorExpansion* expansion = nullptr);
    Region(const MIDINote& lowNote, const MIDINote& highNote, const MIDIVelocity& lowVelocity,
           const MIDIVelocity& highVelocity, VorExpansion* expansion);
    // Copies the settings, never the loaded data nor the round-robin index.
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region() override;

    // ---- State.
    void getState(picojson::value& out) override;
    // False, with the region unchanged, for a value that is not an object or holds a
    // key of the wrong type.
    bool setState(const picojson::value& in) override;
    using Vudarar::Serializable::setState;

    // ---- Set-up (before the region is published).
    void setSamplePath(const std::string& path, VorProject* project);
    void resolveExpansion(VorProject* project);
    void resolveMetaData();
    // The count the audio thread raises while it reads this region; a new holder
    // waits for it to fall to 0 before the old one is freed. Null: no reader.
    void setReaderCount(std::atomic<std::uint64_t>* readers) { readerCount = readers; }

    // ---- Loading (UI thread).
    void loadSample(VorProject* project, std::uint64_t owner, bool memoryMode);
    // Drops the preloaded head, keeping the decoded sample.
    void releasePreloadedData();

    // ---- Loaded data. The audio thread calls this only while counted in the reader count.
    LoadedData getLoadedData() const;

    // ---- Setters (UI thread; each sets `modified` when the value changes).
    void setLowNote(std::int32_t note);
    void setHighNote(std::int32_t note);
    void setLowVelocity(std::int32_t velocity);
    void setHighVelocity(std::int32_t velocity);
    void setSampleStart(std::int32_t frame);
    void setSampleEnd(std::int32_t frame);
    void setReverse(bool reversed);
    void setGainDB(float decibels);

    // ---- Queries (any thread).
    std::int32_t getPreloadStart() const;
    bool contains(std::int32_t note, std::int32_t velocity) const;
    bool velocityOverlaps(const Region& other) const;
    bool noteOverlaps(const Region& other) const;
    bool hasRoundRobinGroup() const;
    // Frames to play, inside the sample and its slice list.
    void getPlayRange(const SampleMetaData* record, std::int32_t& start, std::int32_t& end) const;
    SampleMetaData* getMetaData() const { return metaData; }
    bool isMetaDataModified() const;
    bool saveMetaData();

    const std::string& getSamplePath() const { return samplePath; }
    const std::string& getExpansionId() const { return expansionId; }
    VorExpansion* getExpansion() const { return expansion; }
    bool isReversed() const { return reverse.load(std::memory_order_relaxed); }

    bool needsLoad = true;
    bool modified = false;

    MIDINote lowNote { MIDIValue::kMin };
    MIDINote highNote { MIDIValue::kMax };
    MIDIVelocity lowVelocity { MIDIValue::kMin };
    MIDIVelocity highVelocity { MIDIValue::kMax };
    std::atomic<std::int32_t> transpose { 0 };
    std::atomic<std::int32_t> fineTune { 0 };
    std::atomic<float> gainDB { 0.0f };
    std::atomic<float> gain { 1.0f };
    std::atomic<std::uint32_t> pan { kCentrePan };
    std::atomic<std::int32_t> loopIndex { kNoLoop };
    std::atomic<std::int32_t> rootKey { kSampleRootKey };
    std::atomic<std::int32_t> sampleStart { 0 };
    std::atomic<std::int32_t> sampleEnd { 0 };
    std::atomic<std::int32_t> sliceStart { 0 };
    std::atomic<std::int32_t> sliceEnd { 0 };
    std::atomic<std::uint32_t> trigger { 0 };
    std::atomic<std::uint32_t> roundRobinIndex { 0 };
    std::atomic<std::uint32_t> exclusiveGroup { 0 };
    std::string roundRobinGroup;

private:
    void copySettings(const Region& other);
    void publishLoaded(std::shared_ptr<InMemorySampleData> sampleData, SamplePreloader::Ptr preloadedData);
    VorExpansion* chooseExpansion(VorProject* project) const;

    std::atomic<const LoadedData*> loaded { nullptr };
    std::atomic<std::uint64_t>* readerCount = nullptr;
    std::atomic<bool> reverse { false };
    std::string expansionId;
    VorExpansion* expansion = nullptr;
    SampleMetaData* metaData = nullptr;
    std::string samplePath;
};

} // namespace Vor
