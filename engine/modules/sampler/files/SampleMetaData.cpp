/*
 * Builds, edits and saves the record that describes one sample: audio layout, loops, slice points,
 * gain and data path. A record comes either from a JSON descriptor inside an expansion or from the
 * header of a WAV or FLAC file, and the registry then holds it, listed under a key or kept aside.
 * Loading a descriptor parses it, lists the record, settles the data path, applies an optional
 * override of the loops and finally checks what the data file starts with. Edits raise `modified`;
 * reading a state or saving successfully clears it.
 */
#include "engine/modules/sampler/files/SampleMetaData.h"

#include "engine/content/ContentConfig.h"
#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/modules/sampler/files/FlacDecoder.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/state/JsonHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

namespace Vor {

namespace {

// Record keys, in the order the writer emits them.
constexpr const char* kKeySlicedMode = "B";
constexpr const char* kKeySourceBits = "D";
constexpr const char* kKeyDataPath = "P";
constexpr const char* kKeyAux = "b";
constexpr const char* kKeyChannels = "c";
constexpr const char* kKeyBits = "d";
namespace SampleMetaDataHelpers {
constexpr const char* kKeyGainDb = "dB";
constexpr const char* kKeyRootKey = "k";
constexpr const char* kKeyName = "n";

// A number of either JSON kind as an integer; 0 for anything else.
std::int64_t integerOf(const picojson::value& value)
{
    if (value.is<std::int64_t>())
        return value.get<std::int64_t>();
    // A fraction is cut towards zero, so 2.9 gives 2. The clamp stays inside the 64-bit range
    // because casting a double beyond it is undefined, and NaN and infinity end as 0.
    double number = 0.0;
    if (Vudarar::jsonReadNumber(value, number) && std::isfinite(number))
        return static_cast<std::int64_t>(std::clamp(number, -9.0e18, 9.0e18));
    return 0;
}

picojson::value integer(std::int64_t value)
{
    return picojson::value(value);
}
} // namespace SampleMetaDataHelpers
constexpr const char* kKeyFrames = "e";
constexpr const char* kKeyFormat = "f";
constexpr const char* kKeySlicePoints = "h";
constexpr const char* kKeyLoops = "l";
constexpr const char* kKeyLoopLength = "L";
constexpr const char* kKeyPeak = "m";
constexpr const char* kKeyOldDataPath = "p";
constexpr const char* kKeyRate = "r";
constexpr const char* kKeySlicedLoops = "sl";
constexpr const char* kKeySlicedLoopCount = "sL";
constexpr const char* kKeyTune = "t";
constexpr const char* kKeyOldGain = "v";
constexpr const char* kKeySeed = "x";
constexpr const char* kKeyNormalize = "z";

// Loop keys.
constexpr const char* kLoopStart = "s";
constexpr const char* kLoopLength = "l";
constexpr const char* kLoopCrossfade = "x";
constexpr const char* kLoopMode = "m";
constexpr const char* kLoopAux = "d";
constexpr const char* kSliceFirst = "i";
constexpr const char* kSliceCount = "n";

constexpr const char* kSamplesFolder = "samples";
// Bytes at the start of a data file that tell an audio container from raw sample data.
constexpr std::size_t kContainerHeaderBytes = 12;
// A path under the old key that is shorter than this is taken as it stands, without the rewriting
// in setState.
constexpr std::size_t kShortestOldPath = 2;
constexpr int kFractionShift = 31;

// The name of the audio container the file `path` starts with, or null for anything else (raw
// data, or a file that does not open).
const char* containerAt(FileSystem& fileSystem, const std::string& path)
{
    const std::unique_ptr<FileSystem::Handle> handle = fileSystem.openHandle(path, FileSystem::kModeRead);
    if (!handle)
        return nullptr;
    char header[kContainerHeaderBytes] = {};
    const std::size_t got = handle->read(header, 1, sizeof header);
    // Compares four bytes only when that many were really read: a file of 6 bytes can match at
    // offset 0 but never at offset 8.
    const auto at = [&](std::size_t offset, const char* id) {
        return got >= offset + 4 && std::memcmp(header + offset, id, 4) == 0;
    };
    // The first four bytes are not enough here, as RIFF files also carry other content; without
    // the WAVE mark the file counts as raw data.
    if ((at(0, "RIFF") || at(0, "RIFX") || at(0, "RF64")) && at(8, "WAVE"))
        return "WAV";
    if (at(0, "fLaC"))
        return "FLAC";
    if (at(0, "OggS"))
        return "Ogg";
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        return "AIFF";
    if (at(0, "caff"))
        return "CAF";
    return nullptr;
}

std::int32_t clampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

std::int64_t intOr(const picojson::value& in, const char* key, std::int64_t fallback)
{
    return Vudarar::jsonHasInt64(in, key) ? Vudarar::jsonMember(in, key)->get<std::int64_t>() : fallback;
}

bool numberAt(const picojson::value& in, const char* key, double& out)
{
    const auto* member = Vudarar::jsonMember(in, key);
    return member != nullptr && Vudarar::jsonReadNumber(*member, out);
}

bool boolOr(const picojson::value& in, const char* key, bool fallback)
{
    const auto* member = Vudarar::jsonMember(in, key);
    return member != nullptr && member->is<bool>() ? member->get<bool>() : fallback;
}

std::int32_t crossfadeOf(std::int64_t frames)
{
    // The comparison is made in 64 bits before narrowing, so a huge count from a file becomes the
    // maximum instead of wrapping.
    return frames < SampleMetaData::kMaxCrossfade ? clampToInt32(frames) : SampleMetaData::kMaxCrossfade;
}

std::string stemOf(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

bool addPathSetting(const VorExpansion* expansion)
{
    // A missing expansion, project or description each reads as the setting being off.
    const VorProject* project = expansion != nullptr ? expansion->getProject() : nullptr;
    const auto* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr && description->getBool(SampleMetaData::kAddPathSetting, false);
}

SampleMetaDataRegistry& registry()
{
    return SampleMetaDataRegistry::instance();
}

// Reads either list form: [start, length, ...] pairs or loop objects.
template <typename Loop>
void readLoopList(const picojson::value& in, const char* listKey, const char* countKey, std::vector<Loop>& out)
{
    const auto* list = Vudarar::jsonMember(in, listKey);
    if (list == nullptr)
        return;
    // A lone integer is the first value of a single loop, with the second under the count key: "l"
    // 100 and "L" 50 give one loop that starts at 100 and is 50 long.
    if (list->is<std::int64_t>() && Vudarar::jsonHasInt64(in, countKey)) {
        out.emplace_back(clampToInt32(list->get<std::int64_t>()), clampToInt32(intOr(in, countKey, 0)));
        return;
    }
    if (!list->is<picojson::array>())
        return;
    const auto& items = list->get<picojson::array>();
    if (items.empty())
        return;
    // The first item decides the form of the whole list. In a list of numbers [100, 50, 400, 20,
    // 7] gives the loops 100 with 50 and 400 with 20, and the unpaired 7 is ignored.
    if (!items.front().is<picojson::object>()) {
        for (std::size_t i = 0; i + 1 < items.size(); i += 2)
            out.emplace_back(clampToInt32(SampleMetaDataHelpers::integerOf(items[i])), clampToInt32(SampleMetaDataHelpers::integerOf(items[i + 1])));
        return;
    }
    for (const auto& item : items) {
        // An object that lacks a required key is left out and the rest of the list is still read,
        // so later loops move to lower indices.
        Loop loop;
        if (loop.setState(item))
            out.push_back(loop);
    }
}

// Restores a reader's position when the peak scan ends, however it ends.
class FramePositionGuard {
public:
    explicit FramePositionGuard(WavReader& reader) : reader(reader), frame(reader.tellFrame()) {}
    ~FramePositionGuard() { reader.seekToFrame(frame); }
    FramePositionGuard(const FramePositionGuard&) = delete;
    FramePositionGuard& operator=(const FramePositionGuard&) = delete;

private:
    WavReader& reader;
    std::uint32_t frame;
};

} // namespace

// ---- Loops

void SampleMetaData::LoopDefinition::getState(picojson::value& out)
{
    using namespace SampleMetaDataHelpers;
    picojson::object state;
    state[kLoopStart] = integer(start);
    state[kLoopLength] = integer(length);
    state[kLoopCrossfade] = integer(crossfade);
    state[kLoopMode] = integer(mode);
    state[kLoopAux] = integer(aux);
    out = picojson::value(std::move(state));
}

bool SampleMetaData::LoopDefinition::setState(const picojson::value& in)
{
    // Start, length and crossfade must all be present as integers, and the test comes before any
    // field is written, so a refused object leaves the loop unchanged. Mode and aux are optional
    // and fall back to 0.
    if (!Vudarar::jsonHasInt64(in, kLoopStart) || !Vudarar::jsonHasInt64(in, kLoopLength)
        || !Vudarar::jsonHasInt64(in, kLoopCrossfade))
        return false;
    start = clampToInt32(intOr(in, kLoopStart, 0));
    length = clampToInt32(intOr(in, kLoopLength, 0));
    crossfade = crossfadeOf(intOr(in, kLoopCrossfade, 0));
    mode = static_cast<std::uint32_t>(intOr(in, kLoopMode, 0));
    aux = clampToInt32(intOr(in, kLoopAux, 0));
    return true;
}

void SampleMetaData::SlicedLoopDefinition::getState(picojson::value& out)
{
    using namespace SampleMetaDataHelpers;
    picojson::object state;
    state[kSliceFirst] = integer(firstSlice);
    state[kSliceCount] = integer(numSlices);
    state[kLoopCrossfade] = integer(crossfade);
    state[kLoopMode] = integer(mode);
    state[kLoopAux] = integer(aux);
    out = picojson::value(std::move(state));
}

bool SampleMetaData::SlicedLoopDefinition::setState(const picojson::value& in)
{
    // Works like the plain loop above: three required integers tested first, nothing changed on
    // refusal.
    if (!Vudarar::jsonHasInt64(in, kSliceFirst) || !Vudarar::jsonHasInt64(in, kSliceCount)
        || !Vudarar::jsonHasInt64(in, kLoopCrossfade))
        return false;
    firstSlice = clampToInt32(intOr(in, kSliceFirst, 0));
    numSlices = clampToInt32(intOr(in, kSliceCount, 0));
    crossfade = crossfadeOf(intOr(in, kLoopCrossfade, 0));
    mode = static_cast<std::uint32_t>(intOr(in, kLoopMode, 0));
    aux = clampToInt32(intOr(in, kLoopAux, 0));
    return true;
}

// ---- Record

SampleMetaData::SampleMetaData(const VorExpansion* expansion)
{
    // The master key and id are copied out of the expansion, and getExpansion later finds the
    // expansion again by that id instead of through a kept pointer.
    if (expansion != nullptr) {
        masterKey = expansion->getDescription().masterKey;
        expansionId = expansion->getExpansionId();
    }
}

SampleMetaData::~SampleMetaData() = default;

void SampleMetaData::getState(picojson::value& out)
{
    using namespace SampleMetaDataHelpers;
    // The scramble key, the linear gain and the descriptor's own path are not written: the first
    // two are derived again in setState and the last comes from where the file is loaded. The
    // older keys "p" and "v" are understood by setState but never written, so saving such a record
    // moves it to "P" and "dB".
    picojson::object state;
    state[kKeySlicedMode] = picojson::value(useSlicedLoops);
    state[kKeySourceBits] = integer(sourceBitsPerSample);
    state[kKeyDataPath] = picojson::value(dataPath);
    state[kKeyAux] = integer(auxValue);
    state[kKeyChannels] = integer(numChannels);
    state[kKeyBits] = integer(bitsPerSample);
    state[kKeyGainDb] = picojson::value(static_cast<double>(gainDb));
    state[kKeyFrames] = integer(numFrames);
    state[kKeyFormat] = integer(format);
    picojson::array points;
    for (const auto point : slicePoints)
        points.push_back(integer(point));
    state[kKeySlicePoints] = picojson::value(std::move(points));
    state[kKeyRootKey] = integer(rootKey);
    picojson::array loopStates;
    for (auto loop : loops) {
        picojson::value value;
        loop.getState(value);
        loopStates.push_back(std::move(value));
    }
    state[kKeyLoops] = picojson::value(std::move(loopStates));
    state[kKeyPeak] = picojson::value(static_cast<double>(peak));
    state[kKeyName] = picojson::value(name);
    state[kKeyRate] = integer(sampleRate);
    picojson::array slicedStates;
    for (auto loop : slicedLoops) {
        picojson::value value;
        loop.getState(value);
        slicedStates.push_back(std::move(value));
    }
    state[kKeySlicedLoops] = picojson::value(std::move(slicedStates));
    state[kKeyTune] = integer(tuneCents);
    state[kKeySeed] = integer(scrambleSeed);
    state[kKeyNormalize] = picojson::value(normalize);
    out = picojson::value(std::move(state));
}

bool SampleMetaData::setState(const picojson::value& in)
{
    using namespace SampleMetaDataHelpers;
    // This is the only refusal, and it comes before any field changes. Missing or mistyped numbers
    // further down take a default instead of failing the whole record.
    if (!in.is<picojson::object>())
        return false;
    setRootKey(clampToInt32(intOr(in, kKeyRootKey, 0)));
    format = static_cast<std::uint32_t>(intOr(in, kKeyFormat, 0));
    sampleRate = static_cast<std::uint32_t>(intOr(in, kKeyRate, 0));
    bitsPerSample = static_cast<std::uint32_t>(intOr(in, kKeyBits, 0));
    // A descriptor that does not name the source width is taken to have been stored at its
    // original width.
    sourceBitsPerSample = Vudarar::jsonHasInt64(in, kKeySourceBits)
        ? static_cast<std::uint32_t>(intOr(in, kKeySourceBits, 0))
        : bitsPerSample;
    scrambleSeed = static_cast<std::uint32_t>(intOr(in, kKeySeed, 0));
    // The key is a pure product of the seed here, so the two must change together; the seed has to
    // be read first.
    scrambleKey = SampleScrambler::deriveKey(scrambleSeed);

    const std::int64_t channels = intOr(in, kKeyChannels, 0);
    const std::int64_t frames = intOr(in, kKeyFrames, 0);
    // The range tests come first so that the casts to unsigned and the product never see a
    // negative count. A refused layout does not fail the state: the record keeps its other fields
    // and has one channel of zero frames.
    if (channels < 1 || channels > kMaxChannels || frames < 0
        || static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) > ContentConfig::kMaxSampleValues) {
        logSampleProblem("sample metadata: %lld channels of %lld frames refused; the sample has no frames",
                         static_cast<long long>(channels), static_cast<long long>(frames));
        numChannels = 1;
        numFrames = 0;
    } else {
        numChannels = static_cast<std::uint32_t>(channels);
        numFrames = static_cast<std::int32_t>(frames);
    }

