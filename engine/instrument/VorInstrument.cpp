/*
 * Runs the instrument's module racks, gains, tuning and settings, and governs how they change
 * while audio runs. start reads the plugin description before it starts the racks and ends with
 * resetSmoothers, which derives the gains from the parameters. Code that rebuilds shared state
 * suspends processing first; the effect bus list is instead swapped, and the old one freed once
 * its readers have left. Registered modules have parameter targets that the project's parameter
 * definitions may refer to, so a target is forgotten there before it is deleted. Parameter changes
 * raise a flag that a timer call turns into one refresh.
 */
#include "engine/instrument/VorInstrument.h"

#include "dsp/base/math/DspMath.h"
#include "framework/threading/ReaderCount.h"
#include "engine/instrument/VorLayer.h"

#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "framework/state/Configuration.h"
#include "framework/events/HostQueues.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/StructureLock.h"
#include "framework/voices/QuarterWave.h"
#include "framework/plugin/VstPlugin.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

// Shared by every instrument in the process, hence atomic. A replacement affects layers made
// afterwards; with null, createPlugin and addLayer return null.
std::atomic<VorInstrument::LayerCreator> layerCreator { &VorLayer::create };

// The fallback covers a missing project and a missing description as well as what getBool does
// with it, so callers need no checks of their own.
bool descriptionBool(VorProject* project, const char* key, bool fallback)
{
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr ? description->getBool(key, fallback) : fallback;
}

std::int64_t descriptionInt(VorProject* project, const char* key, std::int64_t fallback)
{
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr ? description->getInt(key, fallback) : fallback;
}

// The equal-power pan curve sin(x π / 2).
float panCurve(float x) { return Vudarar::evaluateQuarterWave(Vudarar::fastSinQuarterWave, x); }

} // namespace

const VorPluginInfo VorInstrument::kPluginInfo { kTag, kDisplayName, "", kRecordFlags, 0, kLoadWeight };

// ---- Small records.

void VorInstrument::SmoothedGain::setTarget(float value)
{
    target = value;
    lastDistance = std::fabs(value - current);
    // The snap distance scales with the size of the move but has a floor, so tiny moves can finish
    // too. A move from 0 to 1 uses kSettleShare itself unless the floor is larger.
    threshold = std::max(lastDistance * kSettleShare, kMinimumSettleThreshold);
    settled = value == current;
}

// Expects current to have moved since setTarget or the last call: a small distance that has not
// shrunk counts as stalled and snaps to the target. This ends a glide whose steps have become too
// small to change the float.
void VorInstrument::SmoothedGain::settle()
{
    if (settled)
        return;
    const float distance = std::fabs(target - current);
    const bool stalled = distance >= lastDistance && distance < kStallSnapDistance;
    lastDistance = distance;
    settled = distance < threshold || stalled;
    if (settled)
        current = target;
    else if (std::fpclassify(current) == FP_SUBNORMAL)
        current = 0.0f;
}

void VorInstrument::SmoothedGain::jump()
{
    current = target;
    settled = true;
}

float VorInstrument::LinearFade::next()
{
    if (remaining == 0)
        return current;
    --remaining;
    // Counts back from the end instead of adding steps up, so rounding does not accumulate and the
    // last call lands exactly on end. From 1 to 0 in four calls the step is -0.25 and the results
    // are 0.75, 0.5, 0.25 and 0.
    current = end - static_cast<float>(remaining) * step;
    return current;
}

// A channel's length says how many of its samples are known to be zero. Writers reset it to 0 so
// that fillSilence clears the channel again.
void VorInstrument::ScratchBuffers::markHoldingSignal() { std::fill(lengths.begin(), lengths.end(), 0u); }

void VorInstrument::ScratchBuffers::fillSilence()
{
    for (int c = 0; c < numChannels; ++c) {
        auto& length = lengths[static_cast<std::size_t>(c)];
        // A channel already silent for the whole block is skipped, so repeated calls on an idle
        // buffer cost no writes.
        if (static_cast<int>(length) < blockSize) {
            std::fill(channels[static_cast<std::size_t>(c)], channels[static_cast<std::size_t>(c)] + blockSize, 0.0f);
            length = static_cast<std::uint32_t>(blockSize);
        }
    }
}

// ---- Layer rack.

VorInstrument::LayerStack::LayerStack(VorInstrument* instrument)
    : Vudarar::InternalPluginRack<VorLayerBase>(instrument, instrument), owner(instrument)
{
}

