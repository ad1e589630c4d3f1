/*
 * Plays mapped multisamples as an oscillator module, with a pool of sampler voices that work
 * either from memory or by streaming. A replacement multisample and its region selector are built
 * in full, swapped in through atomic pointers, and the old pair is deleted once no reader is left.
 * Released samples come back through queues that the idle call empties; the same call applies a
 * pending sample selection and reports load progress. Audition notes travel through the owning
 * layer's MIDI route, which is closed when the module stops or is destroyed.
 */
#include "engine/modules/sampler/SamplerEngine.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/IVorLayer.h"
#include "engine/model/VorTempoSync.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/files/RawSampleProvider.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/files/SampleLoaderThread.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/voice/SamplerEngineVoice.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "framework/events/HostQueues.h"
#include "framework/events/LocalEvents.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/state/JsonHelpers.h"
#include "framework/threading/Executionner.h"
#include "framework/threading/ReaderCount.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

namespace Sampler {
namespace {

constexpr float kHalf = 0.5f;
namespace SamplerEngineHelpers {
constexpr float kMilli = 0.001f;
} // namespace SamplerEngineHelpers
constexpr float kThousand = 1000.0f;
constexpr std::int32_t kFormantSteps = 48;
constexpr std::int32_t kFormantCentre = 24;
constexpr const char* kMultisamplesFolder = "multisamples/";

std::string formatWhole(std::int32_t value) { return fmt::format("{}", static_cast<float>(value)); }

} // namespace

// ---- Module

Engine::Engine(IVorInstrument* instrument, const std::string& uid)
    : VorOsc(instrument, uid), samplerSettings(std::make_unique<SamplerExtraSettings>())
{
    // The base settings receive a plain pointer to an object this engine owns, so the destructor
    // clears it again.
    oscSettings->extraSettings = samplerSettings.get();
    samplerSettings->onChanged = [this] { rebuildSampleSelectList(); };
    resizeParameters(kNumParameters);
    multiSample.store(new Vor::MultiSample(getProject()), std::memory_order_seq_cst);
    selector.store(new RegionSelector(), std::memory_order_seq_cst);
    rebuildSampleSelectList();
    configureSamplerVoices();
}

Engine::~Engine()
{
    idleCall.cancel();
    cancelAudition();
    drainReleaseQueues();
    Vor::SampleLoaderThread::instance().cancelJobs(loaderOwner());
    destroyPool();
    // Drained a second time to free whatever was released while the pool was being taken down.
    drainReleaseQueues();
    if (streamingUnderruns != 0)
        Vor::logSampleProblem("Sampler %s: streaming underruns: %llu", getInstanceName().c_str(),
                              static_cast<unsigned long long>(streamingUnderruns));
    Vor::MultiSample* old = multiSample.exchange(nullptr, std::memory_order_seq_cst);
    RegionSelector* oldSelector = selector.exchange(nullptr, std::memory_order_seq_cst);
    // Both pointers are null before this wait: a reader arriving later gets null, and one already
    // inside finishes with the old objects before they are deleted.
    waitForReaders(multiSampleReaders);
    delete old;
    delete oldSelector;
    oscSettings->extraSettings = nullptr;
}

// Maps 0 to 1 onto -24 to 24 whole steps: 0.5 gives 24 - 24 = 0, and 0.75 gives 36 - 24 = 12.
std::int32_t Engine::formantShiftOf(float value)
{
    return static_cast<std::int32_t>(std::nearbyint(value * static_cast<float>(kFormantSteps))) - kFormantCentre;
}

// Spreads 0 to 1 over -range to range in whole octaves. With a range of 2, 0.75 becomes 3 - 2 = 1
// and 0.5 becomes 0.
std::int32_t Engine::octaveStepsOf(float value, std::int64_t range)
{
    const auto r = static_cast<float>(range);
    return static_cast<std::int32_t>(std::nearbyint(2.0f * r * value) - r);
}

std::string Engine::formatSampleStart(float value, float rangeMs)
{
    const float seconds = value * rangeMs * SamplerEngineHelpers::kMilli;
    if (seconds < kFineMillisecondsLimit)
        return fmt::format("{:.1f} ms", seconds * kThousand);
    if (seconds < 1.0f)
        return fmt::format("{:.0f} ms", seconds * kThousand);
    return fmt::format("{:.2f} s", seconds);
}

// Picks the nearest of count evenly spaced entries. With 5 entries, 0.6 gives 0.6 * 4 + 0.5 = 2.9,
// cut to index 2; a count of 0 also returns 0, so callers check for an empty list before indexing.
std::size_t Engine::sampleSelectIndex(float value, std::size_t count)
{
    if (count == 0)
        return 0;
    const double position = std::trunc(static_cast<double>(value) * static_cast<double>(count - 1) + kHalf);
    // Written as a negated test so that NaN ends here too, along with negative positions, before
    // the cast to an unsigned type.
    if (!(position > 0.0))
        return 0;
    return std::min(static_cast<std::size_t>(position), count - 1);
}

void Engine::start()
{
    const std::uint32_t period = getControlPeriod();
    scratchBuffers.setBlockSize(static_cast<int>(period == 0 ? kDefaultScratchLength : period));
    VorOsc::start();
    // Cancelled before scheduling again, so a repeated start() does not leave two idle calls
    // running.
    idleCall.cancel();
    if (Vudarar::MainTimer* timer = getHostMainTimer())
        idleCall = timer->scheduleCall(this, &Engine::idleTick, kIdleIntervalMs, "SamplerIdle");
    if (events != nullptr)
        subscribe(events->presetLoadStarting, [this] { cancelAudition(); });
    // A multisample installed earlier gets its samples loaded here, as stop() unloads them without
    // removing the multisample itself.
    if (Vor::MultiSample* current = getMultiSample())
        current->loadSamples(loaderOwner(), !samplerSettings->streaming);
}

void Engine::stop()
{
    // The layer may be going away: nothing queued for it may reach it later.
    cancelAudition();
    idleCall.cancel();
    if (Vor::MultiSample* current = getMultiSample())
        current->unloadSamples();
    VorOsc::stop();
}

void Engine::resume()
{
    VorOsc::resume();
    // A reader, as a note start is: a reset in a block runs this beside a multisample the UI
    // thread installs, which frees the selector it replaces once no reader holds it.
    ReaderScope reader(multiSampleReaders);
    if (RegionSelector* chooser = selector.load(std::memory_order_seq_cst))
        chooser->restartRoundRobins();
}

const VorParameterTable& Engine::getParameterTable()
{
    using Table = VorParameterTable;
    // Rows stand in parameter order, starting right after the base's own parameters, so the unused
    // ones keep the later rows at their indices.
    static constexpr VorParameterRow kOwnRows[] = {
        row("Reverse").shownAs(&Engine::reverseText),
        row("Unused"),
        row("Unused"),
        row("Unused"),
        row("Unused"),
        row("Formant Shift").byDefault(kCentre).range(-kFormantRange, kFormantRange).shownAs(&Engine::formantText),
        row("Sample Start")
            .rangedBy(&Table::memberRange<Engine, &Engine::sampleStartRange>)
            .shownBy(&Table::member<Engine, &Engine::sampleStartText>),
        row("Sample Select").shownBy(&Table::member<Engine, &Engine::sampleSelectText>),
        row("Midi Octave Shift")
            .byDefault(kCentre)
            .rangedBy(&Table::memberRange<Engine, &Engine::octaveShiftRange>)
            .shownBy(&Table::member<Engine, &Engine::octaveShiftText>),
    };
    static_assert(std::size(kOwnRows) == kNumParameters - kReverseParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kNumOscParameters, kOwnRows);
    return kTable;
}

bool Engine::isParameterBipolar(int index)
{
    if (index == kFormantShiftParameter)
        return true;
    return index < kReverseParameter && VorOsc::isParameterBipolar(index);
}

std::pair<float, float> Engine::sampleStartRange(int index) { return { 0.0f, samplerSettings->sampleStartRangeMs }; }

std::pair<float, float> Engine::octaveShiftRange(int index)
{
    const auto range = static_cast<float>(samplerSettings->midiOctaveShiftRange);
    return { -range, range };
}

std::string Engine::reverseText(float value) { return value > kOnThreshold ? "ON" : "OFF"; }

std::string Engine::formantText(float value) { return formatWhole(formantShiftOf(value)); }

std::string Engine::sampleStartText(int index, float value)
{
    return formatSampleStart(value, samplerSettings->sampleStartRangeMs);
}

std::string Engine::sampleSelectText(int index, float value)
{
    if (!samplerSettings->sampleParameterSelection)
        return std::string();
    // Uses the folder's list first and the first expansion's whole list when that is empty, the
    // same order as applySampleSelect(), so the text names the entry that would be loaded.
    std::vector<std::string> names = sampleSelectList;
    if (names.empty() && getProject() != nullptr && getProject()->getNumExpansions() > 0) {
        auto& list = getProject()->getExpansion(0)->getMultiSamplesDataSource();
        for (int i = 0; i < list.getNumItems(); ++i)
            names.push_back(list.getItemText(static_cast<std::size_t>(i)));
    }
    if (names.empty())
        return std::string();
    return VorTempoSync::displayNameFromPath(names[sampleSelectIndex(value, names.size())]);
}

std::string Engine::octaveShiftText(int index, float value)
{
    return formatWhole(octaveStepsOf(value, samplerSettings->midiOctaveShiftRange));
}

void Engine::setParameter(int index, float value)
{
    VorOsc::setParameter(index, value);
    if (index != kSampleSelectParameter || !samplerSettings->sampleParameterSelection)
        return;
    IVorInstrument* instrument = getOwnerInstrument();
    // During a state load the selection is applied at once. Otherwise it is only flagged, because
    // applying it reads a file and waits for readers; the next onHostEvent() does that work, and
    // several changes before then end in one load with the latest value.
    if ((instrument != nullptr && instrument->isLoadingState()) || isLoadingState()) {
        applySampleSelect();
        return;
    }
    ReaderScope writer(sampleSelectReaders);
    sampleSelectPending.exchange(1, std::memory_order_seq_cst);
}

std::unique_ptr<Vudarar::IVoiceManager> Engine::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* Engine::getPluginInfo() { return builtInRecord<Engine>(); }

void Engine::onHostEvent()
{
    drainReleaseQueues();
    if ((sampleSelectPending.load(std::memory_order_seq_cst) & 1) != 0) {
        // The flag is taken before the selection is applied, so a change that arrives during the
        // load sets it again and is handled by the next call.
        const std::uint8_t pending = sampleSelectPending.exchange(0, std::memory_order_seq_cst);
        waitForReaders(sampleSelectReaders);
        if ((pending & 1) != 0)
            applySampleSelect();
    }
    reportLoadProgress();
}

void Engine::processControlRate()
{
    collectRetired();
    VorOsc::processControlRate();
}

bool Engine::idleTick(void*&)
{
    onHostEvent();
    return true;
}

void Engine::drainReleaseQueues()
{
    // Each popped reference is dropped on the calling thread, so if it was the last one, the
    // sample's memory is freed here and not where it was released.
    std::shared_ptr<Vor::InMemorySampleData> sample;
    while (releaseQueue.pop(sample))
        sample.reset();
    Vor::SamplePreloader::Ptr head;
    while (headReleaseQueue.pop(head))
        head = Vor::SamplePreloader::Ptr();
}

// ---- Program state

void Engine::getProgramState(picojson::value& object, bool forState)
{
    VorOsc::getProgramState(object, forState);
    if (!object.is<picojson::object>())
        return;
    picojson::object& members = object.get<picojson::object>();
    Vor::MultiSample* current = getMultiSample();
    members[kMultisampleKey] = picojson::value(current != nullptr ? current->getPath() : std::string());
    members[kAutomapScriptKey] = picojson::value(automapScript);
    members[kAutomappingTypeKey] = picojson::value(automappingType);
    if (current != nullptr) {
        // The full mapping is written only when the path alone would not bring it back: it came
        // from a stored state, or the multisample or one of its regions was changed. An unmodified
        // file is saved by path.
        bool modified = multisampleFromState || current->modified;
        ReaderScope reader(current->readers);
        for (const auto& region : current->getRegions())
            modified = modified || (region != nullptr && region->modified);
        if (modified) {
            picojson::value state;
            current->getState(state);
            members[kMultisampleStateKey] = state;
        }
    }
    members[kPlayAtBaseKeyKey] = picojson::value(isPlayAtBaseKey());
    members[kSingleKeyOverrideKey] = picojson::value(static_cast<std::int64_t>(getSingleKeyOverride()));
}

bool Engine::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    const bool result = VorOsc::setProgramStateFromJson(value, fromState);
    // Follows the base's restore, so the new pool is built from the streaming flag and voice count
    // as they stand after it.
    configureSamplerVoices();
    if (!value.is<picojson::object>())
        return result;
    const picojson::object& members = value.get<picojson::object>();
    const auto stored = members.find(kMultisampleStateKey);
    // A stored mapping wins over a path. The path is used only without one, and not while the
    // Sample Select parameter is in charge of the choice.
    if (stored != members.end() && stored->second.is<picojson::object>()) {
        auto restored = std::make_unique<Vor::MultiSample>(getProject());
        restored->setState(stored->second);
        restored->loadSamples(loaderOwner(), !samplerSettings->streaming);
        installMultisample(std::move(restored));
        multisampleFromState = true;
    } else if (const auto name = members.find(kMultisampleKey);
               name != members.end() && name->second.is<std::string>() && !samplerSettings->sampleParameterSelection) {
        std::string text = name->second.get<std::string>();
        if (!text.empty()) {
            VorExpansion* expansion = getProject() != nullptr ? getProject()->getExpansionFromPath(text) : nullptr;
            loadMultisample(expansion, text);
        }
    }
    // Set before the read, so a program without this key gets the default and not the previous
    // program's script. The members below fall back in the same way, to 0, false and -1.
    automapScript = kDefaultAutomapScript;
    Vudarar::readStringIfPresent(automapScript, value, kAutomapScriptKey);
    const auto type = members.find(kAutomappingTypeKey);
    automappingType = type != members.end() && type->second.is<std::int64_t>() ? type->second.get<std::int64_t>() : 0;
    bool baseKey = false;
    Vudarar::readBoolIfPresent(baseKey, value, kPlayAtBaseKeyKey);
    setPlayAtBaseKey(baseKey);
    const auto single = members.find(kSingleKeyOverrideKey);
    setSingleKeyOverride(single != members.end() && single->second.is<std::int64_t>()
                             ? static_cast<std::int32_t>(single->second.get<std::int64_t>())
                             : -1);
    return result;
}

