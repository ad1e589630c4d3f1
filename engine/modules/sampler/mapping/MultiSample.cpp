/*
 * Keeps the regions of one multisample in a list that is replaced as a whole rather than edited,
 * so that threads counted in readers can go on using the list they hold. Adding, removing,
 * clearing and restoring state each build a new list and hand it to publish, which swaps the
 * pointer and waits before the old list is destroyed. Note, velocity and gain changes skip this
 * and write into the live objects. Loading from a file reads the text, restores the state from it
 * and then loads the samples. Round-robin indices and the release flag are derived from the
 * published list, so they are refreshed after the swap.
 */
#include "engine/modules/sampler/mapping/MultiSample.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace Vor {

namespace {
namespace MultiSampleHelpers {
constexpr const char* kKeyPath = "mspath";
constexpr const char* kKeyName = "name";
constexpr const char* kKeyGainDb = "gainDB";

constexpr auto kRelaxed = std::memory_order_relaxed;

// The result points into the object and is valid only as long as that entry lives; a missing key
// gives null.
const picojson::value* member(const picojson::object& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}
} // namespace MultiSampleHelpers
constexpr const char* kKeyRegions = "r";
constexpr const char* kKeyRoundRobins = "roundRobins";
constexpr const char* kKeyCrossfadeVelocities = "crossfadeVelocities";
constexpr const char* kKeyCrossfadeNotes = "crossfadeNotes";

bool boolMember(const picojson::object& object, const char* key)
{
    // A missing key or a value of another type counts as false.
    const auto* value = MultiSampleHelpers::member(object, key);
    return value != nullptr && value->is<bool>() && value->get<bool>();
}

// `path` with its extension replaced by ".mvcm" and '\' read as '/'.
std::string multisampleFilePath(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    const auto slash = result.find_last_of('/');
    const auto dot = result.find_last_of('.');
    // A dot counts as the start of an extension only after the last slash: "a.b/Kick" keeps its
    // folder name and becomes "a.b/Kick.mvcm", and "a.b\Kick.wav" ends up the same.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        result.erase(dot);
    return result + MultiSample::kExtension;
}

} // namespace

MultiSample::MultiSample(VorProject* project) : project(project), regions(new RegionList()) {}

// Builds a multisample around a copy of one region. The delegated constructor has already
// installed an empty list, which publish swaps out here. The path becomes the region's sample path
// as it stands, without the extension change that setPath makes.
MultiSample::MultiSample(VorProject* project, const Region& region) : MultiSample(project)
{
    auto list = std::make_unique<RegionList>();
    auto copy = std::make_shared<Region>(region);
    copy->setReaderCount(&readers);
    list->push_back(std::move(copy));
    path = region.getSamplePath();
    publish(std::move(list));
}

MultiSample::~MultiSample()
{
    // Regions still held elsewhere (a script's, say) outlive this reader count.
    for (const auto& region : getRegions())
        if (region != nullptr)
            region->setReaderCount(nullptr);
    // clear still publishes an empty list, so the pointer must stay valid until it returns; only
    // then is that last list deleted.
    clear();
    delete regions.exchange(nullptr);
}

void MultiSample::publish(std::unique_ptr<RegionList> next)
{
    // The exchange makes the new list visible first, so readers arriving later find it. The old
    // list is owned by this local and is destroyed when the function ends, after the wait for
    // readers that may still be walking it. Calling this from a thread that is itself counted as a
    // reader could wait on itself.
    std::unique_ptr<RegionList> old(regions.exchange(next.release(), std::memory_order_seq_cst));
    waitForReaders(readers);
}

std::unique_ptr<MultiSample::RegionList> MultiSample::copyList() const
{
    // Copies the shared pointers, not the regions, so both lists refer to the same Region objects
    // and a change to one of them shows through either list.
    return std::make_unique<RegionList>(getRegions());
}

Region& MultiSample::regionAt(std::size_t index) const
{
    // The checked access throws std::out_of_range for a bad index, whereas removeRegion ignores
    // one.
    return *getRegions().at(index);
}