    setLoopsState(in);
    tuneCents = clampToInt32(intOr(in, kKeyTune, 0));

    double decibels = 0.0;
    // The older integer gain counts only when there is no usable "dB" number. With neither, 0 dB
    // remains, which setGainDb turns into a factor of 1.
    if (!numberAt(in, kKeyGainDb, decibels) && Vudarar::jsonHasInt64(in, kKeyOldGain))
        decibels = static_cast<double>(intOr(in, kKeyOldGain, 0));
    setGainDb(static_cast<float>(decibels));

    auxValue = clampToInt32(intOr(in, kKeyAux, kDefaultAux));
    useSlicedLoops = boolOr(in, kKeySlicedMode, false);

    slicePoints.clear();
    if (Vudarar::jsonHasArray(in, kKeySlicePoints))
        for (const auto& point : Vudarar::jsonMember(in, kKeySlicePoints)->get<picojson::array>())
            slicePoints.push_back(clampToInt32(integerOf(point)));

    name = Vudarar::jsonHasString(in, kKeyName) ? Vudarar::jsonMember(in, kKeyName)->get<std::string>() : std::string();

    // The older key wins when both are present. There a leading slash means a path from the
    // content root, so "/a/kick.mvcr" becomes "a/kick.mvcr", while "kick.mvcr" without a slash
    // gets the samples prefix in front. The length test also keeps front() away from an empty
    // string.
    if (Vudarar::jsonHasString(in, kKeyOldDataPath)) {
        dataPath = Vudarar::jsonMember(in, kKeyOldDataPath)->get<std::string>();
        if (dataPath.size() >= kShortestOldPath)
            dataPath = dataPath.front() == '/' ? dataPath.substr(1) : VorExpansion::kSamplePathPrefix + dataPath;
    } else if (Vudarar::jsonHasString(in, kKeyDataPath)) {
        dataPath = Vudarar::jsonMember(in, kKeyDataPath)->get<std::string>();
    }