// The tag plays no part, because one creator makes every layer. The layer is started before it
// learns its owner, the same order as in addLayer.
VorLayerBase* VorInstrument::LayerStack::createPlugin(const std::string& tag, const std::string& uid)
{
    const LayerCreator creator = getLayerCreator();
    VorLayerBase* layer = creator != nullptr ? creator(owner, uid) : nullptr;
    if (layer == nullptr)
        return nullptr;
    layer->start();
    layer->setOwnerInstrument(owner);
    return layer;
}

void VorInstrument::installLayerCreator(LayerCreator creator) { layerCreator.store(creator); }

VorInstrument::LayerCreator VorInstrument::getLayerCreator() { return layerCreator.load(); }

std::string VorInstrument::appendUnderscore(const std::string& uid,
                                            const std::map<std::string, Vudarar::InternalPlugin*>&)
{
    // The map of taken uids is not consulted, so the answer is a candidate: "a" becomes "a_"
    // whether or not that is free.
    return uid + "_";
}

// ---- Construction.

VorInstrument::VorInstrument(PluginEvents* events, VorProject* project, const std::string& uid)
    : PluginsRegistryHolder(&VorInstrument::appendUnderscore),
      Vudarar::InternalPlugin(events, &registry, uid),
      engineEvents(events),
      project(project),
      effectBuses(new EffectBusList()),
      layers(std::make_unique<LayerStack>(this)),
      effects(this, nullptr),
      modulators(this, nullptr),
      midiPlayers(this, nullptr),
      utilities(this, nullptr),
      layerScratch(kLayerScratchChannels, 0),
      auxScratch(kAuxScratchChannels, 0)
{
    primaryFade = LinearFade {};
    // Current and target start equal, so the wet gain has nothing to glide to before the first
    // parameter change.
    wetGain.current = wetGain.target = kDefaultWet;
    const std::int64_t poolSize = descriptionInt(project, kLinkPoolSizeKey, kDefaultLinkPoolSize);
    if (poolSize > 0)
        linkPool.grow(static_cast<std::size_t>(poolSize));
    // The instrument is a target of its own parameters, so findModule can return it like a module.
    parameterTargets.emplace(this, std::make_unique<ModuleParameterTarget>(this, kTag));
    if (Vudarar::MainTimer* timer = Vudarar::getHostMainTimer(owner))
        refreshPollCall = timer->scheduleCall(this, &VorInstrument::pollRefresh, 0);
    registerLiveInstrument(true);
}

VorInstrument::~VorInstrument()
{
    // The bus list has to outlive clear, because unregisterPlugin reads it without a null check.
    // The poll call is cancelled before that, so it cannot run on an instrument being taken apart.
    // Targets still left, the instrument's own among them, are then forgotten by the project
    // before they are freed.
    registerLiveInstrument(false);
    refreshPollCall.cancel();
    clear(false);
    if (project != nullptr) {
        for (const auto& target : parameterTargets)
            project->getParametersDefinition().forgetModule(target.second.get());
    }
    // Null is published before the wait, so a reader arriving late gets an empty list from
    // getEffectBuses and the old one can be deleted.
    EffectBusList* buses = effectBuses.exchange(nullptr, std::memory_order_seq_cst);
    waitForReaders(effectBusesReaders);
    delete buses;
}

Vudarar::Configuration* VorInstrument::getConfiguration() const
{
    return project != nullptr ? project->getConfiguration() : nullptr;
}

Vudarar::VstPlugin* VorInstrument::getHostPlugin() const { return getHost(); }

bool VorInstrument::isRenderingOffline() const
{
    const Vudarar::VstPlugin* host = getHostPlugin();
    return host != nullptr && host->isRenderingOffline();
}

// ---- Lifecycle.

void VorInstrument::start()
{
    declickTail[0] = declickTail[1] = 0.0f;
    lastOutput[0] = lastOutput[1] = 0.0f;
    currentPresetExpansion = project != nullptr && project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    // isSynth is read before resetSmoothers runs, since it decides whether the wet parameter has
    // any effect.
    isSynth = descriptionBool(project, kIsSynthKey, true);
    dryWetIsMixLevel = descriptionBool(project, kDryWetIsMixLevelKey, false);
    copyInputsToOutputsBeforeProcessing = descriptionBool(project, kCopyInputsKey, false);
    exclusiveLayerSolo = descriptionBool(project, kExclusiveLayerSoloKey, true);
    dontProcessModsOnBypassedLayers = descriptionBool(project, kDontProcessModsOnBypassedKey, false);
    dontProcessModsOnIdleLayers = descriptionBool(project, kDontProcessModsOnIdleKey, false);
    dontRenderBypassedLayers = descriptionBool(project, kDontRenderBypassedKey, true);
    dontRenderIdleLayers = descriptionBool(project, kDontRenderIdleKey, true);

    Vudarar::InternalPlugin::start();

    layers->startPlugins();
    effects.startPlugins();
    modulators.startPlugins();
    midiPlayers.startPlugins();
    utilities.startPlugins();

    // One processing span is as long as the control period, and the scratch buffers are sized to
    // hold it. A period of 64 gives 64 samples; without a clock kUnclockedSpanLimit applies.
    const std::uint32_t period = getControlPeriod();
    spanLimit = period > 0 ? static_cast<int>(period) : kUnclockedSpanLimit;
    auxScratch.setBlockSize(spanLimit);
    layerScratch.setBlockSize(spanLimit);
    resetSmoothers();
}