// Writes the path, regions, round-robin modes, crossfade flags and gain under the keys that
// setState reads back. The linear gain, the release flag and the round-robin numbering are not
// written by this method, since setState derives them again.
void MultiSample::getState(picojson::value& out)
{
    using namespace MultiSampleHelpers;
    picojson::object state;
    state[kKeyPath] = picojson::value(path);
    picojson::array list;
    for (const auto& region : getRegions()) {
        picojson::value regionState;
        region->getState(regionState);
        list.push_back(std::move(regionState));
    }
    state[kKeyRegions] = picojson::value(std::move(list));
    picojson::object modes;
    for (const auto& [group, mode] : roundRobins.modes)
        modes[group] = picojson::value(static_cast<std::int64_t>(mode));
    state[kKeyRoundRobins] = picojson::value(std::move(modes));
    state[kKeyCrossfadeVelocities] = picojson::value(crossfadeVelocities.load(kRelaxed));
    state[kKeyCrossfadeNotes] = picojson::value(crossfadeNotes.load(kRelaxed));
    state[kKeyGainDb] = picojson::value(static_cast<double>(gainDB.load(kRelaxed)));
    out = picojson::value(std::move(state));
}

// Replaces the regions with those described by a parsed state. The new list is completed off to
// the side, and one bad region drops it before anything is published. Derived values are refreshed
// at the end.
bool MultiSample::setState(const picojson::value& in)
{
    using namespace MultiSampleHelpers;
    const picojson::object* object = in.is<picojson::object>() ? &in.get<picojson::object>() : nullptr;
    const picojson::value* list = object != nullptr ? member(*object, kKeyRegions) : nullptr;
    if (list == nullptr || !list->is<picojson::array>()) {
        logSampleProblem("multisample refused: no region list");
        return false;
    }
    const auto& elements = list->get<picojson::array>();
    // Checked before the reserve and before a region is created, so an oversized list costs no
    // further allocation.
    if (elements.size() > kMaxRegions) {
        logSampleProblem("multisample refused: %zu regions", elements.size());
        return false;
    }

    // A name takes precedence over a stored path and is expanded with the folder and extension;
    // with neither, the path stays as it was.
    if (const auto* name = member(*object, kKeyName); name != nullptr && name->is<std::string>())
        path = kFolder + name->get<std::string>() + kExtension;
    else if (const auto* stored = member(*object, kKeyPath); stored != nullptr && stored->is<std::string>())
        path = stored->get<std::string>();

    auto next = std::make_unique<RegionList>();
    next->reserve(elements.size());
    for (const auto& element : elements) {
        auto region = std::make_shared<Region>(nullptr);
        if (!region->setState(element))
            return false; // the current list stays
        region->resolveExpansion(project);
        region->resolveMetaData();
        // Attached while the region is still private to this function, so no reader meets a region
        // without its count.
        region->setReaderCount(&readers);
        next->push_back(std::move(region));
    }

    roundRobins.clear();
    if (const auto* modes = member(*object, kKeyRoundRobins); modes != nullptr && modes->is<picojson::object>()) {
        // Modes that are not integers are skipped, which leaves their group without an entry.
        for (const auto& [group, mode] : modes->get<picojson::object>())
            if (mode.is<std::int64_t>())
                roundRobins.setMode(group, static_cast<std::uint32_t>(mode.get<std::int64_t>()));
    }
    // Guarantees an entry for regions outside a group, switched off unless the state gave it a
    // mode.
    if (roundRobins.modes.count(RoundRobinList::kNoGroup) == 0)
        roundRobins.setMode(RoundRobinList::kNoGroup, RoundRobinList::kModeOff);

    publish(std::move(next));

    crossfadeVelocities.store(boolMember(*object, kKeyCrossfadeVelocities), kRelaxed);
    crossfadeNotes.store(boolMember(*object, kKeyCrossfadeNotes), kRelaxed);
    const auto* decibels = member(*object, kKeyGainDb);
    if (decibels != nullptr && decibels->is<double>() && !decibels->is<std::int64_t>()
        && std::isfinite(decibels->get<double>()))
        setGainDB(static_cast<float>(decibels->get<double>()));
    else
        setGainDB(0.0f);

    // Both calls walk the published list, so they have to follow publish; earlier they would
    // examine the regions being replaced.
    updateHasReleaseRegions();
    renumberRoundRobins();
    return true;
}