    double number = 0.0;
    peak = numberAt(in, kKeyPeak, number) ? static_cast<float>(number) : 0.0f;
    normalize = boolOr(in, kKeyNormalize, false);
    // Must come last, because the setters for root key, gain and loops used above all raise the
    // flag. A record that was just read has nothing to save.
    modified = false;
    return true;
}

void SampleMetaData::setLoopsState(const picojson::value& in)
{
    // Both lists are emptied before reading, so the input replaces all loops: an override that
    // names only plain loops also removes the sliced ones.
    loops.clear();
    slicedLoops.clear();
    readLoopList(in, kKeyLoops, kKeyLoopLength, loops);
    readLoopList(in, kKeySlicedLoops, kKeySlicedLoopCount, slicedLoops);
    modified = true;
}

void SampleMetaData::jonParseError(const std::string& message)
{
    logSampleProblem("unreadable sample metadata: %s", message.c_str());
    // Tells loadFromExpansion that the problem has been logged, so that one broken descriptor does
    // not give two messages.
    parseErrorLogged = true;
}

// ---- Records by path

SampleMetaData* SampleMetaData::getOrLoad(const VorExpansion* expansion, const std::string& path, bool create)
{
    // Listed records are searched by the resolved path, so different spellings that resolve alike
    // share one record. With `create` false the call is a pure lookup and may return null. With
    // `create` true it always returns a record, even if no descriptor could be read.
    const std::string key = expansion != nullptr ? expansion->resolveSamplePath(path) : path;
    auto& records = registry();
    if (auto* found = records.find(key))
        return found;
    if (!create)
        return nullptr;

    // A record kept from an earlier miss of this key is loaded again rather than a new one made.
    SampleMetaData* record = records.findUnlisted(key);
    // Owns a new record only until the registry takes it. It stays null when a record kept aside
    // is reused, since the registry holds that one already.
    std::unique_ptr<SampleMetaData> made;
    if (record != nullptr) {
        *record = SampleMetaData(expansion);
    } else {
        made = std::make_unique<SampleMetaData>(expansion);
        record = made.get();
    }
    // True means the record has added itself to the registry, so the local owner must let go or it
    // would delete a listed record. On failure a new record is kept aside under the key, where the
    // next call for the same path finds it and tries the load again.
    if (record->loadFromExpansion(expansion, key))
        static_cast<void>(made.release()); // the registry holds it now, listed or aside
    else if (made)
        records.keepUnlisted(key, made.release());
    return record;
}

bool SampleMetaData::loadFromExpansion(const VorExpansion* expansion, const std::string& path)
{
    // False is returned only from these early tests, before the record is changed or listed;
    // getOrLoad relies on that to decide who holds it.
    const auto fileSystem = expansion != nullptr ? expansion->getFileSystem() : nullptr;
    if (!fileSystem)
        return false;
    const std::string full = expansion->resolveSamplePath(path);
    const std::string text = fileSystem->readFile(full, true);
    // An empty descriptor is treated like a missing one. One that has text but cannot be parsed
    // still goes through the steps below and is listed, so later lookups find it without reading
    // and logging again.
    if (text.empty())
        return false;

    parseErrorLogged = false;
    if (!Vudarar::Serializable::setState(text)) {
        if (!parseErrorLogged)
            logSampleProblem("sample metadata %s is unreadable", full.c_str());
    } else if (format != kFormatPcm && format != kFormatFloat && format != kFormatFlac) {
        // Without a known format the data cannot be decoded: it would only play as silence.
        logSampleProblem("sample metadata %s names no known data format (\"f\" is %u); the sample is silent",
                         full.c_str(), static_cast<unsigned>(format));
    }
    // Cleans the path given by the descriptor before it is used to look for files. The same rules
    // run again further down because the steps between build new paths.
    applyContentPathRules();
    metaDataFilePath = full;
    localFile = false;
    registry().add(full, this);

    // Applies only to a bare file name. With the descriptor in "samples/drums" and the data path
    // "kick.mvcr", the joined path is "samples/drums/kick.mvcr" and the stored one
    // "drums/kick.mvcr", relative to the samples folder.
    if (addPathSetting(expansion) && !dataPath.empty() && std::filesystem::path(dataPath).parent_path().empty()) {
        const auto beside = (std::filesystem::path(full).parent_path() / dataPath).lexically_normal();
        dataPath = beside.lexically_relative(kSamplesFolder).generic_string();
    }

    // The override sits next to the descriptor under the same name plus a suffix, and only its
    // loops are used. If it does not parse, the descriptor's loops stay. If it does, setLoopsState
    // raises `modified`, so the record counts as changed straight after loading.
    const std::string overrideText = fileSystem->readFile(full + kOverrideSuffix, true);
    if (!overrideText.empty()) {
        picojson::value overrides;
        const std::string error = picojson::parse(overrides, overrideText);
        if (!error.empty())
            jonParseError(error);
        else
            setLoopsState(overrides);
    }

    // When the data is not where the path says, only its file name is kept and looked for beside
    // the descriptor: "old/kick.mvcr" with a descriptor in "samples/drums" becomes
    // "samples/drums/kick.mvcr". Whether that file exists is not tested here.
    if (!dataPath.empty() && !fileSystem->fileExists(dataPath)) {
        const auto beside = std::filesystem::path(full).parent_path() / std::filesystem::path(dataPath).filename();
        dataPath = beside.generic_string();
    }
    applyContentPathRules();
    // Has to follow every change of the data path, since it opens the file that the final path
    // names.
    refuseContainerData(*fileSystem);
    return true;
}

void SampleMetaData::refuseContainerData(FileSystem& fileSystem)
{
    // Cleared first, so that a record loaded again after its data file was replaced is not held to
    // the earlier verdict. FLAC records are exempt because their data is meant to be a container.
    dataRefused = false;
    if (dataPath.empty() || format == kFormatFlac)
        return;
    // The data file as the sample file layer opens it: a bare name stands for the samples folder.
    std::string path = getContentDataPath();
    const std::string inSamples = VorExpansion::kSamplePathPrefix + path;
    // The path as given is preferred, and the samples folder is tried only when nothing is there.
    // A file that does not open in either place has no container name and is not refused here.
    if (!fileSystem.fileExists(path) && fileSystem.fileExists(inSamples))
        path = inSamples;
    if (const char* container = containerAt(fileSystem, path)) {
        logSampleProblem("sample data %s is a %s file, not raw sample data; the sample is refused", path.c_str(),
                         container);
        dataRefused = true;
    }
}

SampleMetaData* SampleMetaData::getMetadataFromWavFile(const VorExpansion* expansion, const std::string& path,
                                                       bool ignoreLoops, WavReader* reader)
{
    // A record already listed under this path is returned as it is; `ignoreLoops` and `reader`
    // then have no effect, and the file is not read again.
    if (auto* found = registry().find(path))
        return found;
    std::unique_ptr<WavReader> opened;
    if (reader == nullptr) {
        opened = std::make_unique<WavReader>(path);
        reader = opened.get();
    }
    SampleMetaData* record = getMetadataFromWavReader(*reader, expansion, ignoreLoops);
    if (record == nullptr)
        return nullptr;
    record->name = stemOf(path);
    // Takes the record from the unlisted ones and lists it under the file's path. It also resets
    // `localFile`, so that flag has to be set afterwards.
    record->setPath(path, path);
    record->localFile = true;
    return record;
}

SampleMetaData* SampleMetaData::getMetadataFromWavReader(WavReader& reader, const VorExpansion* expansion,
                                                         bool ignoreLoops)
{
    if (!reader.hasFile())
        return nullptr;
    auto made = std::make_unique<SampleMetaData>(expansion);
    auto& record = *made;
    record.numChannels = reader.getNumChannels();
    record.numFrames = reader.getNumFrames();
    record.sampleRate = reader.getSampleRate();
    record.bitsPerSample = reader.getBitsPerSample();
    record.sourceBitsPerSample = reader.getBitsPerSample();
    // Anything the reader does not report as float is recorded as PCM.
    record.format = reader.getAudioFormat() == WavReader::kFormatFloat ? kFormatFloat : kFormatPcm;

    if (reader.hasSamplerChunk()) {
        const auto& sampler = reader.getSamplerChunk();
        record.setRootKey(static_cast<int>(std::min<std::uint32_t>(sampler.unityNote, kMaxRootKey)));
        // The chunk gives the fraction of a semitone in 32 bits, where 0x80000000 is half a
        // semitone. That value times the constant, shifted right by 31, gives exactly
        // kCentsPerHalfFraction, and 0x40000000 gives half of it. The product needs more than 32
        // bits, hence the widening.
        record.tuneCents = static_cast<std::int32_t>(
            (static_cast<std::uint64_t>(sampler.pitchFraction) * kCentsPerHalfFraction) >> kFractionShift);
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        // `ignoreLoops` drops only the loop; root key, tuning and cue points are still taken. The
        // length is computed in 64 bits so that an end before the start gives a negative number
        // rather than a huge unsigned one.
        if (!ignoreLoops && reader.getFirstForwardLoop(start, end))
            record.loops.emplace_back(clampToInt32(start), clampToInt32(static_cast<std::int64_t>(end) - start));
    }
    for (const auto& point : reader.getCuePoints())
        record.slicePoints.push_back(clampToInt32(point.sampleOffset));

    {
        // The reader may belong to the caller, who finds it at the same frame as before. The block
        // is scanned in pieces so that memory use does not grow with the length of the file.
        FramePositionGuard restore(reader);
        std::vector<float> block(static_cast<std::size_t>(kPeakBlockFrames) * record.numChannels);
        float peak = 0.0f;
        std::uint64_t remaining = static_cast<std::uint64_t>(record.numFrames);
        while (remaining > 0) {
            const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, kPeakBlockFrames));
            const std::uint64_t got = reader.readFloatFrames(block.data(), wanted);
            // A file with fewer frames than its header claims ends the scan here; without this
            // `remaining` would never reach 0.
            if (got == 0)
                break;
            // Only the values just read are measured, because a short read may leave older values
            // in the rest of the block.
            peak = std::max(peak, SampleFile::computePeak(block.data(), got * record.numChannels));
            remaining -= got;
        }
        record.peak = peak;
    }
    record.modified = true;
    // The record has no path yet, so it goes to the registry under an empty key. `record` still
    // refers to the same object after the release.
    registry().keepUnlisted(std::string(), made.release());
    return &record;
}

