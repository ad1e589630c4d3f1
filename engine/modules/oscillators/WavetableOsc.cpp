/*
 * Plays one table of a published wavetable list through four detuned, panned lanes per voice and
 * fades to another table when the index moves. The module side loads on the UI thread: a selection
 * arrives there directly or through a flag polled by the main timer, and a finished list is handed
 * over by publishWavetableList. Voices read that list within a ReaderScope, so the publisher can
 * wait for them before releasing the previous one. Each voice keeps two render cores: switchTable
 * binds the idle one, render mixes both until the fade ends, then swaps them.
 */
#include "engine/modules/oscillators/WavetableOsc.h"

#include "dsp/wavetables/WavetableDefinition.h"
#include "engine/content/VorProject.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/VorTempoSync.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/threading/ReaderCount.h"
#include "framework/voices/QuarterWave.h"
#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace Vor::Osc {
namespace {

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::splat;

constexpr float kDetuneDefaults[WavetableOsc::kNumLanes] = { 0.5f, 0.25f, 0.4f, 0.75f };
constexpr float kCentred = 0.5f;
constexpr float kDefaultFirstVolume = 1.0f;
namespace WavetableOscHelpers {
constexpr double kTruncationLimit = 1.0e9;
} // namespace WavetableOscHelpers
constexpr const char* kSystemFolder = WavetableLoader::kSystemFolder;

bool isPhase(int index) { return index >= WavetableOsc::kFirstPhase && index < WavetableOsc::kNumParameters; }

// The JSON number under `key` truncated to an integer and held to [low, high]; other values
// leave `out` as it is.
void readIndex(const picojson::value& state, const char* key, std::int64_t low, std::int64_t high, std::int64_t& out)
{
    const picojson::value* member = Vudarar::jsonMember(state, key);
    double number = 0.0;
    // The self-comparison is false only for NaN, which would otherwise pass through the clamps
    // below into an undefined integer conversion.
    if (member == nullptr || !Vudarar::jsonReadNumber(*member, number) || !(number == number))
        return;
    constexpr double kFloatLimit = std::numeric_limits<float>::max();
    // Clamped before the narrowing because a double outside the float range has no defined
    // conversion. The rounding to float can show: 2.99999999 becomes 3.0f and reads as 3, while
    // 2.9 truncates to 2.
    const auto rounded = static_cast<float>(std::clamp(number, -kFloatLimit, kFloatLimit));
    const double held = std::clamp(std::trunc(static_cast<double>(rounded)),
                                   static_cast<double>(low), static_cast<double>(high));
    out = static_cast<std::int64_t>(held);
}

// The crossfade of `seconds` at the host's `rate` in samples: none when the rate gives no
// positive finite count, at most the longest a 32-bit count holds.
std::int32_t crossfadeFrames(float seconds, float rate)
{
    const auto frames = static_cast<double>(seconds * rate);
    // The negated comparison sends every count below one, negative ones included, to 0; 0.01 s at
    // a rate of 48000 gives 480.
    if (!std::isfinite(frames) || !(frames >= 1.0))
        return 0;
    return static_cast<std::int32_t>(std::min(frames, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

float panCompensation(VorPlugin* module)
{
    const VorProject* project = module->getProject();
    return project != nullptr ? project->panCenterGainCompensation : VorProject::kDefaultGain;
}

} // namespace

// ---- Settings

namespace {

using WavetableTable = Vudarar::SettingsTable<WavetableOsc::MemorySamplePlayerSettings>;

const WavetableTable& wavetableTable()
{
    using S = WavetableOsc::MemorySamplePlayerSettings;
    using Vudarar::NumberRule;
    static const WavetableTable table = {
        WavetableTable::flag("removeRipples", &S::removeRipples, true),
        WavetableTable::flag("fixedTableSize", &S::fixedTableSize, true),
        WavetableTable::number("levelsDezipTimeMillis", &S::levelsDezipTimeMillis, S::kDefaultDezipMillis,
                               NumberRule::FloatRange),
        WavetableTable::number("phaseDezipTimeMillis", &S::phaseDezipTimeMillis, S::kDefaultDezipMillis,
                               NumberRule::FloatRange),
    };
    return table;
}

// The indexes are read through a float and held to their ranges, which no reading rule does:
// they are read, written and reset here.
struct WavetableIndex {
    const char* key;
    std::int64_t WavetableOsc::MemorySamplePlayerSettings::*field;
    std::int64_t defaultValue;
    std::int64_t high;
};

constexpr std::size_t kNumWavetableIndexes = 5;

const std::array<WavetableIndex, kNumWavetableIndexes>& wavetableIndexes()
{
    using S = WavetableOsc::MemorySamplePlayerSettings;
    static const std::array<WavetableIndex, kNumWavetableIndexes> indexes = { {
        { "oversampleAmount", &S::oversampleAmount, 0, S::kMaxOversampleAmount },
        { "tablesPerOctave", &S::tablesPerOctave, WavetableLoadSettings::kDefaultTablesPerOctaveIdx,
          S::kMaxTablesPerOctaveIdx },
        { "interpolation", &S::interpolation, 0, S::kMaxInterpolation },
        { "numWavetablesIdx", &S::numWavetablesIdx, WavetableLoadSettings::kDefaultNumWavetablesIdx,
          S::kMaxNumWavetablesIdx },
        { "wavetableLengthIdx", &S::wavetableLengthIdx, WavetableLoadSettings::kDefaultWavetableLengthIdx,
          S::kMaxWavetableLengthIdx },
    } };
    return indexes;
}

} // namespace

void WavetableOsc::MemorySamplePlayerSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    wavetableTable().write(*this, value);
    auto& members = value.get<picojson::object>();
    for (const WavetableIndex& index : wavetableIndexes())
        members[index.key] = picojson::value(this->*index.field);
}

bool WavetableOsc::MemorySamplePlayerSettings::setState(const picojson::value& value)
{
    // Defaults come first: readIndex leaves a field alone when its key is missing or holds no
    // number, so a partial state does not keep values from the previous one.
    resetToDefaults();
    wavetableTable().read(*this, value);
    levelsDezipTimeMillis = std::max(levelsDezipTimeMillis, 0.0f);
    phaseDezipTimeMillis = std::max(phaseDezipTimeMillis, 0.0f);
    for (const WavetableIndex& index : wavetableIndexes())
        readIndex(value, index.key, 0, index.high, this->*index.field);
    updateTableSizes();
    return true;
}

void WavetableOsc::MemorySamplePlayerSettings::resetToDefaults()
{
    wavetableTable().reset(*this);
    for (const WavetableIndex& index : wavetableIndexes())
        this->*index.field = index.defaultValue;
    updateTableSizes();
}

void WavetableOsc::MemorySamplePlayerSettings::updateTableSizes()
{
    // There is no clamp here: the shifts rely on setState and resetToDefaults holding both indexes
    // to their ranges. The default indexes 3 and 2 give 16 << 3 = 128 tables of 512 << 2 = 2048
    // samples.
    numTables = WavetableLoadSettings::kBaseNumWavetables << numWavetablesIdx;
    tableLength = WavetableLoadSettings::kBaseWavetableLength << wavetableLengthIdx;
}

WavetableLoadSettings WavetableOsc::MemorySamplePlayerSettings::loadSettings() const
{
    WavetableLoadSettings settings;
    settings.tablesPerOctaveIdx = tablesPerOctave;
    settings.removeRipples = removeRipples;
    settings.fixedTableSize = fixedTableSize;
    settings.numWavetablesIdx = numWavetablesIdx;
    settings.wavetableLengthIdx = wavetableLengthIdx;
    return settings;
}

// ---- Module

WavetableOsc::WavetableOsc(IVorInstrument* instrument, const std::string& uid)
    : VorOsc(instrument, uid), wavetableSettings(std::make_unique<MemorySamplePlayerSettings>())
{
    resizeParameters(kNumParameters);
    resizeScratch();
    // Points into the object owned by wavetableSettings; the destructor clears it before that
    // owner goes.
    oscSettings->extraSettings = wavetableSettings.get();
    loader = std::make_unique<WavetableLoader>(
        *this, [this] { return wavetableSettings->loadSettings(); },
        [this](const WavetableListPtr& list) { publishWavetableList(list); });
    changer = std::make_unique<WavetableChanger>(*this, getHostMainTimer());
    followHostTimer();
    loader->reloadSystemWavetables();
}

WavetableOsc::~WavetableOsc()
{
    // The poll and the changer both refer to this module, so they stop before the members they
    // would use are destroyed.
    selectionPoll.cancel();
    changer.reset();
    oscSettings->extraSettings = nullptr;
}

std::uint32_t WavetableOsc::tableIndexOf(float value, std::uint64_t numTables)
{
    // Adding 0.5 before truncation rounds to the nearest table: 128 tables at 0.25 give 31.75 +
    // 0.5 = 32.25, so 32. NaN and negative positions give 0. Values above 1 can pass the end of
    // the list, so code using the result holds it to the list's size.
    const double position = static_cast<double>(numTables > 0 ? numTables - 1 : 0) * value + 0.5;
    if (!(position >= 0.0))
        return 0;
    return static_cast<std::uint32_t>(std::min(position, WavetableOscHelpers::kTruncationLimit));
}

float WavetableOsc::crossfadeSeconds(float value, bool exact)
{
    // The square gives short times more of the range: 0.5 yields a quarter of the full span. The
    // lower limit serves the voices; crossfadeText passes exact and shows the time without it.
    const float seconds = value * value * kXFadeSpan * kMilli;
    if (seconds < kMinCrossfadeSeconds && !exact)
        return kMinCrossfadeSeconds;
    return seconds;
}

float WavetableOsc::detuneRatioOf(float value)
{
    // Maps 0..1 to -1..1, so 0.5 gives x = 0 and a ratio of exactly 1. The ends give 1 +
    // kDetuneSquare - kDetuneLinear and 1 + kDetuneSquare + kDetuneLinear.
    const float x = 2.0f * value - 1.0f;
    return (kDetuneSquare * x + kDetuneLinear) * x + 1.0f;
}

void WavetableOsc::followHostTimer()
{
    // The host's timer is known once the module hangs in its instrument.
    Vudarar::MainTimer* timer = getHostMainTimer();
    if (changer != nullptr)
        changer->setTimer(timer);
    // An unchanged timer keeps its scheduled poll, so repeated calls add no second one. With a
    // null timer no poll is scheduled and a pending selection keeps waiting.
    if (timer == pollTimer)
        return;
    selectionPoll.cancel();
    pollTimer = timer;
    if (timer != nullptr)
        selectionPoll = timer->scheduleCall(this, &WavetableOsc::pollPendingSelection, kSelectionPollMs,
                                            "WavetableSelect");
}

void WavetableOsc::start()
{
    followHostTimer();
    resizeScratch();
    VorOsc::start();
}

void WavetableOsc::resizeScratch()
{
    const std::uint32_t period = getControlPeriod();
    scratch.setBlockSize(static_cast<int>(period == 0 ? kDefaultScratchLength : period));
}

const VorParameterTable& WavetableOsc::getParameterTable()
{
    static constexpr VorParameterRow kCentredRow = row("").byDefault(kCentred);
    // Row order must follow the parameter indexes, on which the range tests in Voice::setParameter
    // depend. The assertion below checks the number of rows, not their order.
    static constexpr VorParameterRow kOwnRows[] = {
        row("Index").shownBy(&VorParameterTable::member<WavetableOsc, &WavetableOsc::indexText>),
        row("Detune1").byDefault(kDetuneDefaults[0]),
        row("Detune2").byDefault(kDetuneDefaults[1]),
        row("Detune3").byDefault(kDetuneDefaults[2]),
        row("Detune4").byDefault(kDetuneDefaults[3]),
        kCentredRow.named("Pan1"),
        kCentredRow.named("Pan2"),
        kCentredRow.named("Pan3"),
        kCentredRow.named("Pan4"),
        row("Volume1").byDefault(kDefaultFirstVolume),
        row("Volume2"),
        row("Volume3"),
        row("Volume4"),
        row("XFade").byDefault(kDefaultXFade).shownAs(&WavetableOsc::crossfadeText),
        row("WavetableSelect").shownBy(&VorParameterTable::member<WavetableOsc, &WavetableOsc::selectionText>),
        row("Phase1"),
        row("Phase2"),
        row("Phase3"),
        row("Phase4"),
    };
    static_assert(std::size(kOwnRows) == kNumParameters - kIndexParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kNumOscParameters, kOwnRows);
    return kTable;
}

bool WavetableOsc::isParameterBipolar(int index)
{
    if (index < kNumOscParameters)
        return VorOsc::isParameterBipolar(index);
    return index >= kFirstDetune && index < kFirstVolume;
}

void WavetableOsc::setParameter(int index, float value)
{
    // The base goes first because loadSelectedWavetable reads the selection back with getParameter
    // rather than receiving the value.
    VorOsc::setParameter(index, value);
    if (index == kIndexParameter)
        bumpWaveformVersion();
    // The changer is null while setProgramStateFromJson restores the parameters, which keeps a
    // restored selection from starting a load of its own.
    if (index != kSelectParameter || changer == nullptr)
        return;
    if (!Vudarar::isUiThread()) {
        // Loading decodes files and may alert: it waits for the main timer.
        selectionPending.store(true, std::memory_order_release);
        return;
    }
    selectWavetable();
}

void WavetableOsc::selectWavetable()
{
    followHostTimer();
    const IVorInstrument* instrument = getOwnerInstrument();
    if (instrument != nullptr && instrument->isLoadingState()) {
        changer->cancel();
        loadSelectedWavetable();
        return;
    }
    changer->trigger(kSelectDelayMs);
}

bool WavetableOsc::pollPendingSelection(void*&)
{
    // The exchange clears the flag before the selection is handled, so one set meanwhile is seen
    // by the next poll. The flag carries no value: several changes between two polls lead to one
    // selection, using the latest parameter.
    if (changer != nullptr && selectionPending.exchange(false, std::memory_order_acq_rel))
        selectWavetable();
    return true;
}

void WavetableOsc::loadSelectedWavetable()
{
    const std::string name = loader->getSystemWavetableName(getParameter(kSelectParameter));
    if (loader->getSystemWavetableNames().empty())
        return;
    loader->setWavetable(std::string(kSystemFolder) + name);
}

std::string WavetableOsc::indexText(int index, float value)
{
    const auto n = static_cast<std::int32_t>(getNumTables());
    return fmt::format("{}", static_cast<long long>(std::nearbyint(static_cast<double>((n - 1) * value))));
}

std::string WavetableOsc::crossfadeText(float value)
{
    const float seconds = crossfadeSeconds(value, true);
    if (seconds < kXFadeTenthsBelow)
        return fmt::format("{:.1f} ms", seconds * 1000.0f);
    if (seconds < 1.0f)
        return fmt::format("{:.0f} ms", seconds * 1000.0f);
    return fmt::format("{:.2f} s", seconds);
}

std::string WavetableOsc::selectionText(int index, float value)
{
    if (loader->getSystemWavetableNames().empty())
        return kNoWavetableText;
    return VorTempoSync::displayNameFromPath(loader->getSystemWavetableName(value));
}

void WavetableOsc::getProgramState(picojson::value& object, bool forState)
{
    VorOsc::getProgramState(object, forState);
    // The path itself is saved: a selection value alone would point to another name once the list
    // of system wavetables changes, and it cannot name a user file.
    if (object.is<picojson::object>())
        object.get<picojson::object>()[kSampleKey] = picojson::value(loader->getCurrentPath());
}

bool WavetableOsc::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    // With the changer gone, parameters restored by the base cannot start a load; the path read
    // below decides. A selection still pending from before the restore is dropped too.
    changer.reset();
    selectionPending.store(false, std::memory_order_release);
    const bool result = VorOsc::setProgramStateFromJson(value, fromState);
    std::string path;
    Vudarar::readStringIfPresent(path, value, kSampleKey);
    const std::string folder = kSystemFolder;
    if (path.compare(0, folder.size(), folder) == 0) {
        // The value is worked out anew from the name, because it depends on the list: the second
        // of three names is 0.5, but the second of five is 0.25. A name no longer listed gives -1
        // and leaves the parameter as restored.
        const float selection = loader->getSystemWavetableValue(path.substr(folder.size()));
        if (selection >= 0.0f)
            setParameter(kSelectParameter, selection);
    }
    if (!path.empty())
        loader->setWavetable(path);
    changer = std::make_unique<WavetableChanger>(*this, getHostMainTimer());
    return result;
}

std::unique_ptr<Vudarar::IVoiceManager> WavetableOsc::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* WavetableOsc::getPluginInfo() { return builtInRecord<WavetableOsc>(); }

std::unique_ptr<Vudarar::SampleProvider> WavetableOsc::getWaveformProvider(int, std::size_t, float)
{
    return std::make_unique<WaveformProvider>(*this);
}

void WavetableOsc::publishWavetableList(const WavetableListPtr& list)
{
    auto record = std::make_unique<PublishedList>();
    record->list = list.get();
    // A fresh number for each publication lets voices notice a new list even if it sits at the
    // address of a freed one.
    record->generation = nextGeneration++;
    // The order matters: voices entering a ReaderScope after this store find the new record,
    // waitForReaders outlasts those that may hold the old one, and only then do the assignments
    // below release the old record and the module's share of the old list.
    publishedList.store(record.get(), std::memory_order_seq_cst);
    waitForReaders(readerCount);
    publishedRecord = std::move(record);
    listOwner = list;
    bumpWaveformVersion();
}

std::uint64_t WavetableOsc::getTotalTableSamples() const
{
    std::uint64_t total = 0;
    if (listOwner == nullptr)
        return total;
    for (const auto& definition : *listOwner) {
        if (definition == nullptr)
            continue;
        for (const auto& table : definition->tables)
            if (table != nullptr)
                total += table->length;
    }
    return total;
}

// Both sizes come from the settings, not from the published list, which may have been built under
// earlier ones; code that indexes the list uses its own size as the bound.
std::uint64_t WavetableOsc::getNumTables() const { return wavetableSettings->numTables; }
std::uint64_t WavetableOsc::getTableLength() const { return wavetableSettings->tableLength; }

// ---- Waveform provider

std::size_t WavetableOsc::WaveformProvider::getNumSamples() const
{
    return static_cast<std::size_t>(module.getTableLength());
}

float WavetableOsc::WaveformProvider::getSample(std::size_t index) const
{
    const WavetableListPtr& list = module.getListOwner();
    if (list == nullptr || list->empty())
        return 0.0f;
    const std::uint32_t position = std::min<std::uint64_t>(
        tableIndexOf(module.getParameter(kIndexParameter), module.getNumTables()), list->size() - 1);
    const Vudarar::Dsp::WavetableDefinition* definition = (*list)[position].get();
    if (definition == nullptr)
        return 0.0f;
    const std::uint64_t entry = definition->noteToTable[0];
    if (entry >= definition->tables.size() || definition->tables[entry] == nullptr)
        return 0.0f;
    const auto& table = *definition->tables[entry];
    if (table.length == 0)
        return 0.0f;
    // The subtraction cannot wrap: the configured length is at least 512 and an empty table has
    // returned above. Where the stored table is shorter than getNumSamples, its last sample is
    // repeated.
    const std::uint64_t last = std::min<std::uint64_t>(module.getTableLength(), table.length) - 1;
    return table.data[std::min<std::uint64_t>(index, last)];
}

// ---- Voice

WavetableOsc::Voice::Voice(Vudarar::VoiceOwner* owner)
    : VorOsc::OscVoice(owner), laneRatios(splat(1.0f)), lanePanLeft(splat(1.0f)), lanePanRight(splat(1.0f)),
      laneGains(Float4 { kLaneGainScale, 0.0f, 0.0f, 0.0f })
{
    const float coefficient = RenderCore::rateCoefficientFor(module->getSampleRate());
    for (RenderCore& core : cores)
        core.rateCoefficient = coefficient;
    for (VectorSmoother* smoother :
         { &currentLeft, &currentRight, &currentPhase, &incomingLeft, &incomingRight, &incomingPhase })
        *smoother = VectorSmoother();
}

void WavetableOsc::Voice::start()
{
    // With kNoIndex set, switchTable adopts the next index as it stands, without a fade.
    currentIndex = kNoIndex;
    rampBase = 0.0f;
    crossfadeGain = 0.0f;
    const std::int64_t amount = wavetableModule().getWavetableSettings().oversampleAmount;
    // The setting is an exponent: 1 renders two samples for each output sample and makes the
    // inverse 0.5, which updateFrequency applies.
    oversampling = 1u << std::clamp<std::int64_t>(amount, 0, MemorySamplePlayerSettings::kMaxOversampleAmount);
    oversamplingInverse = 1.0f / static_cast<float>(oversampling);
    levelsChanged = true;
    phaseChanged = true;
    VorOsc::OscVoice::start();
}

void WavetableOsc::Voice::noteOn(int channel, int note, int velocity)
{
    VorOsc::OscVoice::noteOn(channel, note, velocity);
    {
        // The braces end the scope right after binding, so a publishing thread is not held up by
        // the rest of the note start. Binding follows the base call because bindList reads
        // getNote().
        ReaderScope reading(wavetableModule().getReaderCount());
        followPublishedList();
    }
    resetFadeout();
    selectRenderKernel();
}

void WavetableOsc::Voice::selectRenderKernel()
{
    const auto& settings = wavetableModule().getWavetableSettings();
    const RenderCore::Kernel kernel = RenderCore::dispatcherFor(static_cast<int>(settings.interpolation),
                                                                static_cast<int>(settings.oversampleAmount));
    // Both cores get the same kernel because they trade places at the end of a fade.
    for (RenderCore& core : cores)
        core.kernel = kernel;
}

void WavetableOsc::Voice::setSampleRate(float rate)
{
    const float coefficient = RenderCore::rateCoefficientFor(rate);
    for (RenderCore& core : cores)
        core.rateCoefficient = coefficient;
    VorOsc::OscVoice::setSampleRate(rate);
}

void WavetableOsc::Voice::trigger()
{
    VorOsc::OscVoice::trigger();
    if (crossfadeRemaining != 0) {
        exchangeCores();
        clearCrossfade();
        currentIndex = pendingIndex;
    }
    resetSmoothers();
}

void WavetableOsc::Voice::reset()
{
    for (RenderCore& core : cores)
        core.restart();
    clearCrossfade();
    boundList = nullptr;
    boundGeneration = kNoGeneration;
    for (VectorSmoother* smoother :
         { &currentLeft, &currentRight, &currentPhase, &incomingLeft, &incomingRight, &incomingPhase })
        *smoother = VectorSmoother {};
    levelsChanged = true;
    phaseChanged = true;
    clear();
}

void WavetableOsc::Voice::detachListener()
{
    VorOsc::OscVoice::detachListener();
    // The cores are bound to definitions of the list, so they are unbound along with it and keep
    // no hold on tables that may be freed.
    boundList = nullptr;
    boundGeneration = kNoGeneration;
    currentCore->unbind();
    incomingCore->unbind();
}

void WavetableOsc::Voice::setParameter(int index, float value)
{
    if (index < kIndexParameter || index >= kNumParameters) {
        VorOsc::OscVoice::setParameter(index, value);
        if (index == kLevelParameter || index == kPanParameter)
            levelsChanged = true;
        return;
    }
    if (index == kIndexParameter) {
        switchTable(tableIndexOf(value, wavetableModule().getNumTables()));
    } else if (index >= kFirstDetune && index < kFirstPan) {
        laneRatios[index - kFirstDetune] = detuneRatioOf(value);
    } else if (index >= kFirstPan && index < kFirstVolume) {
        const int lane = index - kFirstPan;
        float left = 1.0f;
        float right = 1.0f;
        Vudarar::computePanGains(value, panCompensation(module), left, right);
        lanePanLeft[lane] = left;
        lanePanRight[lane] = right;
        levelsChanged = true;
    } else if (index >= kFirstVolume && index < kXFadeParameter) {
        laneGains[index - kFirstVolume] = kLaneGainScale * value;
        levelsChanged = true;
    } else if (index == kXFadeParameter) {
        // Used by the next switchTable; a fade already running keeps its step and its remaining
        // count.
        crossfadeLength = crossfadeFrames(crossfadeSeconds(value, false), module->getSampleRate());
    } else if (isPhase(index)) {
        phaseOffsets[index - kFirstPhase] = value;
        phaseChanged = true;
    }
}

void WavetableOsc::Voice::updateFrequency(float keytrackedNote)
{
    const float note = keytrackedNote + glideOffset + getPitchBend();
    const float hertz = getTuningScale().getNoteFrequency(note) * frequencyRatio;
    // Counted in cycles per rendered sample, not per output sample: 480 Hz with a period of
    // 1/48000 s and twofold oversampling gives 480 / 48000 x 0.5 = 0.005.
    frequency = hertz * module->getSamplePeriod() * oversamplingInverse;
    pitchChanged = true;
}

void WavetableOsc::Voice::followPublishedList()
{
    // Call this only within a ReaderScope, or the record could be released while it is read.
    // Generation 0 stands for no published list; the usual call compares two numbers and binds
    // nothing.
    const PublishedList* published = wavetableModule().getPublishedList();
    const std::uint64_t generation = published != nullptr ? published->generation : 0;
    if (generation != boundGeneration)
        bindList(published);
}

void WavetableOsc::Voice::bindList(const PublishedList* published)
{
    boundList = published != nullptr ? published->list : nullptr;
    boundGeneration = published != nullptr ? published->generation : 0;
    // A running fade ends here because the incoming core plays a table of the old list.
    clearCrossfade();
    currentCore->unbind();
    incomingCore->unbind();
    if (boundList == nullptr || boundList->empty() || currentIndex == kNoIndex)
        return;
    // An index past the list plays its last table.
    currentIndex = std::min<std::uint32_t>(currentIndex, static_cast<std::uint32_t>(boundList->size() - 1));
    pendingIndex = currentIndex;
    currentCore->bind((*boundList)[currentIndex].get(), getNote(), frequency);
}

void WavetableOsc::Voice::switchTable(std::uint32_t index)
{
    if (currentIndex == kNoIndex) {
        currentIndex = pendingIndex = index;
        return;
    }
    if (crossfadeRemaining != 0) {
        // During a fade only the latest request is kept; render passes it back here once the fade
        // is over, so tables asked for in between are skipped.
        pendingIndex = index;
        return;
    }
    if (index == currentIndex)
        return;
    // A call from setParameter arrives without a scope of its own, so one is opened here. A list
    // published since the last block may be bound now and can change currentIndex, hence the
    // second comparison below.
    ReaderScope reading(wavetableModule().getReaderCount());
    followPublishedList();
    if (boundList == nullptr || boundList->empty())
        return;
    index = std::min<std::uint32_t>(index, static_cast<std::uint32_t>(boundList->size() - 1));
    if (index == currentIndex) {
        pendingIndex = index;
        return;
    }
    incomingCore->bind((*boundList)[index].get(), getNote(), frequency);
    const Vudarar::Dsp::Wavetable<float>* incomingTable = incomingCore->resolveTable();
    const Vudarar::Dsp::Wavetable<float>* currentTable = currentCore->resolveTable();
    float ratio = 0.0f;
    // Carries the position over in proportion to the table lengths: phase 512 in a table of 2048
    // becomes 256 in one of 1024. If either table is missing the ratio stays 0 and the incoming
    // core starts at phase 0.
    if (incomingTable != nullptr && currentTable != nullptr)
        ratio = static_cast<float>(incomingTable->length) / static_cast<float>(currentTable->length);
    incomingCore->phase = ratio * currentCore->phase;
    crossfadeGain = 1.0f;
    crossfadeRemaining = crossfadeLength;
    rampBase = 0.0f;
    if (crossfadeLength == 0) {
        crossfadeGain = 0.0f;
        rampStep = 0.0f;
    } else {
        rampStep = -1.0f / static_cast<float>(crossfadeLength);
    }
    // Names the incoming table from the start of the fade, so the next request is compared with
    // the table the voice is heading for.
    currentIndex = pendingIndex = index;
}

void WavetableOsc::Voice::resetSmoothers()
{
    const auto& settings = wavetableModule().getWavetableSettings();
    const float rate = module->getSampleRate();
    const float levels = VectorSmoother::coefficientFor(settings.levelsDezipTimeMillis, rate);
    const float phases = VectorSmoother::coefficientFor(settings.phaseDezipTimeMillis, rate);
    // Current and incoming smoothers get equal coefficients so that both sides of a fade move
    // alike. A changed dezip time is picked up here, when the voice is triggered.
    for (VectorSmoother* smoother : { &currentLeft, &incomingLeft, &currentRight, &incomingRight }) {
        smoother->coefficient = levels;
        smoother->snap();
    }
    for (VectorSmoother* smoother : { &currentPhase, &incomingPhase }) {
        smoother->coefficient = phases;
        smoother->snap();
    }
}

void WavetableOsc::Voice::exchangeCores() { std::swap(currentCore, incomingCore); }

void WavetableOsc::Voice::clearCrossfade()
{
    rampBase = 0.0f;
    rampStep = 0.0f;
    crossfadeGain = 0.0f;
    crossfadeRemaining = 0;
}

bool WavetableOsc::Voice::render(float**, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    // Parameter changes only set flags, and the targets are computed once per block here. The
    // incoming smoothers copy the current ones, so both cores of a fade follow the same levels.
    if (levelsChanged) {
        levelsChanged = false;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
        getPanGains(gainLeft, gainRight);
        currentLeft.retarget(gainLeft * (lanePanLeft * laneGains));
        currentRight.retarget(gainRight * (laneGains * lanePanRight));
        incomingLeft = currentLeft;
        incomingRight = currentRight;
    }
    if (phaseChanged) {
        phaseChanged = false;
        currentPhase.retarget(phaseOffsets);
        incomingPhase = currentPhase;
    }
    const Float4 ratios = laneRatios;
    float* left = outputs[0] + start;
    float* right = outputs[1] + start;

    // Held to the end of the block: the cores read tables of the bound list throughout, and the
    // publisher waits for readers before releasing it.
    ReaderScope reading(wavetableModule().getReaderCount());
    followPublishedList();
    if (pitchChanged) {
        pitchChanged = false;
        currentCore->setFrequency(frequency);
        incomingCore->setFrequency(frequency);
    }
    Vudarar::IBlockSizeBuffers& scratch = wavetableModule().getScratch();
    const int scratchLength = scratch.getBlockSize();
    while (length > 0) {
        // Without a fade the rest goes in one call. An empty scratch also lands here, since chunks
        // of 0 samples would keep the loop from ending.
        if (crossfadeRemaining == 0 || scratchLength <= 0) {
            currentCore->render(left, right, currentLeft, currentRight, currentPhase, ratios, length);
            break;
        }
        // With 256 samples to render, 100 left of the fade and a scratch of 64, the chunks are 64
        // and 36; the new current core then renders the other 156 alone, unless another fade
        // starts.
        const int chunk = std::min({ length, static_cast<int>(crossfadeRemaining), scratchLength });
        renderCrossfadeChunk(left, right, chunk);
        length -= chunk;
        left += chunk;
        right += chunk;
        if (crossfadeRemaining == 0) {
            // The swap must come first: switchTable binds the incoming core, which is then the one
            // that has just faded out. It returns at once if the pending index equals the current
            // one.
            exchangeCores();
            switchTable(pendingIndex);
        }
    }
    return true;
}

// Needs a length no greater than the scratch block or crossfadeRemaining; the chunk computed in
// render keeps to both, so the countdown stops at 0.
void WavetableOsc::Voice::renderCrossfadeChunk(float* left, float* right, int length)
{
    Vudarar::IBlockSizeBuffers& scratch = wavetableModule().getScratch();
    float* channel[kNumScratchChannels];
    for (int c = 0; c < kNumScratchChannels; ++c) {
        channel[c] = scratch.getChannel(c);
        // Cleared so that the channels hold nothing but this chunk, even if a core adds to its
        // buffers or leaves them untouched.
        std::fill(channel[c], channel[c] + length, 0.0f);
    }
    const Float4 ratios = laneRatios;
    currentCore->render(channel[0], channel[1], currentLeft, currentRight, currentPhase, ratios, length);
    incomingCore->render(channel[2], channel[3], incomingLeft, incomingRight, incomingPhase, ratios, length);
    float remaining = static_cast<float>(crossfadeRemaining);
    float gain = crossfadeGain;
    for (int i = 0; i < length; ++i) {
        remaining = remaining - 1.0f;
        // Derived from the samples left rather than summed up, so rounding errors do not build up
        // and chunk borders do not matter. A fade of 4 samples has a step of -0.25 and gives 0.75,
        // 0.5, 0.25 and 0.
        gain = rampBase - rampStep * remaining;
        channel[0][i] *= gain;
        channel[1][i] *= gain;
        channel[2][i] *= 1.0f - gain;
        channel[3][i] *= 1.0f - gain;
    }
    crossfadeGain = gain;
    crossfadeRemaining -= length;
    for (int i = 0; i < length; ++i) {
        left[i] = (channel[0][i] + channel[2][i]) + left[i];
        right[i] = (channel[1][i] + channel[3][i]) + right[i];
    }
}

} // namespace Vor::Osc
