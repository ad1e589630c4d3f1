/*
 * Holds how one sample is mapped and played, converts that to and from JSON, and loads and swaps
 * the audio behind it. A state is type-checked before a field is written. Its path then names the
 * sample, the project supplies the expansion and the expansion supplies the metadata, so those
 * steps run in that order before loadSample. Edits that move the frame where streaming begins
 * raise needsLoad, and loadSample lowers it. Loaded data sits behind one atomic pointer: readers
 * copy from it while counted, and the writer exchanges it, waits for the count to reach 0 and
 * frees the old holder.
 */
#include "engine/modules/sampler/mapping/Region.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vor {

namespace {

// Member names are case-sensitive: lower case holds the low bound, upper case the high one. Saved
// states depend on these strings, so a renamed key makes setState fall back to that member's
// default.
constexpr const char* kKeyLowNote = "l";
constexpr const char* kKeyHighNote = "L";
constexpr const char* kKeyLowVelocity = "v";
constexpr const char* kKeyHighVelocity = "V";
constexpr const char* kKeyTranspose = "t";
constexpr const char* kKeyFineTune = "f";
namespace RegionHelpers {
constexpr const char* kKeyGainDb = "dB";
constexpr const char* kKeyRootKey = "rk";
constexpr const char* kKeyPath = "P";
constexpr auto kRelaxed = std::memory_order_relaxed;

// Null tells an absent member from one stored as 0, which setState needs when it chooses between a
// newer and an older key. The pointer looks into the object and lasts no longer than it.
const picojson::value* member(const picojson::object& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// The low 64 bits of a number member (a fraction is dropped), or `fallback`.
std::int64_t integerOf(const picojson::object& object, const char* key, std::int64_t fallback)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    // An integer is taken directly, since a trip through double would round values beyond 2^53.
    if (value->is<std::int64_t>())
        return value->get<std::int64_t>();
    const double number = value->get<double>();
    if (!std::isfinite(number))
        return fallback;
    // Casting a double outside the 64-bit range is undefined, so the number is first held to
    // 9.0e18 either way, just inside the limit of about 9.22e18. A stored 3.7 gives 3 and -3.7
    // gives -3.
    return static_cast<std::int64_t>(std::max(-9.0e18, std::min(9.0e18, number)));
}

picojson::value integer(std::int64_t value) { return picojson::value(value); }
} // namespace RegionHelpers
// Read only when the "dB" member is absent, and taken as whole decibels. getState does not write
// it.
constexpr const char* kKeyOldGainDb = "d";
constexpr const char* kKeyPan = "c";
constexpr const char* kKeyLoopIndex = "li";
constexpr const char* kKeySampleStart = "S";
constexpr const char* kKeySampleEnd = "E";
constexpr const char* kKeySliceStart = "SS";
constexpr const char* kKeySliceEnd = "SE";
constexpr const char* kKeyTrigger = "g";
constexpr const char* kKeyGroup = "rr";
constexpr const char* kKeyExclusiveGroup = "x";
// Read only when "P" is absent. It holds a path relative to kOldPathFolder, and getState does not
// write it.
constexpr const char* kKeyOldPath = "p";
constexpr const char* kKeyReverse = "i";

constexpr std::uint32_t kBoundMask = 0xFFu;

// Decibels to linear gain as e^(dB * ln(10) / 20): 0 dB gives 1, -6 dB about 0.501 and 20 dB gives
// 10.
float gainOfDb(float decibels) { return std::exp(decibels * Region::kGainPerDb); }

// The members the reader takes, by the JSON type each must have.
const char* const kNumberKeys[] = { kKeyLowNote, kKeyHighNote, kKeyLowVelocity, kKeyHighVelocity, kKeyTranspose,
                                    kKeyFineTune, RegionHelpers::kKeyGainDb, kKeyOldGainDb, kKeyPan, kKeyLoopIndex, RegionHelpers::kKeyRootKey,
                                    kKeySampleStart, kKeySampleEnd, kKeySliceStart, kKeySliceEnd, kKeyTrigger,
                                    kKeyExclusiveGroup };
const char* const kStringKeys[] = { kKeyGroup, RegionHelpers::kKeyPath, kKeyOldPath };
const char* const kBoolKeys[] = { kKeyReverse };

// Wraps modulo 2^32 instead of clamping, so an unsigned 4294967295 and a signed -1 both read as
// -1.
std::int32_t low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }
// Keeps the lowest byte, so the result lies in 0..255: 300 becomes 44 and -1 becomes 255.
std::int32_t low8(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(value) & kBoundMask); }