SampleMetaData* SampleMetaData::getMetadataFromFlacFile(const VorExpansion* expansion, const std::string& path)
{
    if (auto* found = registry().find(path))
        return found;
    FlacDecoder decoder;
    if (!decoder.openFile(path))
        return nullptr;
    auto made = std::make_unique<SampleMetaData>(expansion);
    auto& record = *made;
    record.sampleRate = decoder.getSampleRate();
    record.numChannels = decoder.getNumChannels();
    record.bitsPerSample = decoder.getBitsPerSample();
    record.sourceBitsPerSample = decoder.getBitsPerSample();
    // A frame count beyond the 32-bit range is held at the largest value the field can take.
    record.numFrames = clampToInt32(static_cast<std::int64_t>(decoder.getTotalFrames()));
    record.format = kFormatFlac;
    // The audio is not decoded to measure its peak as it is for WAV, so full scale is assumed.
    record.peak = 1.0f;
    record.name = stemOf(path);
    // The registry must hold the record before setPath, which removes it from its old place and
    // lists it under the path. `localFile` follows because setPath resets it.
    registry().keepUnlisted(std::string(), made.release());
    record.setPath(path, path);
    record.localFile = true;
    return &record;
}

// ---- Paths and persistence

void SampleMetaData::applyContentPathRules()
{
    // Normalizing comes first so that the two tests below see one form of path. A leading slash
    // means the content root and is dropped: "/drums/kick.mvcr" becomes "drums/kick.mvcr".
    FileSystem::normalizePath(dataPath);
    if (!dataPath.empty() && dataPath.front() == '/')
        dataPath.erase(0, 1);
    // A path that climbs out of the content is emptied rather than repaired; the record survives,
    // but without data.
    if (!dataPath.empty() && !FileSystem::isContainedPath(dataPath)) {
        logSampleProblem("sample data path %s leaves its content; the sample is missing", dataPath.c_str());
        dataPath.clear();
    }
}

