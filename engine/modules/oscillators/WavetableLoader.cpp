/*
 * Turns a wavetable path into a published list of band-limited definitions. setWavetable splits on
 * the extension: content paths go through resolveContentPath and loadFromMetaData, other paths are
 * read as files of the user expansion. Both branches first try the registry under registryKey, and
 * fresh loads from both meet in setWavetableData, which builds, registers and publishes. The shape
 * is asked from the settings source anew at each check and build, so registered lists are compared
 * with the current settings. The system wavetable names, kept sorted, translate between a name and
 * a selection value in 0..1.
 */
#include "engine/modules/oscillators/WavetableLoader.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/VorPlugin.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "framework/platform/DebugAssert.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/threading/Executionner.h"

#include <algorithm>
#include <cmath>

namespace Vor::Osc {

namespace {

constexpr const char* kUiThreadRule = "wavetables load on the UI thread";

std::string withForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The part of the file name from its last '.', or empty.
std::string extensionOf(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "dir.v1/tone" has its dot at 3 and its
    // slash at 6, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::uint64_t shifted(std::uint64_t base, std::int64_t index, std::int64_t maxIndex)
{
    // The clamp keeps the shift count valid whatever index comes in: base 16 gives 128 for index
    // 3, 16 for -1 and, with a highest index of 7, 2048 for 9.
    return base << static_cast<unsigned>(std::clamp<std::int64_t>(index, 0, maxIndex));
}

} // namespace

std::uint64_t WavetableLoadSettings::numTables() const
{
    return shifted(kBaseNumWavetables, numWavetablesIdx, kMaxNumWavetablesIdx);
}

std::uint64_t WavetableLoadSettings::tableLength() const
{
    return shifted(kBaseWavetableLength, wavetableLengthIdx, kMaxWavetableLengthIdx);
}

std::uint32_t WavetableLoadSettings::tablesPerOctave() const
{
    const auto last = static_cast<std::int64_t>(kTablesPerOctave.size()) - 1;
    return kTablesPerOctave[static_cast<std::size_t>(std::clamp<std::int64_t>(tablesPerOctaveIdx, 0, last))];
}

WavetableLoader::WavetableLoader(VorPlugin& owner, SettingsSource settingsSource, Publish publishList)
    : module(owner), settings(std::move(settingsSource)), publish(std::move(publishList))
{
}

std::string WavetableLoader::registryKey(const VorExpansion* expansion, const std::string& path)
{
    const std::string id = expansion != nullptr ? expansion->getExpansionId() : std::string();
    // Slashes are unified so that both spellings of a path share one key: id ABCD with
    // "wavetables\a.mvcs" gives "<ABCD>/wavetables/a.mvcs". A null expansion leaves the brackets
    // empty.
    return std::string(1, kExpansionPrefixStart) + id + ">/" + withForwardSlashes(path);
}

void WavetableLoader::setWavetable(const std::string& path)
{
    FELU_DEBUG_ASSERT(Vudarar::isUiThread(), kUiThreadRule);
    if (path == currentPath)
        return;
    // Recorded before the load, so getCurrentPath names the requested path even when nothing could
    // be loaded, and the check above skips a repeat of it.
    currentPath = path;
    if (path.empty())
        return;
    WavetableDataRegistry* registry = Vudarar::Executionner<WavetableDataRegistry>::getInstance();

    if (extensionOf(path) == kContentExtension) {
        const auto location = resolveContentPath(path);
        if (!location)
            return;
        const std::string key = registryKey(location->expansion, location->path);
        // A live list of another shape falls through to a fresh load; setWavetableData then
        // publishes the new list, although the registry keeps the old one while it is alive.
        if (auto list = registry->findLive(key); list && fitsShape(*list)) {
            publish(list);
            return;
        }
        SampleFile binding(location->expansion, location->path);
        loadFromMetaData(binding.getMetaData(), key);
        return;
    }

    VorProject* project = module.getProject();
    VorExpansion* user = project != nullptr ? project->getUserExpansion() : nullptr;
    const std::string key = registryKey(user, path);
    if (auto list = registry->findLive(key); list && fitsShape(*list)) {
        publish(list);
        return;
    }
    auto sample = InMemorySampleDataRegistry::instance().getForPath(user, path);
    if (!sample || sample->getMetaData() == nullptr)
        return;
    // Unlike the content branch, which returns silently, a user file of the wrong shape raises an
    // alert.
    if (!isWavetableCompatible(*sample->getMetaData())) {
        Vudarar::displayAlertCString(kAlertTitle, kNotAWavetableMessage);
        return;
    }
    setWavetableData(sample, key);
}

std::optional<WavetableLoader::ContentLocation> WavetableLoader::resolveContentPath(const std::string& path) const
{
    VorProject* project = module.getProject();
    if (project == nullptr)
        return std::nullopt;
    ContentLocation location;
    location.path = withForwardSlashes(path);
    if (!location.path.empty() && location.path.front() == kExpansionPrefixStart) {
        // Shorter text cannot hold "<ABCD>/". In a longer one the id is taken from positions 1 to
        // 4 and 7 characters are removed, so "<ABCD>/a.mvcs" becomes "a.mvcs".
        if (location.path.size() < kExpansionPrefixLength)
            return std::nullopt;
        location.expansion = project->findExpansionById(location.path.substr(1, kExpansionIdLength));
        location.path.erase(0, kExpansionPrefixLength);
    } else {
        location.expansion = project->getExpansion(0);
    }
    if (location.expansion == nullptr)
        return std::nullopt;
    const auto fileSystem = location.expansion->getFileSystem();
    // A file absent from the chosen expansion is expected in the current preset's expansion
    // instead. That second place is not checked here, so a returned location does not promise that
    // the file exists.
    if (!fileSystem || !fileSystem->fileExists(location.path)) {
        IVorInstrument* instrument = module.getOwnerInstrument();
        VorExpansion* current = instrument != nullptr ? instrument->getCurrentPresetExpansion() : nullptr;
        if (current != nullptr)
            location.expansion = current;
    }
    return location;
}

SampleMetaData* WavetableLoader::findSampleMetaData(const std::string& path) const
{
    const auto location = resolveContentPath(path);
    if (!location)
        return nullptr;
    SampleFile binding(location->expansion, location->path);
    return binding.getMetaData();
}

void WavetableLoader::loadFromMetaData(SampleMetaData* metaData, const std::string& key)
{
    if (metaData == nullptr || !isWavetableCompatible(*metaData))
        return;
    VorProject* project = module.getProject();
    if (project == nullptr)
        return;
    VorExpansion* expansion = metaData->getExpansion(*project);
    if (expansion == nullptr)
        expansion = project->getExpansion(0);
    if (expansion == nullptr)
        return;
    auto sample = InMemorySampleDataRegistry::instance().getOrCreate(metaData, expansion->getFileSystem(), false, 0);
    if (!sample || !sample->isReady())
        return;
    sample->setPlanar(true);
    setWavetableData(sample, key);
}

void WavetableLoader::setWavetableData(const std::shared_ptr<InMemorySampleData>& sample, const std::string& key)
{
    if (!sample || sample->getMetaData() == nullptr)
        return;
    // Built first: a sample that gives no list leaves the metadata, the registry and the playing
    // list as they were.
    WavetableListPtr list = buildWavetableList(*sample);
    if (!list)
        return;
    // The registry owns the record; the sample only holds a read-only view of it.
    auto* metaData = const_cast<SampleMetaData*>(sample->getMetaData());
    metaData->setRootKey(kWavetableRootKey);
    metaData->modified = true;
    Vudarar::Executionner<WavetableDataRegistry>::getInstance()->addReplacingExpired(key, list);
    publish(list);
}

WavetableListPtr WavetableLoader::buildWavetableList(const InMemorySampleData& sample) const
{
    const WavetableLoadSettings shape = settings();
    const std::uint64_t count = shape.numTables();
    const std::uint64_t length = shape.tableLength();
    const float* frames = sample.getChannelData(0);
    // With the default settings, 128 tables of 2048 samples need 262144 frames. Longer samples
    // pass here and their tail is ignored, while isWavetableCompatible asks for the exact count.
    if (frames == nullptr || sample.getNumChannels() != 1 || sample.getNumFrames() < count * length)
        return nullptr;
    auto list = std::make_shared<WavetableList>();
    list->reserve(static_cast<std::size_t>(count));
    for (std::uint64_t j = 0; j < count; ++j) {
        auto definition = std::make_unique<Vudarar::Dsp::WavetableDefinition>(length, kHarmonicCount, kUserValue);
        definition->setBandLimited(true, false);
        definition->setTableOptions(shape.tablesPerOctave(), shape.fixedTableSize, shape.removeRipples, true);
        // Table j starts at frame j x length: with a length of 2048, table 3 starts at frame 6144.
        definition->setWaveform(frames + j * length, static_cast<std::uint32_t>(length));
        definition->buildTables();
        list->push_back(std::move(definition));
    }
    return list;
}

bool WavetableLoader::fitsShape(const WavetableList& list) const
{
    const WavetableLoadSettings shape = settings();
    // Looking at the first definition is enough for the length, since buildWavetableList gives all
    // definitions of a list the same one.
    return list.size() == shape.numTables() && !list.empty() && list.front()->tableLength == shape.tableLength();
}

bool WavetableLoader::isWavetableCompatible(const SampleMetaData& metaData) const
{
    const WavetableLoadSettings shape = settings();
    return metaData.numChannels == 1
        && static_cast<std::int64_t>(metaData.numFrames) == static_cast<std::int64_t>(shape.numTables() * shape.tableLength());
}

void WavetableLoader::reloadSystemWavetables()
{
    // Cleared before the early return, so a module without a main expansion offers no names rather
    // than old ones.
    systemWavetables.clear();
    VorProject* project = module.getProject();
    VorExpansion* main = project != nullptr ? project->getExpansion(0) : nullptr;
    const auto fileSystem = main != nullptr ? main->getFileSystem() : nullptr;
    if (!fileSystem)
        return;
    fileSystem->enumerate(
        [this](const std::string& name) {
            if (endsWith(name, kContentExtension))
                systemWavetables.push_back(name);
        },
        kSystemFolder, -1);
    // The order gives a selection value its meaning, because the value is a position in this list.
    std::sort(systemWavetables.begin(), systemWavetables.end());
}

float WavetableLoader::getSystemWavetableValue(const std::string& name) const
{
    const auto found = std::find(systemWavetables.begin(), systemWavetables.end(), name);
    if (found == systemWavetables.end())
        return -1.0f;
    if (systemWavetables.size() == 1)
        return 0.0f;
    // The position is spread over 0..1: the third of five names gives 2 / 4 = 0.5. A single name
    // is answered above, where this division would be 0 / 0.
    return static_cast<float>(found - systemWavetables.begin()) / static_cast<float>(systemWavetables.size() - 1);
}

std::string WavetableLoader::getSystemWavetableName(float value) const
{
    if (systemWavetables.empty())
        return kNoSystemWavetableName;
    const float last = static_cast<float>(systemWavetables.size() - 1);
    // Undoes getSystemWavetableValue by rounding to the nearest position: with five names 0.5
    // gives 2, and 0.6 gives 2.4, hence also 2.
    const float nearest = std::nearbyint(value * last);
    // Scripts and modulation may pass values outside 0..1: hold the index to the names.
    const float index = std::isnan(nearest) ? 0.0f : std::clamp(nearest, 0.0f, last);
    return systemWavetables[static_cast<std::size_t>(index)];
}

} // namespace Vor::Osc