// ---- Multisamples

bool Engine::loadMultisample(VorExpansion* expansion, const std::string& name)
{
    VorProject* project = getProject();
    IVorInstrument* instrument = getOwnerInstrument();
    // A load skipped for a template preset counts as success, and the current multisample stays in
    // place.
    if (project != nullptr && project->ignoreSampleLoadsWhenLoadingTemplatePreset && instrument != nullptr
        && instrument->isLoadingState())
        return true;
    if (expansion == nullptr) {
        Vor::logSampleProblem("Sampler %s: no expansion for the multisample \"%s\"", getInstanceName().c_str(),
                              name.c_str());
        return false;
    }
    // The new file is read first; the current multisample's loads are cancelled only once
    // there is something to install instead. The read also looks in the multisamples folder
    // and logs its own one line when it fails.
    auto loaded = std::make_unique<Vor::MultiSample>(project);
    const bool memoryMode = !samplerSettings->streaming;
    if (!loaded->loadFromFile(expansion, name, loaderOwner(), memoryMode))
        return false;
    cancelSampleLoads();
    installMultisample(std::move(loaded));
    // The mapping now matches a file, so getProgramState() can go back to storing just the path
    // until something is modified.
    multisampleFromState = false;
    Vor::MultiSample* current = getMultiSample();
    // Progress is announced only while samples are still pending; onHostEvent() then reports the
    // steps through reportLoadProgress().
    if (current != nullptr && current->samplesPending != 0) {
        if (Vudarar::LocalEvents* events = getOwner())
            events->progressStarted(getInstanceName(), std::filesystem::path(current->getPath()).stem().string());
    }
    return true;
}