void MultiSample::jonParseError(const std::string& message)
{
    logSampleProblem("multisample refused: %s", message.c_str());
}

// Tries one path and has three outcomes: true when loaded, false with `refused` untouched when no
// text was read, and false with `refused` set when text was read but rejected. The caller must
// have checked that the expansion has a file system.
bool MultiSample::readFile(VorExpansion* expansion, const std::string& tryPath, std::uint64_t owner, bool memoryMode,
                           bool& refused)
{
    const auto fileSystem = expansion->getFileSystem();
    const std::string filePath = multisampleFilePath(tryPath);
    const std::string text = fileSystem->readFile(filePath, true);
    if (text.empty())
        return false;
    // A refused text leaves the current regions and their loaded samples alone.
    if (!Vudarar::Serializable::setState(text)) {
        // Tells loadFromFile that a file was found here, so it does not go on to the second path.
        refused = true;
        return false;
    }
    // Comes after the state is restored because the state may bring its own path; the file
    // actually read wins.
    setPath(filePath);
    loadSamples(owner, memoryMode);
    return true;
}

bool MultiSample::loadFromFile(VorExpansion* expansion, const std::string& filePath, std::uint64_t owner,
                               bool memoryMode)
{
    if (expansion == nullptr || !expansion->getFileSystem())
        return false;
    bool refused = false;
    if (readFile(expansion, filePath, owner, memoryMode, refused))
        return true;
    if (refused)
        return false;
    // The second attempt looks under the multisample folder: "Piano" is tried first as
    // "Piano.mvcm" and then as the same name with the folder in front.
    if (readFile(expansion, kFolder + filePath, owner, memoryMode, refused))
        return true;
    if (!refused)
        logSampleProblem("multisample %s cannot be read", filePath.c_str());
    return false;
}

void MultiSample::clear()
{
    path.clear();
    // Must precede publish, since it releases the samples of the regions in the current list, and
    // after the swap that list is empty.
    unloadSamples();
    publish(std::make_unique<RegionList>());
    roundRobins.clear();
    modified = true;
    hasReleaseRegions.store(false, MultiSampleHelpers::kRelaxed);
    crossfadeVelocities.store(false, MultiSampleHelpers::kRelaxed);
    crossfadeNotes.store(false, MultiSampleHelpers::kRelaxed);
    samplesLoaded = false;
}

void MultiSample::setPath(const std::string& newPath)
{
    // Applying the extension rule to a path that already went through it changes nothing, so
    // readFile can pass its finished path.
    path = multisampleFilePath(newPath);
    modified = true;
}

// Asks each region to load its sample and notes whether data is still on its way. samplesLoaded
// records that loading was requested, not that it has finished.
void MultiSample::loadSamples(std::uint64_t owner, bool memoryMode)
{
    samplesPending = 0;
    for (const auto& region : getRegions()) {
        region->loadSample(project, owner, memoryMode);
        const auto loaded = region->getLoadedData();
        // A flag rather than a count: three samples that are not ready still give 1.
        if (loaded.sampleData && !loaded.sampleData->isReady())
            samplesPending = 1;
    }
    samplesLoaded = true;
}

void MultiSample::unloadSamples()
{
    // The flag makes repeated calls harmless and skips the walk when loadSamples has not run since
    // the last unload.
    if (!samplesLoaded)
        return;
    samplesLoaded = false;
    for (const auto& region : getRegions())
        region->releasePreloadedData();
}

// Adds a copy, so the caller's region stays independent. The copy gets its reader count and its
// load request before it is published.
void MultiSample::addRegion(const Region& region, std::uint64_t owner, bool memoryMode)
{
    auto next = copyList();
    auto copy = std::make_shared<Region>(region);
    copy->setReaderCount(&readers);
    copy->loadSample(project, owner, memoryMode);
    // Both facts are read now because the pointer is moved into the list below and is empty
    // afterwards.
    const bool released = copy->trigger.load(MultiSampleHelpers::kRelaxed) == Region::kTriggerRelease;
    const bool grouped = copy->hasRoundRobinGroup();
    next->push_back(std::move(copy));
    publish(std::move(next));
    modified = true;
    // Adding a region can only turn this flag on, so no rescan is needed; removeRegion needs one
    // because the last release region may have gone.
    if (released)
        hasReleaseRegions.store(true, MultiSampleHelpers::kRelaxed);
    if (grouped)
        renumberRoundRobins();
}