void VorInstrument::resetSmoothers()
{
    // The gains follow the parameter values as they are now, whichever way the values came
    // (defaults at start, a state, a preset), so one value always gives one gain.
    for (int index = 0; index < getNumParameters(); ++index)
        applyParameter(index, getParameter(index));
    // One-pole smoothing: the closer the coefficient is to 1, the slower the glide. If rate times
    // smoothing time is 1000 samples, it is exp(-0.00628), about 0.9937.
    const float coefficient = std::exp(-Ysk::Z5M::DspMath::kTwoPi / (getSampleRate() * kGainSmoothingSeconds));
    leftGain.coefficient = rightGain.coefficient = wetGain.coefficient = coefficient;
    leftGain.target = levelGain * panLeftGain;
    rightGain.target = levelGain * panRightGain;
    // Jumping makes a restart begin at the final gains instead of gliding from those of the last
    // run.
    leftGain.jump();
    rightGain.jump();
    if (!isSynth)
        wetGain.jump();
}

void VorInstrument::stop()
{
    // A repeated stop returns here without reaching the racks again.
    if (!isStarted())
        return;
    Vudarar::InternalPlugin::stop();
    modulators.stopPlugins();
    layers->stopPlugins();
    effects.stopPlugins();
    midiPlayers.stopPlugins();
    utilities.stopPlugins();
}

void VorInstrument::suspend()
{
    // Notes end while the modules are still resumed; after the racks are suspended the note-offs
    // would come too late.
    allNotesOff(0);
    layers->suspendPlugins();
    effects.suspendPlugins();
    modulators.suspendPlugins();
    midiPlayers.suspendPlugins();
    utilities.suspendPlugins();
    auxScratch.fillSilence();
}

void VorInstrument::resume()
{
    layers->resumePlugins();
    effects.resumePlugins();
    modulators.resumePlugins();
    midiPlayers.resumePlugins();
    utilities.resumePlugins();
}

bool VorInstrument::resetInBlock(ResetStep between, void* context)
{
    // A reader of the processing state, as a block is: a rebuild that suspends processing waits
    // for it, and while one holds the instrument the reset waits for a later block.
    ReaderScope inProcess(blocksInProcess);
    // Tested after enrolling as a reader, so a suspension either waits for this reset or is seen
    // here. On false nothing was reset and between was not called, so the caller has to try again.
    if (suspendCount.load(std::memory_order_seq_cst) != 0)
        return false;
    suspendedForReset = true;
    suspend();
    suspendedForReset = false;
    // Runs while the modules are suspended, so what it changes is in place when they resume.
    between(context);
    resume();
    return true;
}

void VorInstrument::unregisterFromOwner()
{
    // The modules go first, while the instrument is still attached to its owner.
    clear(false);
    Vudarar::InternalPlugin::unregisterFromOwner();
}

void VorInstrument::setSampleRate(float rate)
{
    if (rate == lastSampleRate)
        return;
    lastSampleRate = rate;
    std::vector<Vudarar::InternalPlugin*> modules;
    modules.reserve(registry.size());
    // The modules are gathered first and called afterwards, so what a call does to the registry
    // cannot disturb the walk.
    registry.forEach([this, &modules](const std::string&, Vudarar::InternalPlugin* module) {
        if (module != this)
            modules.push_back(module);
    });
    for (Vudarar::InternalPlugin* module : modules)
        module->setSampleRate(rate);
    // Before start the coefficient is not needed yet; resetSmoothers works it out then.
    if (isStarted()) {
        const float coefficient = std::exp(-Ysk::Z5M::DspMath::kTwoPi / (getSampleRate() * kGainSmoothingSeconds));
        leftGain.coefficient = rightGain.coefficient = wetGain.coefficient = coefficient;
    }
}