// A key present with a type the table does not allow; null when every key is fine.
const char* firstMistypedKey(const picojson::object& object)
{
    // In picojson is<double> also accepts integers, so one test covers both number forms. An
    // absent key passes here and takes its default later.
    for (const char* key : kNumberKeys)
        if (const auto* value = RegionHelpers::member(object, key); value != nullptr && !value->is<double>())
            return key;
    for (const char* key : kStringKeys)
        if (const auto* value = RegionHelpers::member(object, key); value != nullptr && !value->is<std::string>())
            return key;
    for (const char* key : kBoolKeys)
        if (const auto* value = RegionHelpers::member(object, key); value != nullptr && !value->is<bool>())
            return key;
    return nullptr;
}

} // namespace

Region::Region(VorExpansion* expansion) : expansion(expansion) {}

Region::Region(const MIDINote& lowNote, const MIDINote& highNote, const MIDIVelocity& lowVelocity,
               const MIDIVelocity& highVelocity, VorExpansion* expansion)
    : lowNote(lowNote), highNote(highNote), lowVelocity(lowVelocity), highVelocity(highVelocity), expansion(expansion)
{
}

// The reader count is not taken over: a copy has none until setReaderCount, and until then
// publishLoaded frees its old holder without waiting.
Region::Region(const Region& other) : Vudarar::Serializable(other)
{
    copySettings(other);
    // The copy starts with no loaded data, so it needs its own loadSample whatever the source's
    // flag says.
    needsLoad = true;
}

Region& Region::operator=(const Region& other)
{
    if (this != &other)
        copySettings(other);
    return *this;
}

// Unlike publishLoaded, this does not wait on readerCount.
Region::~Region()
{
    // Whoever frees a region has made sure no reader still walks it.
    delete loaded.exchange(nullptr);
}

// A new setting has to be added here as well as in getState and setState, or copies lose it.
// Atomics have no copy assignment, hence the load and store for each.
void Region::copySettings(const Region& other)
{
    using namespace RegionHelpers;
    expansion = other.expansion;
    samplePath = other.samplePath;
    expansionId = other.expansionId;
    metaData = other.metaData;
    lowNote = other.lowNote;
    highNote = other.highNote;
    lowVelocity = other.lowVelocity;
    highVelocity = other.highVelocity;
    transpose.store(other.transpose.load(kRelaxed), kRelaxed);
    fineTune.store(other.fineTune.load(kRelaxed), kRelaxed);
    gainDB.store(other.gainDB.load(kRelaxed), kRelaxed);
    // Derived from the decibels just stored, not copied, so the two agree even if the source's
    // gain changes between the loads.
    gain.store(gainOfDb(gainDB.load(kRelaxed)), kRelaxed);
    pan.store(other.pan.load(kRelaxed), kRelaxed);
    trigger.store(other.trigger.load(kRelaxed), kRelaxed);
    roundRobinGroup = other.roundRobinGroup;
    exclusiveGroup.store(other.exclusiveGroup.load(kRelaxed), kRelaxed);
    loopIndex.store(other.loopIndex.load(kRelaxed), kRelaxed);
    rootKey.store(other.rootKey.load(kRelaxed), kRelaxed);
    // The setters raise needsLoad when the preload point moves. They test the direction held
    // before setReverse below, which does no harm, because a change of direction raises needsLoad
    // by itself.
    setSampleStart(other.sampleStart.load(kRelaxed));
    setSampleEnd(other.sampleEnd.load(kRelaxed));
    sliceStart.store(other.sliceStart.load(kRelaxed), kRelaxed);
    sliceEnd.store(other.sliceEnd.load(kRelaxed), kRelaxed);
    setReverse(other.isReversed());
    modified = true;
}