void SampleMetaData::setPath(const std::string& path, const std::string& key)
{
    auto& records = registry();
    records.removeRecord(this);
    // The fields are written while the record is unlisted, so no lookup sees them change.
    dataPath = path;
    // With the old descriptor path gone, getMetaDataFilePath derives a new one from the new data
    // path, so a later save does not overwrite the former descriptor.
    metaDataFilePath.clear();
    localFile = false;
    modified = true;
    records.add(key, this);
}

std::string SampleMetaData::getContentDataPath() const
{
    return hasAbsoluteDataPath() ? dataPath.substr(1) : dataPath;
}

std::string SampleMetaData::getMetaDataFilePath() const
{
    if (!metaDataFilePath.empty())
        return metaDataFilePath;
    std::filesystem::path path(getContentDataPath());
    // Only the raw data extension is exchanged for the descriptor's. The path of a WAV or FLAC
    // file comes back unchanged, and save then refuses it.
    if (path.extension() == kRawDataExtension)
        path.replace_extension(kMetaDataExtension);
    return path.generic_string();
}

bool SampleMetaData::save(FileSystem* fileSystem)
{
    if (fileSystem == nullptr)
        return false;
    const std::string target = getMetaDataFilePath();
    // Keeps the JSON text from being written over an audio file when the record has no descriptor
    // path of its own.
    if (std::filesystem::path(target).extension() != kMetaDataExtension) {
        logSampleProblem("sample metadata not saved: %s is no metadata file", target.c_str());
        return false;
    }
    // The path and the flag change only after the write succeeded, so a failed save leaves the
    // record marked as modified and can be repeated.
    if (!fileSystem->saveFile(target, getStateAsString(false), true))
        return false;
    metaDataFilePath = target;
    modified = false;
    return true;
}