void VorInstrument::setBlockSize(std::int32_t size)
{
    std::vector<Vudarar::InternalPlugin*> modules;
    modules.reserve(registry.size());
    // The registry also holds the instrument itself; without the test this method would call
    // itself without end.
    registry.forEach([this, &modules](const std::string&, Vudarar::InternalPlugin* module) {
        if (module != this)
            modules.push_back(module);
    });
    for (Vudarar::InternalPlugin* module : modules)
        module->setBlockSize(size);
}

template <typename Rack>
void VorInstrument::destroyAll(Rack& rack)
{
    // Loading an empty list as state empties the rack by the same route as a preset does; the rack
    // is then told that its plugins changed.
    rack.setState(picojson::value(picojson::array()));
    rack.pluginsChanged();
}

void VorInstrument::clear(bool notify)
{
    {
        // The inner block ends the suspension before the notification, so listeners run with
        // processing open again. Voices stop before the racks are emptied, while the modules that
        // own them still exist.
        ScopedProcessingSuspension suspension(this);
        stopAllVoices();
        destroyAll(utilities);
        destroyAll(modulators);
        destroyAll(*layers);
        destroyAll(effects);
        destroyAll(midiPlayers);
        soloLayer.exchange(nullptr, std::memory_order_seq_cst);
        waitForReaders(soloLayerReaders);
        soloCount.store(0, std::memory_order_relaxed);
    }
    if (notify)
        notifyInstrumentUpdated(false);
}

void VorInstrument::makePrimary(bool makeIt)
{
    if (owner == nullptr)
        return;
    if (makeIt) {
        subscribePrimaryHandlers();
        // The flag goes up last, after the handlers are subscribed and the event has been
        // delivered.
        engineEvents->primaryInstrumentChanged.fire(this);
        primary.store(true, std::memory_order_release);
        return;
    }
    releaseCallbacks();
    // The fade lasts one second: at 48000 Hz it has 48000 samples and a step of -1/48000, so the
    // first value is 47999/48000. A rate of 0 leaves no samples and a value of 0 at once.
    const auto samples = static_cast<std::int32_t>(getSampleRate());
    ScopedProcessingSuspension suspension(this);
    if (samples != primaryFade.length) {
        primaryFade.length = samples;
        primaryFade.inverseLength = samples != 0 ? 1.0f / static_cast<float>(samples) : 0.0f;
    }
    primaryFade.current = samples != 0 ? 1.0f : 0.0f;
    primaryFade.remaining = samples;
    primaryFade.end = 0.0f;
    primaryFade.step = samples != 0 ? -primaryFade.inverseLength : 0.0f;
    // The flag falls after the whole fade has been written and while processing is suspended, so
    // no block meets a half-filled fade.
    primary.store(false, std::memory_order_release);
}

// ---- Settings.

void VorInstrument::loadSettings()
{
    Vudarar::Configuration* configuration = getConfiguration();
    // Built in a local object so that the scale file is read while audio still runs; the
    // suspension at the end covers just the assignment.
    Vudarar::TuningScale tuning;
    if (configuration == nullptr) {
        masterFineTune.store(0.0f, std::memory_order_relaxed);
        bendLocked = false;
        bendUp.store(kDefaultBendRange, std::memory_order_relaxed);
        bendDown.store(kDefaultBendRange, std::memory_order_relaxed);
        bendSteps.store(kDefaultBendSteps, std::memory_order_relaxed);
        bendStepsInverse.store(1.0f / kDefaultBendSteps, std::memory_order_relaxed);
        tuningLocked = false;
    } else {
        masterFineTune.store(configuration->getFloat(kMasterFineTuneKey, 0.0f), std::memory_order_relaxed);
        bendLocked = configuration->getBool(kBendLockedKey, false);
        bendUp.store(static_cast<std::int32_t>(configuration->getInt(kBendUpKey, kDefaultBendRange)),
                     std::memory_order_relaxed);
        bendDown.store(static_cast<std::int32_t>(configuration->getInt(kBendDownKey, kDefaultBendRange)),
                       std::memory_order_relaxed);
        const auto steps = static_cast<std::int32_t>(configuration->getInt(kBendStepsKey, kDefaultBendSteps));
        bendSteps.store(steps, std::memory_order_relaxed);
        bendStepsInverse.store(steps != 0 ? 1.0f / static_cast<float>(steps) : 0.0f, std::memory_order_relaxed);
        tuningLocked = configuration->getBool(kTuningLockedKey, false);
        const std::string scale = configuration->getString(kTuningScaleKey, std::string());
        // Without a path the freshly made scale stays as it is, and the base note and frequency
        // below are applied in both cases.
        if (!scale.empty())
            tuning.loadScaleFile(scale);
        tuning.setBase(static_cast<int>(configuration->getInt(kTuningBaseNoteKey, Vudarar::TuningScale::kDefaultBaseNote)),
                       configuration->getFloat(kTuningBaseFrequencyKey, Vudarar::TuningScale::kDefaultBaseFrequency));
    }
    ScopedProcessingSuspension suspension(this);
    tuningScale = tuning;
}