// Linear gain, the round-robin index and the loaded data are left out: setState derives the gain
// from the decibels, and the other two are not settings.
void Region::getState(picojson::value& out)
{
    using namespace RegionHelpers;
    picojson::object state;
    state[kKeyLowNote] = integer(lowNote.get());
    state[kKeyHighNote] = integer(highNote.get());
    state[kKeyLowVelocity] = integer(lowVelocity.get());
    state[kKeyHighVelocity] = integer(highVelocity.get());
    state[kKeyTranspose] = integer(transpose.load(kRelaxed));
    state[kKeyFineTune] = integer(fineTune.load(kRelaxed));
    state[kKeyGainDb] = picojson::value(static_cast<double>(gainDB.load(kRelaxed)));
    state[kKeyPan] = integer(pan.load(kRelaxed));
    state[kKeyLoopIndex] = integer(loopIndex.load(kRelaxed));
    state[kKeyRootKey] = integer(rootKey.load(kRelaxed));
    state[kKeySampleStart] = integer(sampleStart.load(kRelaxed));
    state[kKeySampleEnd] = integer(sampleEnd.load(kRelaxed));
    state[kKeySliceStart] = integer(sliceStart.load(kRelaxed));
    state[kKeySliceEnd] = integer(sliceEnd.load(kRelaxed));
    state[kKeyTrigger] = integer(trigger.load(kRelaxed));
    state[kKeyGroup] = picojson::value(roundRobinGroup);
    state[kKeyExclusiveGroup] = integer(exclusiveGroup.load(kRelaxed));
    // The expansion prefix is written back, so the region finds its expansion again.
    const std::string prefix = expansionId.empty()
        ? std::string()
        : std::string(1, kExpansionPrefixOpen) + expansionId + kExpansionPrefixClose + '/';
    // With id "abcd" and path "kick.wav" this writes "<abcd>/kick.wav", the form setSamplePath
    // takes apart. Without an id the bare path is written.
    state[kKeyPath] = picojson::value(prefix + samplePath);
    state[kKeyReverse] = picojson::value(isReversed());
    out = picojson::value(std::move(state));
}

bool Region::setState(const picojson::value& in)
{
    using namespace RegionHelpers;
    if (!in.is<picojson::object>()) {
        logSampleProblem("region refused: not an object");
        return false;
    }
    const auto& object = in.get<picojson::object>();
    // This check has to stay ahead of the first store. It is what leaves the region unchanged on
    // refusal, and it lets the reads below call get<> without testing types again.
    if (const char* key = firstMistypedKey(object)) {
        logSampleProblem("region refused: \"%s\" has the wrong type", key);
        return false;
    }

    // A missing bound reads as 0, not as the full-range default of a newly built region.
    lowNote.set(low8(integerOf(object, kKeyLowNote, 0)));
    highNote.set(low8(integerOf(object, kKeyHighNote, 0)));
    lowVelocity.set(low8(integerOf(object, kKeyLowVelocity, 0)));
    highVelocity.set(low8(integerOf(object, kKeyHighVelocity, 0)));
    fineTune.store(low32(integerOf(object, kKeyFineTune, 0)), kRelaxed);

    float decibels = 0.0f;
    // The newer key keeps fractions such as -1.5 dB; the older one goes through integerOf and
    // loses them.
    if (const auto* value = member(object, kKeyGainDb))
        decibels = static_cast<float>(value->get<double>());
    else
        decibels = static_cast<float>(low32(integerOf(object, kKeyOldGainDb, 0)));
    // An infinity or NaN would carry over into the linear gain, so it falls back to 0 dB, which is
    // gain 1.
    if (!std::isfinite(decibels))
        decibels = 0.0f;
    gainDB.store(decibels, kRelaxed);
    gain.store(gainOfDb(decibels), kRelaxed);

    pan.store(static_cast<std::uint32_t>(low32(integerOf(object, kKeyPan, kCentrePan))), kRelaxed);
    loopIndex.store(low32(integerOf(object, kKeyLoopIndex, kNoLoop)), kRelaxed);
    // Without a root key the stored transpose counts the other way.
    const std::int32_t storedTranspose = low32(integerOf(object, kKeyTranspose, 0));
    if (member(object, kKeyRootKey) != nullptr) {
        rootKey.store(low32(integerOf(object, kKeyRootKey, kSampleRootKey)), kRelaxed);
        transpose.store(storedTranspose, kRelaxed);
    } else {
        rootKey.store(kSampleRootKey, kRelaxed);
        // Negated in unsigned arithmetic because negating the lowest 32-bit integer would overflow
        // as signed. A stored 12 becomes -12.
        transpose.store(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(storedTranspose)), kRelaxed);
    }
    sampleStart.store(low32(integerOf(object, kKeySampleStart, 0)), kRelaxed);
    sampleEnd.store(low32(integerOf(object, kKeySampleEnd, 0)), kRelaxed);
    sliceStart.store(low32(integerOf(object, kKeySliceStart, 0)), kRelaxed);
    sliceEnd.store(low32(integerOf(object, kKeySliceEnd, 0)), kRelaxed);
    trigger.store(static_cast<std::uint32_t>(low32(integerOf(object, kKeyTrigger, 0))), kRelaxed);
    const auto* group = member(object, kKeyGroup);
    roundRobinGroup = group != nullptr ? group->get<std::string>() : kNoGroup;
    exclusiveGroup.store(static_cast<std::uint32_t>(low32(integerOf(object, kKeyExclusiveGroup, 0))), kRelaxed);
    const auto* reversed = member(object, kKeyReverse);
    reverse.store(reversed != nullptr && reversed->get<bool>(), kRelaxed);

    std::string path;
    // An older path gets its folder put in front, so it can never start with '<' and is not
    // searched for an expansion id.
    if (const auto* value = member(object, kKeyPath))
        path = value->get<std::string>();
    else if (const auto* old = member(object, kKeyOldPath))
        path = std::string(kOldPathFolder) + old->get<std::string>();
    // No project is at hand here, so a prefixed path leaves the expansion null. The caller has to
    // run resolveExpansion and then resolveMetaData before loadSample can find the sample.
    setSamplePath(path, nullptr);
    // The region now equals its stored form, so there is nothing to save.
    modified = false;
    return true;
}