void Engine::installMultisample(std::unique_ptr<Vor::MultiSample> next)
{
    // Ends a held audition note before the regions it plays from are replaced.
    endAudition();
    auto nextSelector = std::make_unique<RegionSelector>();
    // Built from the new multisample before either pointer changes, so the old pair stays in use
    // while this work is done.
    nextSelector->rebuild(*next);
    Vor::MultiSample* old = multiSample.exchange(next.release(), std::memory_order_seq_cst);
    RegionSelector* oldSelector = selector.exchange(nextSelector.release(), std::memory_order_seq_cst);
    // A note start may still be using the old pointers it loaded, so the deletes have to stay
    // behind this wait.
    waitForReaders(multiSampleReaders);
    delete old;
    delete oldSelector;
}

void Engine::cancelSampleLoads()
{
    Vor::SampleLoaderThread::instance().cancelJobs(loaderOwner());
    // Zero makes reportLoadProgress() return early, so no progress follows the end reported below.
    if (Vor::MultiSample* current = getMultiSample())
        current->samplesPending = 0;
    if (Vudarar::LocalEvents* events = getOwner())
        events->progressEnded(getInstanceName());
}

void Engine::reportLoadProgress()
{
    Vor::MultiSample* current = getMultiSample();
    if (current == nullptr || current->samplesPending == 0)
        return;
    std::size_t loaded = 0;
    std::size_t count = 0;
    {
        ReaderScope reader(current->readers);
        const auto& regions = current->getRegions();
        count = regions.size();
        for (const auto& region : regions) {
            // One copy is taken per region, so the null test and the ready test look at the same
            // sample even if the region's data is replaced meanwhile.
            const Vor::Region::LoadedData data = region != nullptr ? region->getLoadedData() : Vor::Region::LoadedData {};
            if (data.sampleData != nullptr && data.sampleData->isReady())
                ++loaded;
        }
    }
    // Without regions there is no share to report, and the division below would be by zero.
    if (count == 0)
        return;
    // Stays set while anything is missing: 3 of 4 regions report 0.75 and keep it at 1. With 4 of
    // 4 it drops to 0 and 1.0 is sent once, as later calls return early.
    current->samplesPending = loaded < count ? 1 : 0;
    if (Vudarar::LocalEvents* events = getOwner())
        events->progressChanged(getInstanceName(), static_cast<float>(loaded) / static_cast<float>(count));
}