void VorInstrument::setMasterFineTune(float semitones)
{
    // The live value changes first and the configuration is saved on every call. Without a
    // configuration the change lasts until the next loadSettings. The setters for bend and locks
    // follow the same pattern.
    masterFineTune.store(semitones, std::memory_order_relaxed);
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setFloat(kMasterFineTuneKey, semitones);
        configuration->save();
    }
}

void VorInstrument::setBendLocked(bool locked)
{
    bendLocked = locked;
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setBool(kBendLockedKey, locked);
        configuration->save();
    }
}

void VorInstrument::setBendUp(int semitones)
{
    bendUp.store(semitones, std::memory_order_relaxed);
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setInt(kBendUpKey, semitones);
        configuration->save();
    }
}

void VorInstrument::setBendDown(int semitones)
{
    bendDown.store(semitones, std::memory_order_relaxed);
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setInt(kBendDownKey, semitones);
        configuration->save();
    }
}

void VorInstrument::setBendSteps(int steps)
{
    bendSteps.store(steps, std::memory_order_relaxed);
    // The inverse is kept beside the count so that its users can multiply: 12 steps give about
    // 0.0833. Zero steps give 0 instead of a division by zero.
    bendStepsInverse.store(steps != 0 ? 1.0f / static_cast<float>(steps) : 0.0f, std::memory_order_relaxed);
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setInt(kBendStepsKey, steps);
        configuration->save();
    }
}

void VorInstrument::setTuningLocked(bool locked)
{
    tuningLocked = locked;
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setBool(kTuningLockedKey, locked);
        configuration->save();
    }
}

bool VorInstrument::setTuningScale(const std::string& path)
{
    // Works on a copy, so a file that fails to load leaves the tuning and the configuration
    // unchanged and fires no event.
    Vudarar::TuningScale tuning = tuningScale;
    if (path.empty())
        tuning.setEqualTemperament();
    else if (!tuning.loadScaleFile(path))
        return false;
    {
        // Held for the assignment alone; saving and the event follow with processing open.
        ScopedProcessingSuspension suspension(this);
        tuningScale = tuning;
    }
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setString(kTuningScaleKey, path);
        configuration->save();
    }
    engineEvents->tuningChanged.fire(this);
    return true;
}

void VorInstrument::setTuningBaseNote(int note)
{
    {
        // The scale is changed in place here, so blocks must stay out while its base moves.
        ScopedProcessingSuspension suspension(this);
        tuningScale.setBaseNote(note);
    }
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setInt(kTuningBaseNoteKey, note);
        configuration->save();
    }
    engineEvents->tuningChanged.fire(this);
}

void VorInstrument::setTuningBaseFrequency(float hertz)
{
    {
        ScopedProcessingSuspension suspension(this);
        tuningScale.setBaseFrequency(hertz);
    }
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setFloat(kTuningBaseFrequencyKey, hertz);
        configuration->save();
    }
    engineEvents->tuningChanged.fire(this);
}

// ---- Parameters.

std::uint32_t VorInstrument::getControlPeriod()
{
    // The project's control rate serves as a length in samples. A negative one becomes 0, which
    // start takes to mean no clock.
    return project != nullptr ? static_cast<std::uint32_t>(std::max(project->controlRate, 0))
                              : static_cast<std::uint32_t>(VorProject::kDefaultControlRate);
}

float VorInstrument::getControlPeriodInverse()
{
    if (project == nullptr)
        return VorProject::kDefaultControlRateInverse;
    // A rate of 0 has no inverse, so 1 stands in for it.
    return project->controlRate == 0 ? 1.0f : project->controlRateInverse;
}