bool SampleMetaData::hasRawData() const
{
    return std::filesystem::path(dataPath).extension() == kRawDataExtension;
}

bool SampleMetaData::hasAbsoluteDataPath() const
{
    return !dataPath.empty() && (dataPath.front() == '/' || dataPath.front() == '\\');
}

VorExpansion* SampleMetaData::getExpansion(const VorProject& project) const
{
    return project.findExpansionById(expansionId);
}

void SampleMetaData::setRootKey(int key)
{
    rootKey = std::clamp(key, 0, kMaxRootKey);
    modified = true;
}

void SampleMetaData::setGainDb(float decibels)
{
    gainDb = decibels;
    // `gain` is the linear factor belonging to `gainDb`. Both are set together here; writing
    // `gainDb` alone would leave the factor stale. 0 dB gives exactly 1.
    gain = std::exp(gainDb * kGainPerDb);
    modified = true;
}

// ---- Loops and slices

void SampleMetaData::addLoop(const LoopDefinition& loop)
{
    loops.push_back(loop);
    modified = true;
}

void SampleMetaData::addSlicedLoop(const SlicedLoopDefinition& loop)
{
    slicedLoops.push_back(loop);
    modified = true;
}

int SampleMetaData::getOrAddLoop(const LoopDefinition& loop)
{
    // Two loops are the same when start and length agree. The crossfade and mode of the one found
    // are kept and those of the argument ignored; a caller that needs them must set them by the
    // returned index.
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (loops[i].start == loop.start && loops[i].length == loop.length)
            return static_cast<int>(i);
    addLoop(loop);
    return static_cast<int>(loops.size()) - 1;
}

