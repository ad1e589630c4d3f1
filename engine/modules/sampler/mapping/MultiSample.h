#pragma once
// The map from notes and velocities to samples that one sampler module plays: its
// regions, round-robin modes, crossfade switches and overall gain, read from a
// ".mvcm" file or a module's state. The UI thread is the only writer; it publishes
// each new region list whole by atomic exchange and frees the old one once no
// reader is counted. The audio thread walks the list inside a ReaderScope on
// `readers` and never locks, allocates or waits.

#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/mapping/RoundRobinList.h"
#include "framework/state/Serializable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VorExpansion;
class VorProject;

namespace Vor {

class MultiSample : public Vudarar::Serializable {
public:
    using RegionList = std::vector<std::shared_ptr<Region>>;

    static constexpr const char* kFolder = "multisamples/";
    static constexpr const char* kExtension = ".mvcm";
    // Largest region list a state may hold.
    static constexpr std::size_t kMaxRegions = 16384;

    explicit MultiSample(VorProject* project);
    MultiSample(VorProject* project, const Region& region);
    ~MultiSample() override;
    MultiSample(const MultiSample&) = delete;
    MultiSample& operator=(const MultiSample&) = delete;

    // ---- State. A refused state (no region array, a bad region, too many regions)
    // changes no region and gives false with one log line.
    void getState(picojson::value& out) override;
    bool setState(const picojson::value& in) override;
    using Vudarar::Serializable::setState;
    void jonParseError(const std::string& message) override;

    // Reads "<path>.mvcm" (or "multisamples/<path>.mvcm") from the expansion and loads
    // its samples. False, with the multisample unchanged, when neither file can be
    // read or its text is refused.
    bool loadFromFile(VorExpansion* expansion, const std::string& path, std::uint64_t owner, bool memoryMode);
    void clear();
    void setPath(const std::string& newPath);
    const std::string& getPath() const { return path; }

    // ---- Samples (UI thread).
    void loadSamples(std::uint64_t owner, bool memoryMode);
    void unloadSamples();

    // ---- Editing (UI thread). The index setters throw std::out_of_range.
    void addRegion(const Region& region, std::uint64_t owner, bool memoryMode);
    void removeRegion(std::size_t index);
    void setNoteRange(std::size_t index, const MIDINote& low, const MIDINote& high);
    void setVelocityRange(std::size_t index, const MIDIVelocity& low, const MIDIVelocity& high);
    void setLowNote(std::size_t index, const MIDINote& note);
    void setHighNote(std::size_t index, const MIDINote& note);
    void setLowVelocity(std::size_t index, const MIDIVelocity& velocity);
    void setHighVelocity(std::size_t index, const MIDIVelocity& velocity);
    void setGainDB(float decibels);
    void renumberRoundRobins();
    bool updateHasReleaseRegions();
    // Bits of sample data of every region with metadata.
    std::uint64_t getSampleDataSize() const;

    // ---- Readers. The list may be read only while counted in `readers`
    // (ReaderScope), or on the UI thread.
    const RegionList& getRegions() const { return *regions.load(std::memory_order_seq_cst); }
    // The region at `index` of the current list (UI thread).
    Region& regionAt(std::size_t index) const;

    std::atomic<std::uint64_t> readers { 0 };
    RoundRobinList roundRobins;
    bool modified = false;
    std::atomic<bool> hasReleaseRegions { false };
    std::atomic<bool> crossfadeVelocities { false };
    std::atomic<bool> crossfadeNotes { false };
    bool samplesLoaded = false;
    std::uint32_t samplesPending = 0;
    std::atomic<float> gain { 1.0f };
    std::atomic<float> gainDB { 0.0f };

private:
    // Exchanges `next` in, waits until no reader is counted, then frees the old list.
    void publish(std::unique_ptr<RegionList> next);
    std::unique_ptr<RegionList> copyList() const;
    bool readFile(VorExpansion* expansion, const std::string& tryPath, std::uint64_t owner, bool memoryMode,
                  bool& refused);

    VorProject* project;
    std::string path;
    std::atomic<RegionList*> regions;
};

} // namespace Vor