// An id that matches no expansion falls back to the project's first one. The result is null
// without a project or when it has no expansions.
VorExpansion* Region::chooseExpansion(VorProject* project) const
{
    if (project == nullptr)
        return nullptr;
    if (auto* named = project->findExpansionById(expansionId))
        return named;
    return project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
}

// An empty path returns early and leaves the expansion, metadata and needsLoad as they were.
void Region::setSamplePath(const std::string& path, VorProject* project)
{
    samplePath = path;
    if (samplePath.empty())
        return;
    // For "<abcd>/kick.wav" the id is the 4 characters after '<' and the path starts at index 7,
    // giving "kick.wav". A text of 7 characters or fewer leaves an empty path.
    if (samplePath.front() == kExpansionPrefixOpen) {
        expansionId = samplePath.substr(1, kExpansionIdLength);
        samplePath = samplePath.size() > kExpansionPrefixLength ? samplePath.substr(kExpansionPrefixLength)
                                                                : std::string();
        expansion = chooseExpansion(project);
    }
    needsLoad = true;
    if (project != nullptr)
        resolveMetaData();
}

void Region::resolveExpansion(VorProject* project)
{
    expansion = chooseExpansion(project);
}

// Needs both the expansion and the path, so it runs after resolveExpansion. If either is missing,
// the record becomes null and the queries treat the sample as having no frames.
void Region::resolveMetaData()
{
    metaData = expansion != nullptr && !samplePath.empty() ? SampleMetaData::getOrLoad(expansion, samplePath, true)
                                                           : nullptr;
}

// The calling thread must not itself be counted as a reader, or the wait below could not end.
void Region::publishLoaded(std::shared_ptr<InMemorySampleData> sampleData, SamplePreloader::Ptr preloadedData)
{
    // With nothing loaded, null is published instead of an empty holder, and getLoadedData turns
    // it back into an empty LoadedData.
    const LoadedData* fresh = nullptr;
    if (sampleData || preloadedData)
        fresh = new LoadedData { std::move(sampleData), std::move(preloadedData) };
    // The exchange comes before the wait: a reader that enters from now on gets the new holder, so
    // once the count has reached 0 nobody can still be looking at the old one.
    const LoadedData* old = loaded.exchange(fresh, std::memory_order_seq_cst);
    if (old == nullptr)
        return;
    if (readerCount != nullptr)
        waitForReaders(*readerCount);
    delete old;
}