void MultiSample::removeRegion(std::size_t index)
{
    if (index >= getRegions().size())
        return;
    auto next = copyList();
    // Erases from the copy, so readers of the current list see no elements shift. The removed
    // region stays alive at least until publish drops the old list.
    next->erase(next->begin() + static_cast<std::ptrdiff_t>(index));
    publish(std::move(next));
    modified = true;
    updateHasReleaseRegions();
    renumberRoundRobins();
}

void MultiSample::setNoteRange(std::size_t index, const MIDINote& low, const MIDINote& high)
{
    // Edits the live region without publishing a new list. The bounds are set one after the other,
    // so a concurrent reader may meet the new low note with the old high one.
    Region& region = regionAt(index);
    region.setLowNote(low.get());
    region.setHighNote(high.get());
}

void MultiSample::setVelocityRange(std::size_t index, const MIDIVelocity& low, const MIDIVelocity& high)
{
    Region& region = regionAt(index);
    region.setLowVelocity(low.get());
    region.setHighVelocity(high.get());
}

void MultiSample::setLowNote(std::size_t index, const MIDINote& note) { regionAt(index).setLowNote(note.get()); }
void MultiSample::setHighNote(std::size_t index, const MIDINote& note) { regionAt(index).setHighNote(note.get()); }

void MultiSample::setLowVelocity(std::size_t index, const MIDIVelocity& velocity)
{
    regionAt(index).setLowVelocity(velocity.get());
}

void MultiSample::setHighVelocity(std::size_t index, const MIDIVelocity& velocity)
{
    regionAt(index).setHighVelocity(velocity.get());
}

void MultiSample::setGainDB(float decibels)
{
    gainDB.store(decibels, MultiSampleHelpers::kRelaxed);
    // Keeps the linear factor beside the decibel value so that users of the gain need no
    // exponential; 0 dB gives exactly 1.
    gain.store(std::exp(decibels * Region::kGainPerDb), MultiSampleHelpers::kRelaxed);
}

// Gives the regions of each group consecutive indices from 0 in list order. Groups A, B, A receive
// 0, 0, 1; after the first region is removed, B and A both have 0. Regions without a group keep
// the index they had.
void MultiSample::renumberRoundRobins()
{
    std::map<std::string, std::uint32_t> seen;
    for (const auto& region : getRegions()) {
        if (region->hasRoundRobinGroup())
            region->roundRobinIndex.store(seen[region->roundRobinGroup]++, MultiSampleHelpers::kRelaxed);
    }
}

bool MultiSample::updateHasReleaseRegions()
{
    const auto& list = getRegions();
    const bool any = std::any_of(list.begin(), list.end(), [](const std::shared_ptr<Region>& region) {
        return region->trigger.load(MultiSampleHelpers::kRelaxed) == Region::kTriggerRelease;
    });
    // An empty list stores false, as any_of finds nothing.
    hasReleaseRegions.store(any, MultiSampleHelpers::kRelaxed);
    return any;
}

// The sum is in bits, not bytes: 44100 stereo frames of 24 bits add 2116800. Each region counts on
// its own, so two regions with the same sample count it twice, and regions without metadata add
// nothing.
std::uint64_t MultiSample::getSampleDataSize() const
{
    std::uint64_t bits = 0;
    for (const auto& region : getRegions()) {
        if (const SampleMetaData* record = region->getMetaData()) {
            // A negative frame count is taken as 0; converted directly to unsigned it would become
            // an enormous number.
            const auto frames = static_cast<std::uint64_t>(std::max<std::int32_t>(record->numFrames, 0));
            bits += static_cast<std::uint64_t>(record->bitsPerSample) * record->numChannels * frames;
        }
    }
    return bits;
}

} // namespace Vor