std::string Engine::getSampleSelectPath() const
{
    const std::string& folder = samplerSettings->sampleParameterFolder;
    // A folder "Keys" gives "multisamples/Keys/", and an empty one gives "multisamples/".
    return folder.empty() ? std::string(kMultisamplesFolder) : kMultisamplesFolder + folder + "/";
}

void Engine::rebuildSampleSelectList()
{
    // Cleared first, so without a folder, project or expansion the list stays empty, which makes
    // its users fall back to the expansion's full list.
    sampleSelectList.clear();
    const std::string& folder = samplerSettings->sampleParameterFolder;
    VorProject* project = getProject();
    if (folder.empty() || project == nullptr || project->getNumExpansions() == 0)
        return;
    auto& list = project->getExpansion(0)->getMultiSamplesDataSource();
    for (int i = 0; i < list.getNumItems(); ++i) {
        const std::string& name = list.getItemText(static_cast<std::size_t>(i));
        if (name.compare(0, folder.size(), folder) == 0)
            sampleSelectList.push_back(name);
    }
}

void Engine::applySampleSelect()
{
    const float value = getParameter(kSampleSelectParameter);
    VorProject* project = getProject();
    VorExpansion* expansion = project != nullptr && project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    std::string name;
    if (!sampleSelectList.empty()) {
        name = sampleSelectList[sampleSelectIndex(value, sampleSelectList.size())];
    } else if (expansion != nullptr) {
        auto& list = expansion->getMultiSamplesDataSource();
        // A negative item count is raised to 0 before the cast, which would otherwise make it a
        // huge size.
        const auto count = static_cast<std::size_t>(std::max(list.getNumItems(), 0));
        if (count > 0)
            name = list.getItemText(sampleSelectIndex(value, count));
    }
    // The expansion may be null at this point; loadMultisample() checks for that itself.
    loadMultisample(expansion, name);
}