// Returns a copy of both pointers, so the caller's data does not depend on the holder, which may
// be freed as soon as the caller is no longer counted.
Region::LoadedData Region::getLoadedData() const
{
    const LoadedData* current = loaded.load(std::memory_order_seq_cst);
    return current != nullptr ? *current : LoadedData {};
}

void Region::loadSample(VorProject* project, std::uint64_t owner, bool memoryMode)
{
    if (samplePath.empty())
        return;
    if (expansion != nullptr) {
        SampleFile file(expansion, samplePath);
        SampleMetaData* record = file.getMetaData();
        // Starts from what is loaded now, so the half this mode does not load is published again
        // and not dropped.
        LoadedData next = getLoadedData();
        if (memoryMode && record != nullptr) {
            // The owner is passed on only for background loading; otherwise the registry gets 0.
            const bool background = project != nullptr && project->loadSamplesInBackground;
            next.sampleData = InMemorySampleDataRegistry::instance().getOrCreate(record, expansion->getFileSystem(),
                                                                                 false, background ? owner : 0);
        }
        // Start and end both at 0 mean the range was never set, so the end becomes the sample's
        // length. This has to come before the preload below, because getPreloadStart counts back
        // from the end when reversed.
        if (record != nullptr && sampleStart.load(RegionHelpers::kRelaxed) == 0 && sampleEnd.load(RegionHelpers::kRelaxed) == 0
            && record->numFrames != 0) {
            sampleEnd.store(record->numFrames, RegionHelpers::kRelaxed);
            modified = true;
            if (isReversed())
                needsLoad = true;
        }
        if (!memoryMode) {
            const auto fileSystem = expansion->getFileSystem();
            if (file.openStream(fileSystem.get())) {
                next.preloadedData = SamplePreloader::instance().getPreloadedData(
                    file, static_cast<std::uint64_t>(getPreloadStart()));
                file.close();
            }
        }
        publishLoaded(std::move(next.sampleData), std::move(next.preloadedData));
    }
    // A new path, a change of direction or a moved preload point raises this again.
    needsLoad = false;
}

void Region::releasePreloadedData()
{
    LoadedData current = getLoadedData();
    // Publishing may wait for readers, so it is skipped when there is no head to drop.
    if (current.preloadedData)
        publishLoaded(std::move(current.sampleData), nullptr);
}

// The comparison uses the clamped note, so an out-of-range value that clamps to the present bound
// does not mark the region modified. The next three setters work the same way.
void Region::setLowNote(std::int32_t note)
{
    if (lowNote.get() != MIDIValue::clamp(note)) {
        lowNote.set(note);
        modified = true;
    }
}

void Region::setHighNote(std::int32_t note)
{
    if (highNote.get() != MIDIValue::clamp(note)) {
        highNote.set(note);
        modified = true;
    }
}

void Region::setLowVelocity(std::int32_t velocity)
{
    if (lowVelocity.get() != MIDIValue::clamp(velocity)) {
        lowVelocity.set(velocity);
        modified = true;
    }
}

void Region::setHighVelocity(std::int32_t velocity)
{
    if (highVelocity.get() != MIDIValue::clamp(velocity)) {
        highVelocity.set(velocity);
        modified = true;
    }
}

void Region::setSampleStart(std::int32_t frame)
{
    // The exchange stores the frame and returns the old one in a single step. The start matters
    // for preloading only in forward play, so moving it while reversed needs no reload.
    if (sampleStart.exchange(frame, RegionHelpers::kRelaxed) == frame)
        return;
    modified = true;
    if (!isReversed())
        needsLoad = true;
}

void Region::setSampleEnd(std::int32_t frame)
{
    if (sampleEnd.exchange(frame, RegionHelpers::kRelaxed) == frame)
        return;
    modified = true;
    // Reversed play begins at the end, so only then does moving it outdate the preloaded head.
    if (isReversed())
        needsLoad = true;
}

void Region::setReverse(bool reversed)
{
    if (reverse.exchange(reversed, RegionHelpers::kRelaxed) == reversed)
        return;
    modified = true;
    // Playback now begins at the other end of the range, so the preloaded head no longer fits.
    needsLoad = true;
}