const VorInstrument::ParameterTable& VorInstrument::parameterTable()
{
    using Row = ParameterTable::Row;
    // Fills the places of parameters that are not used, so that those behind them keep their
    // index. Rows are matched by position, and the assertion below checks their number, not their
    // order.
    static constexpr Row kUnused = row<VorInstrument>(kUnusedName);
    static constexpr Row kRows[] = {
        row<VorInstrument>(kLevelName)
            .byDefault(kDefaultLevel)
            .shownBy(&ParameterTable::member<VorInstrument, &VorInstrument::levelText>),
        row<VorInstrument>(kPanName).byDefault(kDefaultPan).shownAs(&Vudarar::formatPan),
        row<VorInstrument>(kTransposeName).byDefault(kDefaultTranspose).shownAs(&VorInstrument::transposeText),
        kUnused,
        kUnused,
        kUnused,
        row<VorInstrument>(kWetName)
            .byDefault(kDefaultWet)
            .namedBy(&ParameterTable::memberName<VorInstrument, &VorInstrument::wetName>),
    };
    static_assert(std::size(kRows) == kNumParameters, "a row per parameter");
    static constexpr ParameterTable kTable(kLevelParameter, kRows);
    return kTable;
}

std::string VorInstrument::getParameterName(int index)
{
    const ParameterTable::Row* row = parameterTable().find(index);
    // An index outside the table gets the unused name, while getParameterDefault passes it to the
    // base class.
    return row != nullptr ? ParameterTable::nameOf(*row, *this, index) : std::string(kUnusedName);
}

float VorInstrument::getParameterDefault(int index)
{
    const ParameterTable::Row* row = parameterTable().find(index);
    return row != nullptr ? row->defaultValue : Vudarar::InternalPlugin::getParameterDefault(index);
}

// The wet parameter shows as unused on a synth, in step with applyParameter, which ignores it
// there.
std::string VorInstrument::wetName(int) { return isSynth ? kUnusedName : std::string(); }

bool VorInstrument::isParameterBipolar(int index) { return index == kPanParameter || index == kTransposeParameter; }

namespace {

int transposeOf(float value)
{
    // The cast cuts off the fraction, so the offset added first decides where one semitone gives
    // way to the next. With an offset below 1, a value of 0 gives the lowest transpose,
    // -kTransposeRange.
    return static_cast<int>(value * VorInstrument::kTransposeSteps + VorInstrument::kRoundingOffset) -
        VorInstrument::kTransposeRange;
}

} // namespace

void VorInstrument::applyParameter(int index, float value)
{
    // Raised for every index, whichever thread the change comes from; the refresh itself is left
    // to pollRefresh.
    refreshWanted.store(true, std::memory_order_release);
    switch (index) {
    case kLevelParameter:
        levelGain = value * (project != nullptr ? project->instrumentOutputGain : VorProject::kDefaultGain);
        break;
    case kPanParameter: {
        // Dividing by the centre value makes the centre play at unity instead of 3 dB down. With a
        // centre of 0.5, full right gives sin(π/2) / sin(π/4), about 1.414, on the right and 0 on
        // the left.
        const float centre = panCurve(kPanCentre);
        panLeftGain = panCurve(1.0f - value) / centre;
        panRightGain = panCurve(value) / centre;
        break;
    }
    case kTransposeParameter:
        transposeSemitones.store(static_cast<float>(transposeOf(value)), std::memory_order_relaxed);
        break;
    case kWetParameter:
        if (!isSynth)
            wetGain.setTarget(value);
        break;
    default:
        break;
    }
}

std::string VorInstrument::getParameterDisplay(int index, float value)
{
    // A row without a text of its own falls through to the base class's display.
    if (const ParameterTable::Row* row = parameterTable().find(index))
        if (std::optional<std::string> text = ParameterTable::textOf(*row, *this, index, value))
            return *text;
    return Vudarar::InternalPlugin::getParameterDisplay(index, value);
}

std::string VorInstrument::levelText(int, float value)
{
    // The same product as in applyParameter, so the text shows the gain in use and not the raw
    // parameter value.
    const float level = value * (project != nullptr ? project->instrumentOutputGain : VorProject::kDefaultGain);
    // Written as a negated comparison so that NaN also takes the silent text; it keeps log10 away
    // from zero too.
    if (!(level >= kMinimumShownLevel))
        return kSilentLevelText;
    return fmt::format("{:.1f} dB", kDecibelsPerDecade * std::log10(level));
}

std::string VorInstrument::transposeText(float value) { return fmt::format("{}", transposeOf(value)); }

bool VorInstrument::pollRefresh(void*&)
{
    // The exchange folds all changes since the last tick into one refresh. A change arriving
    // during the refresh raises the flag again for the next tick.
    if (refreshWanted.exchange(false, std::memory_order_acq_rel))
        scheduleRefresh();
    return true;
}

// ---- Modules.

