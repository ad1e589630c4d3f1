#pragma once
// Finds, loads and shares the wavetables a wavetable oscillator plays: content samples (".mvcs")
// of an expansion and the user's own WAV or FLAC files, checked against the shape the module's
// settings ask for, built into lists of definitions and handed to the module's publish callback.
// Owned by its module; UI thread only.

#include "engine/modules/oscillators/WavetableDataRegistry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VorExpansion;
class VorPlugin;

namespace Vor {
class InMemorySampleData;
class SampleMetaData;
} // namespace Vor

namespace Vor::Osc {

// The module settings a load reads: the wavetable shape and the table options.
struct WavetableLoadSettings {
    static constexpr std::array<std::uint32_t, 6> kTablesPerOctave = { 1, 2, 3, 4, 6, 12 };
    static constexpr std::int64_t kDefaultTablesPerOctaveIdx = 5;
    static constexpr std::int64_t kDefaultNumWavetablesIdx = 3;
    static constexpr std::int64_t kDefaultWavetableLengthIdx = 2;
    static constexpr std::uint64_t kBaseNumWavetables = 16;
    static constexpr std::uint64_t kBaseWavetableLength = 512;
    // Largest shapes: 2048 tables, tables of 16384 samples.
    static constexpr std::int64_t kMaxNumWavetablesIdx = 7;
    static constexpr std::int64_t kMaxWavetableLengthIdx = 5;

    std::int64_t tablesPerOctaveIdx = kDefaultTablesPerOctaveIdx;
    bool removeRipples = true;
    bool fixedTableSize = true;
    std::int64_t numWavetablesIdx = kDefaultNumWavetablesIdx;
    std::int64_t wavetableLengthIdx = kDefaultWavetableLengthIdx;

    // N: 16 shifted left by the index (held to 0 .. kMaxNumWavetablesIdx).
    std::uint64_t numTables() const;
    // L: 512 shifted left by the index (held to 0 .. kMaxWavetableLengthIdx).
    std::uint64_t tableLength() const;
    // The entry of kTablesPerOctave the index selects (held to the table).
    std::uint32_t tablesPerOctave() const;
};

class WavetableLoader {
public:
    static constexpr const char* kSystemFolder = "wavetables/";
    static constexpr const char* kContentExtension = ".mvcs";
    static constexpr const char* kNoSystemWavetableName = "---";
    static constexpr const char* kAlertTitle = "Error";
    static constexpr const char* kNotAWavetableMessage = "This file is not a wavetable";
    // Written into a wavetable sample's root key when it is loaded.
    static constexpr int kWavetableRootKey = 24;
    static constexpr std::uint64_t kHarmonicCount = 1024;
    static constexpr std::uint64_t kUserValue = 0;
    // "<ABCD>/path": an expansion id between '<' and '>', then the path inside it.
    static constexpr char kExpansionPrefixStart = '<';
    static constexpr std::size_t kExpansionIdLength = 4;
    static constexpr std::size_t kExpansionPrefixLength = 7;

    using SettingsSource = std::function<WavetableLoadSettings()>;
    using Publish = std::function<void(const WavetableListPtr& list)>;

    // A content path resolved to its expansion and the path inside it.
    struct ContentLocation {
        VorExpansion* expansion = nullptr;
        std::string path;
    };

    // `settings` is read at each load; `publish` receives every list the module should play.
    WavetableLoader(VorPlugin& module, SettingsSource settings, Publish publish);

    // Selects the wavetable at `path`: a registered list or a fresh load, then published.
    // The same path as the current one does nothing; an empty path only clears it.
    void setWavetable(const std::string& path);
    const std::string& getCurrentPath() const { return currentPath; }

    // The expansion and inner path of a content path; none for "<XXXX>" naming no expansion.
    std::optional<ContentLocation> resolveContentPath(const std::string& path) const;
    // The sample metadata of a content path, or null.
    SampleMetaData* findSampleMetaData(const std::string& path) const;
    // Loads a content sample that has the wavetable shape; silent otherwise.
    void loadFromMetaData(SampleMetaData* metaData, const std::string& key);
    // Marks the sample's metadata, builds the list, registers it under `key` and publishes it.
    void setWavetableData(const std::shared_ptr<InMemorySampleData>& sample, const std::string& key);
    // N definitions from a mono sample of at least N x L frames; null for a sample that is not.
    WavetableListPtr buildWavetableList(const InMemorySampleData& sample) const;
    bool isWavetableCompatible(const SampleMetaData& metaData) const;
    // A registered list is taken only when it has the shape the settings ask for now; one
    // loaded under another shape is not played in its place.
    bool fitsShape(const WavetableList& list) const;

    // The ".mvcs" files under "wavetables/" of the main expansion, sorted byte-wise.
    void reloadSystemWavetables();
    const std::vector<std::string>& getSystemWavetableNames() const { return systemWavetables; }
    // The selection value of a system wavetable name; -1 when it is not one.
    float getSystemWavetableValue(const std::string& name) const;
    // The name a selection value picks (the index held to the list); "---" without names.
    std::string getSystemWavetableName(float value) const;

    // The registry key of a wavetable: its expansion's id and the path inside it.
    static std::string registryKey(const VorExpansion* expansion, const std::string& path);

private:
    VorPlugin& module;
    SettingsSource settings;
    Publish publish;
    std::string currentPath;
    std::vector<std::string> systemWavetables;
};

} // namespace Vor::Osc