int SampleMetaData::getNumLoops() const
{
    // Counts the list that the current mode uses, whereas getLoop and the getters for one kind of
    // loop look only at their own list.
    return static_cast<int>(useSlicedLoops ? slicedLoops.size() : loops.size());
}

const SampleMetaData::LoopDefinition* SampleMetaData::getLoop(int index) const
{
    // The pointer leads into the vector and is valid only until the loops are changed or read
    // anew.
    return index >= 0 && static_cast<std::size_t>(index) < loops.size() ? &loops[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

namespace {

template <typename Loop>
Loop* loopAt(std::vector<Loop>& list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)] : nullptr;
}

template <typename Loop>
Loop loopOrZero(const std::vector<Loop>& list, int index)
{
    // Returns a copy, and for an index out of range a default-made loop, so the getters below need
    // no check of their own.
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : Loop();
}

} // namespace

void SampleMetaData::getLoopRange(int index, std::int64_t& start, std::int64_t& end) const
{
    start = 0;
    end = 0;
    if (useSlicedLoops) {
        const auto loop = loopOrZero(slicedLoops, index);
        // A first slice without a slice point leaves the range empty at 0 to 0.
        if (loop.firstSlice < 0 || static_cast<std::size_t>(loop.firstSlice) >= slicePoints.size())
            return;
        start = slicePoints[static_cast<std::size_t>(loop.firstSlice)];
        // The loop runs up to the slice point after its last slice. With points 0, 100 and 250 in
        // 400 frames, first slice 1 and one slice give 100 to 250. Two slices reach index 3, which
        // has no point, so the end is frame 400. The 64-bit sum cannot overflow on large stored
        // values.
        const std::int64_t last = static_cast<std::int64_t>(loop.firstSlice) + loop.numSlices;
        end = last >= 0 && static_cast<std::uint64_t>(last) < slicePoints.size()
            ? slicePoints[static_cast<std::size_t>(last)]
            : numFrames;
        return;
    }
    if (const auto* loop = getLoop(index)) {
        start = loop->start;
        end = static_cast<std::int64_t>(loop->start) + loop->length;
    }
}