template <typename Rack>
auto VorInstrument::addInstrumentModule(Rack& rack, const std::string& tag, const std::string& uid, bool notifyHook)
    -> decltype(rack.addPlugin(tag, uid))
{
    // The rack creates, registers and may replace a module: no prepare walks the registry meanwhile.
    Vudarar::StructureLock structure(this);
    auto* module = rack.addPlugin(tag, uid);
    if (module == nullptr)
        return nullptr;
    {
        // The rack has published the module already: the audio thread may be walking it.
        ScopedProcessingSuspension suspension(this);
        // A module at instrument level belongs to no layer. Level and owners are set before the
        // voices restart, so the new voices are built for the right place.
        module->assignProcessingLevel(VorPlugin::kGlobalLevel);
        module->setOwnerLayer(nullptr);
        module->setOwnerInstrument(this);
        module->restartVoices(notifyHook, true);
    }
    // Sent after the suspension has closed, though the structure lock is still held.
    notifyInstrumentUpdated(false);
    return module;
}

VorEffect* VorInstrument::addEffect(const std::string& tag, const std::string& uid)
{
    return addInstrumentModule(effects, tag, uid, true);
}

VorModulator* VorInstrument::addModulator(const std::string& tag, const std::string& uid)
{
    return addInstrumentModule(modulators, tag, uid, true);
}

VorMidiPlayer* VorInstrument::addMidiPlayer(const std::string& tag, const std::string& uid)
{
    return addInstrumentModule(midiPlayers, tag, uid, false);
}

VorUtility* VorInstrument::addUtility(const std::string& tag, const std::string& uid)
{
    return addInstrumentModule(utilities, tag, uid, false);
}

VorLayerBase* VorInstrument::addLayer()
{
    Vudarar::StructureLock structure(this);
    const LayerCreator creator = getLayerCreator();
    VorLayerBase* layer = creator != nullptr ? creator(this, std::string()) : nullptr;
    if (layer == nullptr)
        return nullptr;
    layer->start();
    layer->setOwnerInstrument(this);
    // The voices are restarted before the rack holds the layer, so no suspension is needed here,
    // unlike in addInstrumentModule, where the rack already has the module.
    layer->restartVoices(false, false);
    layers->addPlugin(layer, false);
    return layer;
}

void VorInstrument::stopAllVoices()
{
    // Voices stop at once, without a fade. The keyboard state is reset as well, so that no key
    // stays shown as down for a note that is gone.
    modulators.forEachPlugin([](VorModulator* module) { module->stopAllVoices(false); });
    layers->forEachPlugin([](VorLayerBase* layer) { layer->stopAllVoices(false); });
    effects.forEachPlugin([](VorEffect* module) { module->stopAllVoices(false); });
    midiPlayers.forEachPlugin([](VorMidiPlayer* module) { module->stopAllVoices(false); });
    utilities.forEachPlugin([](VorUtility* module) { module->stopAllVoices(false); });
    if (Vudarar::MidiKeyboardState* keyboard = getKeyboardState())
        keyboard->reset();
}

void VorInstrument::notifyInstrumentUpdated(bool queued)
{
    // With a queue the event is handed over from whichever thread calls. Without one it fires
    // directly, and just for an unqueued call on the UI thread; otherwise it is dropped.
    if (Vudarar::HostRunnableQueue* queue = Vudarar::getHostRunnableQueue(owner)) {
        queue->postEvent(engineEvents->instrumentUpdated, this, queued);
        return;
    }
    if (!queued && Vudarar::isUiThread())
        engineEvents->instrumentUpdated.fire(this);
}

void VorInstrument::registerPlugin(VorPlugin* module)
{
    if (module == nullptr)
        return;
    const VorPluginInfo* info = module->getPluginInfo();
    // One target per module, however often it registers. A new one may be what some parameter
    // reference was waiting for, so the unresolved ones are tried again.
    if (parameterTargets.find(module) == parameterTargets.end()) {
        parameterTargets.emplace(module,
                                 std::make_unique<ModuleParameterTarget>(
                                     module, info != nullptr && info->key != nullptr ? info->key : std::string()));
        resolveMissingParameterTargets();
    }
    auto* bus = info != nullptr && info->hasFlag(VorPluginFlags::kEffectBus) ? dynamic_cast<VorEffect*>(module) : nullptr;
    if (bus == nullptr)
        return;
    EffectBusList* current = effectBuses.load(std::memory_order_seq_cst);
    if (std::find(current->begin(), current->end(), bus) != current->end())
        return;
    // During a load the list is extended in place, without the copy and the wait for each bus.
    if (loadingState) {
        current->push_back(bus);
        return;
    }
    // Readers may be walking the current list, so a changed copy replaces it. The wait comes after
    // the exchange: later readers find the new list, and the old one can go when the earlier ones
    // have left.
    auto next = std::make_unique<EffectBusList>(*current);
    next->push_back(bus);
    EffectBusList* previous = effectBuses.exchange(next.release(), std::memory_order_seq_cst);
    waitForReaders(effectBusesReaders);
    delete previous;
}

