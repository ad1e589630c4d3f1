#pragma once
// The description of one sample (format, length, pitch, gain, loops, slices and the
// path of its data), read from a ".mvcs" file, a WAV file or a FLAC stream. Records
// are owned by the SampleMetaDataRegistry and made on the UI or loader thread; the
// audio thread only reads fields of records already in use.

#include "framework/state/Serializable.h"

#include <cstdint>
#include <string>
#include <vector>

class FileSystem;
class VorExpansion;
class VorProject;

namespace Vor {

class WavReader;

class SampleMetaData : public Vudarar::Serializable {
public:
    static constexpr std::uint32_t kFormatPcm = 1;
    static constexpr std::uint32_t kFormatFloat = 3;
    static constexpr std::uint32_t kFormatFlac = 0x666C6163u; // 'flac'
    static constexpr int kDefaultRootKey = 60;
    static constexpr int kMaxRootKey = 127;
    static constexpr std::uint32_t kDefaultSampleRate = 44100;
    static constexpr std::uint32_t kDefaultBits = 16;
    static constexpr std::int32_t kDefaultAux = 1;
    static constexpr std::int32_t kMaxCrossfade = 2048;
    static constexpr std::uint32_t kMaxChannels = 2;
    static constexpr float kGainPerDb = 0.115129255f; // ln(10) / 20
    static constexpr std::uint32_t kPeakBlockFrames = 512;
    static constexpr std::uint32_t kCentsPerHalfFraction = 50; // pitch fraction 2^31 is half a semitone
    static constexpr const char* kRawDataExtension = ".mvcr";
    static constexpr const char* kMetaDataExtension = ".mvcs";
    static constexpr char kOverrideSuffix = '2';
    static constexpr const char* kAddPathSetting = "addPathToMvcr";

    class LoopDefinition : public Vudarar::Serializable {
    public:
        LoopDefinition() = default;
        LoopDefinition(std::int32_t start, std::int32_t length) : start(start), length(length) {}
        LoopDefinition(const LoopDefinition&) = default;
        LoopDefinition& operator=(const LoopDefinition&) = default;

        void getState(picojson::value& out) override;
        bool setState(const picojson::value& in) override;
        using Vudarar::Serializable::setState;

        std::int32_t start = 0;
        std::int32_t length = 0;
        std::int32_t crossfade = 0;
        std::uint32_t mode = 0;
        std::int32_t aux = 0;
    };

    class SlicedLoopDefinition : public Vudarar::Serializable {
    public:
        SlicedLoopDefinition() = default;
        SlicedLoopDefinition(std::int32_t firstSlice, std::int32_t numSlices)
            : firstSlice(firstSlice), numSlices(numSlices) {}
        SlicedLoopDefinition(const SlicedLoopDefinition&) = default;
        SlicedLoopDefinition& operator=(const SlicedLoopDefinition&) = default;

        void getState(picojson::value& out) override;
        bool setState(const picojson::value& in) override;
        using Vudarar::Serializable::setState;

        std::int32_t firstSlice = 0;
        std::int32_t numSlices = 0;
        std::int32_t crossfade = 0;
        std::uint32_t mode = 0;
        std::int32_t aux = 0;
    };

    // Defaults; the master key and expansion id come from `expansion` (may be null).
    explicit SampleMetaData(const VorExpansion* expansion);
    ~SampleMetaData() override;
    SampleMetaData(const SampleMetaData&) = default;
    SampleMetaData& operator=(const SampleMetaData&) = default;

    // ---- Records by path; every record handed out is owned by the registry.
    // The record of the content path `path` (resolved by the expansion): the registered
    // one, or on a miss with `create` one loaded from the expansion (a default record,
    // kept unregistered, when that fails); null on a miss without `create`.
    static SampleMetaData* getOrLoad(const VorExpansion* expansion, const std::string& path, bool create);
    // The record registered under the WAV's path, else one built from the file (from
    // `reader` when given) and registered under it; null when the WAV is refused.
    static SampleMetaData* getMetadataFromWavFile(const VorExpansion* expansion, const std::string& path,
                                                  bool ignoreLoops, WavReader* reader = nullptr);
    // A new record from an open reader, not registered yet (the registry keeps it
    // aside until `setPath`); null when the reader has no file.
    static SampleMetaData* getMetadataFromWavReader(WavReader& reader, const VorExpansion* expansion,
                                                    bool ignoreLoops);
    static SampleMetaData* getMetadataFromFlacFile(const VorExpansion* expansion, const std::string& path);