// These getters read their own list whatever the current mode is, and answer an unknown index with
// the field of a default-made loop.
std::int32_t SampleMetaData::getLoopStart(int index) const { return loopOrZero(loops, index).start; }
std::int32_t SampleMetaData::getLoopLength(int index) const { return loopOrZero(loops, index).length; }
std::int32_t SampleMetaData::getLoopCrossfade(int index) const { return loopOrZero(loops, index).crossfade; }
std::uint32_t SampleMetaData::getLoopMode(int index) const { return loopOrZero(loops, index).mode; }
std::int32_t SampleMetaData::getSlicedLoopFirstSlice(int index) const { return loopOrZero(slicedLoops, index).firstSlice; }
std::int32_t SampleMetaData::getSlicedLoopNumSlices(int index) const { return loopOrZero(slicedLoops, index).numSlices; }
std::int32_t SampleMetaData::getSlicedLoopCrossfade(int index) const { return loopOrZero(slicedLoops, index).crossfade; }
std::uint32_t SampleMetaData::getSlicedLoopMode(int index) const { return loopOrZero(slicedLoops, index).mode; }

void SampleMetaData::setLoopCrossfade(int index, std::int32_t frames)
{
    // An index without a loop is ignored and does not mark the record as modified; the other three
    // setters below do the same.
    if (auto* loop = loopAt(loops, index)) {
        loop->crossfade = crossfadeOf(frames);
        modified = true;
    }
}

void SampleMetaData::setLoopMode(int index, std::uint32_t mode)
{
    if (auto* loop = loopAt(loops, index)) {
        loop->mode = mode;
        modified = true;
    }
}

void SampleMetaData::setSlicedLoopCrossfade(int index, std::int32_t frames)
{
    // The crossfade is capped exactly as it is on loading, so an edited record reads back with the
    // same value.
    if (auto* loop = loopAt(slicedLoops, index)) {
        loop->crossfade = crossfadeOf(frames);
        modified = true;
    }
}

void SampleMetaData::setSlicedLoopMode(int index, std::uint32_t mode)
{
    if (auto* loop = loopAt(slicedLoops, index)) {
        loop->mode = mode;
        modified = true;
    }
}

int SampleMetaData::snapToSlicePoint(std::int64_t& position, bool includeEnd) const
{
    // Scans all points, so they need not be sorted. On equal distance the earlier entry wins: with
    // points 0, 100 and 250, position 175 is 75 from both neighbours and snaps to 100, index 1.
    int best = -1;
    std::int64_t bestDistance = 0;
    for (std::size_t i = 0; i < slicePoints.size(); ++i) {
        const std::int64_t distance = std::llabs(position - slicePoints[i]);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    // The end of the sample wins only if strictly nearer, and is reported as the index one past
    // the last point. With points 0, 100 and 250 in 400 frames, position 390 becomes 400 and
    // returns 3, or 250 and 2 without `includeEnd`. Without any slice points the end is taken even
    // if `includeEnd` is false, and the result is 0.
    if (best < 0 || (includeEnd && std::llabs(position - numFrames) < bestDistance)) {
        position = numFrames;
        return static_cast<int>(slicePoints.size());
    }
    position = slicePoints[static_cast<std::size_t>(best)];
    return best;
}

} // namespace Vor