void VorInstrument::moduleUidChanged(VorPlugin* module)
{
    // A new uid can match a reference that found nothing before. Modules without a target are
    // ignored, since findModule could not return them.
    if (module != nullptr && parameterTargets.find(module) != parameterTargets.end())
        resolveMissingParameterTargets();
}

void VorInstrument::resolveMissingParameterTargets()
{
    // The applies off the UI thread reach only cached targets; a load resolves them all at its end.
    if (project != nullptr && !loadingState)
        project->getParametersDefinition().resolveMissingTargets(*this);
}

void VorInstrument::unregisterPlugin(VorPlugin* module)
{
    if (module == nullptr)
        return;
    const auto target = parameterTargets.find(module);
    // The project drops its references while the target still exists; the entry itself is erased
    // at the very end.
    if (target != parameterTargets.end() && project != nullptr)
        project->getParametersDefinition().forgetModule(target->second.get());

    EffectBusList* current = effectBuses.load(std::memory_order_seq_cst);
    // The module must still be a complete object here. Called from a base destructor, the cast
    // would give null and the bus would stay in the list.
    auto* bus = dynamic_cast<VorEffect*>(module);
    if (bus != nullptr && std::find(current->begin(), current->end(), bus) != current->end()) {
        if (loadingState) {
            current->erase(std::remove(current->begin(), current->end(), bus), current->end());
        } else {
            auto next = std::make_unique<EffectBusList>(*current);
            next->erase(std::remove(next->begin(), next->end(), bus), next->end());
            EffectBusList* previous = effectBuses.exchange(next.release(), std::memory_order_seq_cst);
            waitForReaders(effectBusesReaders);
            delete previous;
        }
    }
    if (target != parameterTargets.end())
        parameterTargets.erase(target);
}

VorInstrument::EffectBusList VorInstrument::getEffectBuses() const
{
    // The copy is made inside the reader scope, so the caller may keep it after the list has been
    // replaced.
    ReaderScope reader(effectBusesReaders);
    const EffectBusList* current = effectBuses.load(std::memory_order_seq_cst);
    return current != nullptr ? *current : EffectBusList();
}

ParameterTargetModule* VorInstrument::findModule(const std::string& uid) const
{
    const auto found = registry.find(uid);
    if (!found)
        return nullptr;
    // A uid can be in the registry before its module has a target; that case gives null, just like
    // an unknown uid.
    const auto target = parameterTargets.find(*found);
    return target != parameterTargets.end() ? target->second.get() : nullptr;
}

void VorInstrument::growLinkPool(std::size_t count)
{
    // Growing by nothing would still stop the audio for a moment, so it returns early.
    if (count == 0)
        return;
    ScopedProcessingSuspension suspension(this);
    linkPool.grow(count);
}

void VorInstrument::resetNoteCounters()
{
    heldNotes.store(0, std::memory_order_relaxed);
    notesStarted.store(0, std::memory_order_relaxed);
}

// ---- Suspension handshake.

VorInstrument::ProcessingReader::ProcessingReader(VorInstrument& instrument)
    : scope(instrument.blocksInProcess), open(instrument.suspendCount.load(std::memory_order_seq_cst) == 0)
{
}

void VorInstrument::suspendProcessing()
{
    // A prepare on the host's thread finishes first; none starts until the matching resume.
    lockStructure();
    // The count rises before the wait, while a block enrols before it reads the count. So either
    // the block sees the suspension or the wait sees the block; in the other order a block could
    // slip in between. A thread that is itself enrolled must not call this, as it would wait for
    // itself.
    suspendCount.fetch_add(1, std::memory_order_seq_cst);
    waitForReaders(blocksInProcess);
}

void VorInstrument::resumeProcessing()
{
    // Readers that enrolled during the suspension and found it closed leave before the count
    // falls. Suspensions nest by counting, so processing opens again when the last one ends, and
    // the structure lock is released after that step.
    waitForReaders(blocksInProcess);
    suspendCount.fetch_sub(1, std::memory_order_seq_cst);
    unlockStructure();
}