void Region::setGainDB(float decibels)
{
    gainDB.store(decibels, RegionHelpers::kRelaxed);
    // Must follow each change of the decibels, since getState saves only those and the selector's
    // callers would otherwise see a gain that a reload changes.
    gain.store(gainOfDb(decibels), RegionHelpers::kRelaxed);
    modified = true;
}

std::int32_t Region::getPreloadStart() const
{
    if (isReversed()) {
        const std::int32_t end = sampleEnd.load(RegionHelpers::kRelaxed);
        const auto head = static_cast<std::int32_t>(SamplePreloader::kHeadFrames);
        // A reversed sample needs the frames just before its end, so the head starts kHeadFrames
        // earlier, or at 0 when the end lies closer to the beginning than that.
        return end < head ? 0 : end - head;
    }
    return std::max<std::int32_t>(sampleStart.load(RegionHelpers::kRelaxed), 0);
}

// Both bounds are inclusive: notes 60 to 72 take in 60 and 72. A low bound above its high bound
// matches nothing.
bool Region::contains(std::int32_t note, std::int32_t velocity) const
{
    return lowNote.get() <= note && note <= highNote.get() && lowVelocity.get() <= velocity
        && velocity <= highVelocity.get();
}

namespace {

// True only for a partial overlap, with one range starting first and the other ending last. 0-80
// and 60-127 overlap; 0-64 and 64-127, nested ranges and equal ranges do not.
// RegionSelector::crossfade relies on these strict comparisons to keep its divisor above 0.
bool rangesOverlap(std::int32_t low, std::int32_t high, std::int32_t otherLow, std::int32_t otherHigh)
{
    return (low < otherLow && otherLow < high && high < otherHigh)
        || (otherHigh < high && low < otherHigh && otherLow < low);
}

} // namespace

bool Region::velocityOverlaps(const Region& other) const
{
    return rangesOverlap(lowVelocity.get(), highVelocity.get(), other.lowVelocity.get(), other.highVelocity.get());
}

bool Region::noteOverlaps(const Region& other) const
{
    return rangesOverlap(lowNote.get(), highNote.get(), other.lowNote.get(), other.highNote.get());
}

// A newly built region has an empty group while a state without one gives "None"; both count as no
// group.
bool Region::hasRoundRobinGroup() const
{
    return !roundRobinGroup.empty() && roundRobinGroup != kNoGroup;
}

// Without a record the sample counts as 0 frames long, so start and end both come out as 0.
void Region::getPlayRange(const SampleMetaData* record, std::int32_t& start, std::int32_t& end) const
{
    using namespace RegionHelpers;
    const std::int32_t frames = record != nullptr ? std::max<std::int32_t>(record->numFrames, 0) : 0;
    if (record != nullptr && record->useSlicedLoops) {
        const auto n = static_cast<std::int64_t>(record->slicePoints.size());
        if (n == 0) {
            start = 0;
            end = frames;
        } else {
            // Slice indices from content are kept inside the list.
            const std::int64_t first = std::clamp<std::int64_t>(sliceStart.load(kRelaxed), 0, n - 1);
            const std::int64_t last = std::clamp<std::int64_t>(sliceEnd.load(kRelaxed), 0, n);
            start = record->slicePoints[static_cast<std::size_t>(first)];
            // The end index may equal the number of slices, meaning the end of the sample. With
            // points 0, 1000, 2000 and 3000 frames, slices 1 to 3 give 1000 to 3000, and 1 to 2
            // give 1000 to 2000.
            end = last == n ? frames : record->slicePoints[static_cast<std::size_t>(last)];
        }
    } else {
        start = sampleStart.load(kRelaxed);
        end = sampleEnd.load(kRelaxed);
    }
    start = std::clamp(start, 0, frames);
    end = std::clamp(end, 0, frames);
    // Ends before the start collapse to an empty range, so callers never get a negative length.
    end = std::max(end, start);
}

bool Region::isMetaDataModified() const
{
    return metaData != nullptr && metaData->modified;
}

bool Region::saveMetaData()
{
    // False also covers having nothing to save to, not only a failed write.
    if (metaData == nullptr || expansion == nullptr)
        return false;
    const auto fileSystem = expansion->getFileSystem();
    return metaData->save(fileSystem.get());
}

} // namespace Vor