    // Loads this record from the expansion's metadata file `path` and registers it.
    bool loadFromExpansion(const VorExpansion* expansion, const std::string& path);

    // ---- Serializable.
    void getState(picojson::value& out) override;
    bool setState(const picojson::value& in) override;
    using Vudarar::Serializable::setState;
    void setLoopsState(const picojson::value& in);
    // Logs the parse error of a metadata text; the record keeps what it had.
    void jonParseError(const std::string& message) override;

    // ---- Paths and persistence.
    // Registers this record under `key` (leaving its old key) with `path` as its data
    // path; the record then reads its data through its expansion's file system.
    void setPath(const std::string& path, const std::string& key);
    // The metadata file: the one it was loaded from or saved to, else the data path
    // with ".mvcr" replaced by ".mvcs".
    std::string getMetaDataFilePath() const;
    void setMetaDataFilePath(const std::string& path) { metaDataFilePath = path; }
    // Writes the state as JSON text to the metadata file; `modified` is cleared only
    // when that succeeded. Never writes over a data file.
    bool save(FileSystem* fileSystem);
    bool hasRawData() const;
    bool hasAbsoluteDataPath() const;
    VorExpansion* getExpansion(const VorProject& project) const;
    // Records built from a file the user chose read it from the local disk; all
    // others read only through their expansion's file system.
    bool isLocalFile() const { return localFile; }
    // Whether the content data file turned out to be an audio container (a WAV file, say)
    // rather than the raw data the record describes: its stream is refused, never played as noise.
    bool isDataRefused() const { return dataRefused; }
    void setLocalFile(bool local) { localFile = local; }
    // The content path of the data file: a leading '/' (the expansion root) dropped.
    std::string getContentDataPath() const;

    void setRootKey(int key);
    int getRootKey() const { return rootKey; }
    void setGainDb(float decibels);

    // ---- Loops and slices; an index out of range reads 0 and changes nothing.
    void addLoop(const LoopDefinition& loop);
    void addSlicedLoop(const SlicedLoopDefinition& loop);
    int getOrAddLoop(const LoopDefinition& loop);
    int getNumLoops() const;
    const LoopDefinition* getLoop(int index) const;
    void getLoopRange(int index, std::int64_t& start, std::int64_t& end) const;
    std::int32_t getLoopStart(int index) const;
    std::int32_t getLoopLength(int index) const;
    std::int32_t getLoopCrossfade(int index) const;
    void setLoopCrossfade(int index, std::int32_t frames);
    std::uint32_t getLoopMode(int index) const;
    void setLoopMode(int index, std::uint32_t mode);
    std::int32_t getSlicedLoopFirstSlice(int index) const;
    std::int32_t getSlicedLoopNumSlices(int index) const;
    std::int32_t getSlicedLoopCrossfade(int index) const;
    void setSlicedLoopCrossfade(int index, std::int32_t frames);
    std::uint32_t getSlicedLoopMode(int index) const;
    void setSlicedLoopMode(int index, std::uint32_t mode);
    // Moves `position` to the nearest slice point (or the end, with `includeEnd`,
    // when strictly nearer); answers its index, the number of points for the end.
    int snapToSlicePoint(std::int64_t& position, bool includeEnd) const;

    std::uint32_t format = kFormatPcm;
    std::uint32_t sampleRate = kDefaultSampleRate;
    std::uint32_t bitsPerSample = kDefaultBits;
    std::uint32_t sourceBitsPerSample = kDefaultBits;
    std::uint32_t numChannels = 1;
    std::int32_t numFrames = 0;
    std::vector<LoopDefinition> loops;
    std::vector<SlicedLoopDefinition> slicedLoops;
    std::int32_t tuneCents = 0;
    float gainDb = 0.0f;
    float gain = 1.0f;
    std::int32_t auxValue = kDefaultAux;
    bool useSlicedLoops = false;
    std::vector<std::int32_t> slicePoints;
    std::string name;
    std::string dataPath;
    float peak = 0.0f;
    bool normalize = false;
    std::uint32_t scrambleSeed = 0;
    std::uint32_t scrambleKey = 0;
    std::uint32_t masterKey = 0;
    bool modified = false;
    std::string expansionId;

private:
    friend class SampleMetaDataRegistry;

    void applyContentPathRules();
    // Looks at the first bytes of the content data file and refuses an audio container (one log line).
    void refuseContainerData(FileSystem& fileSystem);
    void checkSizes();

    int rootKey = kDefaultRootKey;
    std::string metaDataFilePath;
    bool localFile = false;
    bool dataRefused = false;
    bool parseErrorLogged = false;
};

} // namespace Vor