std::string Engine::getSampleDataName()
{
    Vor::MultiSample* current = getMultiSample();
    if (current == nullptr)
        return std::string();
    ReaderScope reader(current->readers);
    const auto& regions = current->getRegions();
    if (regions.empty() || regions.front() == nullptr)
        return std::string();
    const std::string& path = regions.front()->getSamplePath();
    // Only the last extension is cut: "Piano.C3.wav" becomes "Piano.C3", and a path without a dot
    // is returned whole.
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// ---- Waveform display

namespace {

// Shows the first region's sample of its module's current multisample, read again at each refresh.
class FirstRegionProvider final : public Vor::RawSampleProvider {
public:
    explicit FirstRegionProvider(Engine* owner) : sampler(owner) {}

    // Looks the multisample up at each call and keeps no pointer to it, since installMultisample()
    // may have replaced it. When the multisample, region, expansion or metadata is missing,
    // nothing is loaded and the provider keeps what it had.
    void refresh() override
    {
        Vor::MultiSample* current = sampler->getMultiSample();
        if (current == nullptr || current->getRegions().empty())
            return;
        const Vor::Region& first = *current->getRegions().front();
        VorExpansion* expansion = first.getExpansion();
        Vor::SampleMetaData* record = first.getMetaData();
        if (expansion == nullptr || record == nullptr)
            return;
        // Held in a local so that it lasts for the whole load, which receives only the raw
        // pointer.
        const auto fileSystem = expansion->getFileSystem();
        loadFromMetaData(fileSystem.get(), record);
    }

private:
    // Not owned, so the provider must not be refreshed after its engine is gone.
    Engine* sampler;
};

} // namespace

std::unique_ptr<Vudarar::SampleProvider> Engine::getWaveformProvider(int, std::size_t, float)
{
    return std::make_unique<FirstRegionProvider>(this);
}

// ---- Audition

bool Engine::postLayerMidi(std::uint8_t status, std::int32_t note, std::int32_t velocity)
{
    IVorLayer* layer = getOwnerLayer();
    if (layer == nullptr || layer->getLayerPlugin() == nullptr)
        return false;
    // Sent to the layer's plugin, not straight to this engine, so an audition enters the way a
    // played note does. Note and velocity are clamped to 0 to 127 inside the route.
    return auditionRoute.post(getOwner(), layer->getLayerPlugin(), status, note, velocity);
}

bool Engine::auditionNote(std::int32_t note, std::int32_t velocity, float seconds)
{
    // Only one auditioned key is remembered, so the previous one needs its note-off before it is
    // overwritten.
    endAudition();
    if (!postLayerMidi(kNoteOnStatus, note, velocity))
        return false;
    // Clamped just as the route clamps it, so the later note-off names the key that was really
    // sent: a note of 130 starts and ends as 127.
    auditionKey = std::clamp(note, 0, 127);
    const float held = std::clamp(seconds, kMinAuditionSeconds, kMaxAuditionSeconds);
    if (Vudarar::MainTimer* timer = getHostMainTimer())
        auditionCall = timer->scheduleCall(this, &Engine::auditionTimeout,
                                           static_cast<unsigned>(std::lround(held * kThousand)), "SamplerAudition");
    return true;
}

bool Engine::auditionRegion(std::size_t index)
{
    Vor::MultiSample* current = getMultiSample();
    if (current == nullptr || index >= current->getRegions().size())
        return false;
    Vor::Region& region = current->regionAt(index);
    const Vor::SampleMetaData* record = region.getMetaData();
    if (record == nullptr)
        return false;
    // The loop, transpose, play range and tuning are reset on the region itself, not on a copy.
    // Marking it modified makes getProgramState() store the changed mapping.
    region.loopIndex = Vor::Region::kNoLoop;
    region.transpose = 0;
    region.setSampleStart(0);
    region.setSampleEnd(0);
    region.fineTune = 0;
    region.modified = true;
    if (region.needsLoad)
        region.loadSample(getProject(), loaderOwner(), !samplerSettings->streaming);
    std::int32_t start = 0;
    std::int32_t end = 0;
    region.getPlayRange(record, start, end);
    // An empty play range falls back to the full recorded length, and a negative recorded length
    // counts as 0.
    const std::int32_t frames = end > start ? end - start : std::max<std::int32_t>(record->numFrames, 0);
    const float rate = record->sampleRate > 0 ? static_cast<float>(record->sampleRate) : VorOsc::getSampleRate();
    // Frames over rate give the hold time: 96000 frames at 48000 Hz are held for 2 seconds, within
    // the limits auditionNote() sets.
    return auditionNote(record->getRootKey(), region.highVelocity.get(), static_cast<float>(frames) / rate);
}

void Engine::endAudition()
{
    // The timer goes first, so the timeout cannot post a second note-off for the same key.
    auditionCall.cancel();
    if (auditionKey < 0)
        return;
    const std::int32_t key = auditionKey;
    auditionKey = -1;
    postLayerMidi(kNoteOffStatus, key, 0);
}

// Unlike endAudition(), posts no note-off: closing the route drops the messages still queued,
// including a note-on not yet delivered, and afterwards the layer is no longer touched through it.
void Engine::cancelAudition()
{
    auditionCall.cancel();
    auditionKey = -1;
    auditionRoute.close();
}

bool Engine::auditionTimeout(void*&)
{
    const std::int32_t key = auditionKey;
    // Cleared before posting, so a later endAudition() finds no key to release.
    auditionKey = -1;
    if (key >= 0)
        postLayerMidi(kNoteOffStatus, key, 0);
    return false;
}

// ---- Sampler voices

void Engine::destroyPool()
{
    if (samplerVoicePool == nullptr)
        return;
    stopAllVoices(true);
    forEachVoice([](VorVoice* voice) { static_cast<Voice*>(voice)->stopSamplerVoices(); });
    // Comes after the voices have been stopped, so the sampler voices they gave up are back in the
    // pool before it is emptied or reset.
    retiring.settle(*samplerVoicePool);
    // Asks how this pool was built, not what the settings say now. The streaming setting may
    // already have changed, and the cast below is valid only for streaming voices.
    if (poolStreaming.load(std::memory_order_relaxed)) {
        // Every voice is back in the pool: each streaming voice's count is read as it goes.
        while (Vor::SamplerVoice* voice = samplerVoicePool->tryAcquire()) {
            streamingUnderruns += static_cast<Vor::SamplerVoiceStreamingMode*>(voice)->getStreamer().getUnderruns();
            // An acquired voice no longer belongs to the pool, so it is deleted here once its
            // count has been added to the total the destructor logs.
            delete voice;
        }
    }
    samplerVoicePool.reset();
}

void Engine::configureSamplerVoices()
{
    // Held until the method returns, so it covers the whole span in which the old pool is gone and
    // the new one is incomplete.
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    destroyPool();
    drainReleaseQueues();
    const auto count = static_cast<std::size_t>(
        std::clamp(samplerSettings->maxSamplerVoices, SamplerExtraSettings::kMinSamplerVoices,
                   SamplerExtraSettings::kMaxSamplerVoices));
    samplerVoicePool = std::make_unique<Vor::SamplerVoicePool>();
    retiring.reserve(count);
    if (samplerSettings->streaming) {
        std::int64_t bits = kDefaultStreamingBufferBits;
        if (VorProject* project = getProject(); project != nullptr && project->getPluginDescription() != nullptr)
            bits = project->getPluginDescription()->getInt(kStreamingBufferBitsKey, kDefaultStreamingBufferBits);
        // A negative setting becomes 0 before the unsigned cast.
        streamingBufferBits = static_cast<std::uint32_t>(std::max<std::int64_t>(bits, 0));
        // The audio thread only looks the preloader and the worker up; both are made here.
        Vudarar::Executionner<Vor::SamplePreloader>::getInstance();
        Vudarar::Executionner<Vor::SampleStreamerThread>::getInstance();
        samplerVoicePool->add<Vor::SamplerVoiceStreamingMode>(count, this);
    } else {
        samplerVoicePool->add<Vor::SamplerVoiceMemoryMode>(count, this);
    }
    poolCapacity = count;
    // Remembers the kind of voice just added, for destroyPool() to read when this pool is taken
    // down.
    poolStreaming.store(samplerSettings->streaming, std::memory_order_relaxed);
    recreateVoiceManager();
}

// Takes no reader scope of its own. The caller must hold one on multiSampleReaders, from before
// the call until it is done with the regions, or installMultisample() could free them meanwhile.
// Without a multisample or selector the shared empty selection is returned.
const RegionSelector::Selection& Engine::selectRegions(std::int32_t key, std::int32_t velocity, std::uint32_t kind)
{
    Vor::MultiSample* current = getMultiSample();
    RegionSelector* chooser = selector.load(std::memory_order_seq_cst);
    if (current == nullptr || chooser == nullptr)
        return noSelection;
    return chooser->select(*current, key, velocity, kind);
}

void Engine::chokeExclusiveGroup(std::int32_t group)
{
    // The cast holds because createVoiceManager() makes voices of this type.
    forEachActiveVoice([group](VorVoice* voice) { static_cast<Voice*>(voice)->chokeGroup(group); });
}

double Engine::getSampleRate() const { return static_cast<double>(VorOsc::getSampleRate()); }

double Engine::getSamplePeriod() const { return static_cast<double>(VorOsc::getSamplePeriod()); }

bool Engine::isOfflineRender() const
{
    const IVorInstrument* instrument = getOwnerInstrument();
    return instrument != nullptr && instrument->isRenderingOffline();
}

// Queues a further reference while the caller keeps its own, whatever the result. The caller has
// to drop that one after a successful push for the final release to fall to drainReleaseQueues().
bool Engine::releaseSample(const std::shared_ptr<Vor::InMemorySampleData>& sample)
{
    return releaseQueue.push(sample);
}

bool Engine::releaseHead(const Vor::SamplePreloader::Ptr& head) { return headReleaseQueue.push(head); }

} // namespace Sampler
