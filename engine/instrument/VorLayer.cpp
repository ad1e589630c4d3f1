/*
 * Holds the modules of one instrument layer and keeps their lists, modulation, gain and load
 * figures in step. Effects and modulators are filed twice, in a view listing them all and in an
 * owning rack picked by processing level, so adding, removing and refiling must change both sides.
 * The main envelope, the modulation processor and the layer-wide oscillator module sit in atomic
 * pointers: the last two are unpublished first, then released once partReaders has drained.
 * Structural changes end in updateCostEstimate, whose sums getEstimatedCost combines with the
 * polyphony. Level and pan travel from parameters through the modulation processor into per-side
 * ramp targets.
 */
#include "engine/instrument/VorLayer.h"

#include "dsp/base/math/DspMath.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "framework/threading/ReaderCount.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/plugin/StructureLock.h"
#include "framework/voices/QuarterWave.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Detaches `module` from `rack` when the rack holds that very module under its uid.
template <typename Rack>
bool detachIfHeld(Rack& rack, VorPlugin* module)
{
    // The uid is copied so that it stays valid through the detach. A different module filed under
    // the same uid counts as not held, and the rack is then left untouched.
    const std::string uid = module->getUid();
    VorPlugin* held = rack.findPlugin(uid);
    if (held == nullptr || held != module)
        return false;
    rack.detachPlugin(uid);
    return true;
}

// Lets one lambda taking VorPlugin* serve racks of different element types, because the derived
// pointer converts on the way in. The function is captured by reference and is needed only while
// the walk lasts.
template <typename Rack, typename Function>
void forEachIn(Rack& rack, Function&& function)
{
    rack.forEachPlugin([&function](VorPlugin* module) { function(module); });
}

} // namespace

const VorPluginInfo VorLayer::kPluginInfo { kRecordTag, kRecordName, "", 0, 0, kLoadWeight };

VorLayerBase* VorLayer::create(VorInstrument* instrument, const std::string& uid)
{
    return new VorLayer(instrument, uid);
}

VorLayer::VorLayer(IVorInstrument* instrument, const std::string& uid)
    : VorLayerBase(instrument, uid),
      layerSettings(std::make_unique<LayerSettings>(this)),
      oscs(instrument, this),
      allEffects(instrument, this),
      allModulators(instrument, this),
      preFaderEffects(instrument, this),
      postFaderEffects(instrument, this),
      voiceEffects(instrument, this),
      voiceModulators(instrument, this),
      layerModulators(instrument, this),
      midiPlayers(instrument, this)
{
    // The two views list modules that other racks own, so destroyRack is called on them without
    // destroying anything.
    allEffects.setView(true);
    allModulators.setView(true);
    resizeParameters(kNumLayerParameters);
    assignProcessingLevel(kPerVoiceLevel);
    settings = layerSettings.get();
    // The release store pairs with acquire reads, so a thread that sees the pointer also sees a
    // fully built processor.
    processor.store(new VorLayerModulationProcessor(this), std::memory_order_release);
    // A default picojson value is null rather than an object, so createGlobalOscParameters skips
    // setState and the module keeps its initial state.
    createGlobalOscParameters(picojson::value());
    setInstanceName(kInstanceName);
    updateCostEstimate();
    // Registration comes last, once the racks, settings and processor are in place. The destructor
    // mirrors this by unregistering first.
    registerLiveLayer();
}

VorLayer::~VorLayer()
{
    unregisterLiveLayer();
    // Normally done by unregisterFromOwner; a layer deleted directly still ends its modules.
    removeAllModules(false);
    // The base class destructor still runs after the members are gone, so its settings pointer
    // must not be left aimed at the freed layerSettings. A pointer to some other settings object
    // is left alone.
    if (settings == layerSettings.get())
        settings = nullptr;
}

// ---- Lifecycle

void VorLayer::unregisterFromOwner()
{
    // The layer-wide module goes first, so removeAllModules finds a null pointer there and skips
    // its own branch for it. The destructor's later call then meets racks that are already empty.
    destroyGlobalOscParameters();
    removeAllModules(false);
    VorPlugin::unregisterFromOwner();
}

void VorLayer::start()
{
    heldNotes.store(0, std::memory_order_relaxed);
    glideOffset.store(0.0f, std::memory_order_relaxed);
    clearDeclickTail();
    VorPlugin::start();
    applyMeterSettings();
    // The processor is seeded with the plain parameter values before the modules start and before
    // initLevelRamp, which reads level and pan back from it. Seeding later would start the ramp
    // from stale values.
    if (VorLayerModulationProcessor* target = getModulationProcessor())
        for (int i = 0; i < kNumLayerParameters; ++i)
            target->setModulationValue(i, getParameter(i));
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        layerWide->start();
    const auto startModule = [](VorPlugin* module) { module->start(); };
    forEachIn(oscs, startModule);
    forEachIn(voiceEffects, startModule);
    forEachIn(preFaderEffects, startModule);
    forEachIn(postFaderEffects, startModule);
    forEachIn(voiceModulators, startModule);
    forEachIn(layerModulators, startModule);
    forEachIn(midiPlayers, startModule);
    // Runs after the parameters are seeded, so the ramp begins settled on the real level instead
    // of sliding up to it.
    initLevelRamp();
}

void VorLayer::stop()
{
    const auto stopModule = [](VorPlugin* module) { module->stop(); };
    // Walking the views reaches the effects and modulators of all processing levels in one pass
    // each, while start() walks the owning racks. Walking both here would stop those modules
    // twice. The base class stops last, after its modules.
    forEachIn(allModulators, stopModule);
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        layerWide->stop();
    forEachIn(oscs, stopModule);
    forEachIn(allEffects, stopModule);
    forEachIn(midiPlayers, stopModule);
    VorPlugin::stop();
}

void VorLayer::suspend()
{
    VorPlugin::suspend();
    wakeFromSleep();
    const auto suspendModule = [](VorPlugin* module) { module->suspend(); };
    forEachIn(oscs, suspendModule);
    forEachIn(voiceEffects, suspendModule);
    forEachIn(preFaderEffects, suspendModule);
    forEachIn(postFaderEffects, suspendModule);
    forEachIn(voiceModulators, suspendModule);
    forEachIn(layerModulators, suspendModule);
    forEachIn(midiPlayers, suspendModule);
    // Voices are stopped after the modules have been suspended, with the same call killAllVoices
    // makes.
    VorPlugin::stopAllVoices(true);
}

void VorLayer::resume()
{
    VorPlugin::resume();
    const auto resumeModule = [](VorPlugin* module) { module->resume(); };
    forEachIn(oscs, resumeModule);
    forEachIn(voiceEffects, resumeModule);
    forEachIn(preFaderEffects, resumeModule);
    forEachIn(postFaderEffects, resumeModule);
    forEachIn(voiceModulators, resumeModule);
    forEachIn(layerModulators, resumeModule);
    forEachIn(midiPlayers, resumeModule);
}

void VorLayer::setSampleRate(float rate)
{
    heldNotes.store(0, std::memory_order_relaxed);
    clearDeclickTail();
    // The new rate is passed in directly because the base class is told about it only on the next
    // line, so getSampleRate() cannot be relied on here.
    initLevelRampAt(rate);
    VorPlugin::setSampleRate(rate);
}

void VorLayer::setSealed(bool seal)
{
    VorPlugin::setSealed(seal);
    const auto sealModule = [seal](VorPlugin* module) { module->setSealed(seal); };
    forEachIn(midiPlayers, sealModule);
    forEachIn(oscs, sealModule);
    forEachIn(preFaderEffects, sealModule);
    forEachIn(postFaderEffects, sealModule);
    forEachIn(voiceEffects, sealModule);
    forEachIn(layerModulators, sealModule);
    // Voice modulators stay editable in a sealed layer.
    forEachIn(voiceModulators, [](VorPlugin* module) { module->setSealed(false); });
}

void VorLayer::restartVoices(bool notifyHook, bool startGlobal)
{
    VorPlugin::restartVoices(notifyHook, startGlobal);
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        layerWide->restartVoices(notifyHook, startGlobal);
}

void VorLayer::applyMeterSettings()
{
    vuMeter->setDbRange(layerSettings->dbMin, layerSettings->dbMax);
    vuMeter->setDbMode(layerSettings->dbMode);
}

// ---- The layer-wide module and the modulation processor

void VorLayer::createGlobalOscParameters(const picojson::value& state)
{
    // The module is started, loaded and tied to the layer before the release store publishes it,
    // so a reader never meets it half set up. The store overwrites the old pointer without
    // destroying it, so an existing module has to go through destroyGlobalOscParameters first.
    auto* module = new LayerGlobalOscParameters(getOwnerInstrument(), this);
    // In a layer that is not running the module stays unstarted, and VorLayer::start() starts it
    // along with the others.
    if (isStarted())
        module->start();
    if (state.is<picojson::object>())
        module->setState(state);
    module->setOwnerLayer(this);
    globalOsc.store(module, std::memory_order_release);
}

void VorLayer::destroyGlobalOscParameters()
{
    // The order matters: the exchange keeps new readers from getting the module, the wait lets
    // those already holding it finish, and only then is it destroyed. Calling this with no module
    // present does nothing beyond the wait.
    LayerGlobalOscParameters* module = globalOsc.exchange(nullptr, std::memory_order_acq_rel);
    waitForReaders(partReaders);
    if (module != nullptr)
        module->destroy();
}

std::unique_ptr<VorLayer::VorLayerModulationProcessor> VorLayer::takeModulationProcessor()
{
    // Hands ownership to the caller once no reader can still be using the processor. Until one is
    // restored, computeLevelTargets finds none and yields zero gain on both sides.
    std::unique_ptr<VorLayerModulationProcessor> taken(processor.exchange(nullptr, std::memory_order_acq_rel));
    waitForReaders(partReaders);
    return taken;
}

void VorLayer::restoreModulationProcessor(std::unique_ptr<VorLayerModulationProcessor> kept)
{
    // The replaced processor is held in a local so that it is deleted when the function returns,
    // after the wait. Passing null is allowed and leaves the layer without a processor.
    std::unique_ptr<VorLayerModulationProcessor> previous(processor.exchange(kept.release(), std::memory_order_acq_rel));
    waitForReaders(partReaders);
}

// ---- Modules

VorOsc* VorLayer::addOscillator(const std::string& tag, const std::string& uid)
{
    // The structure lock covers the whole change, from creating the module to the new cost
    // estimate. The other add methods follow the same pattern, and a failed creation returns
    // before anything else is altered.
    Vudarar::StructureLock structure(getOwnerInstrument());
    VorOsc* osc = oscs.addPlugin(tag, uid);
    if (osc == nullptr)
        return nullptr;
    osc->setOwnerLayer(this);
    osc->assignProcessingLevel(kPerVoiceLevel);
    osc->restartVoices(false, false);
    updateCostEstimate();
    return osc;
}

VorEffect* VorLayer::addEffect(const std::string& tag, const std::string& uid)
{
    Vudarar::StructureLock structure(getOwnerInstrument());
    // Created through the view but never put in place of another module there: the view owns none.
    VorEffect* effect = allEffects.createPlugin(tag, uid);
    if (effect == nullptr)
        return nullptr;
    effect->setInstanceName(effect->getPluginName(false));
    // The view gets the effect first and the owning rack further down. Both entries are needed:
    // removeModule looks in the view before the owners, and refileEffects rebuilds the owners from
    // the view.
    allEffects.addPlugin(effect, false);
    effect->setOwnerLayer(this);
    // The level must be assigned before the owning rack is chosen, since the choice reads it back
    // from the effect. Per-voice goes to voiceEffects, global to preFaderEffects, and any other
    // level to postFaderEffects.
    effect->assignProcessingLevel(effect->getDefaultProcessingLevel());
    const int level = effect->getProcessingLevel();
    EffectsStack& owner = level == kPerVoiceLevel ? voiceEffects : level == kGlobalLevel ? preFaderEffects : postFaderEffects;
    owner.addPlugin(effect, false);
    effect->restartVoices(true, true);
    updateCostEstimate();
    return effect;
}

VorModulator* VorLayer::addModulator(const std::string& tag, const std::string& uid)
{
    Vudarar::StructureLock structure(getOwnerInstrument());
    VorModulator* modulator = layerModulators.createPlugin(tag, uid);
    if (modulator == nullptr)
        return nullptr;
    modulator->setInstanceName(modulator->getPluginName(false));
    allModulators.addPlugin(modulator, false);
    modulator->setOwnerLayer(this);
    modulator->assignProcessingLevel(modulator->getDefaultProcessingLevel());
    // Modulators have just two owning racks: whatever is not per-voice goes to layerModulators.
    ModulatorsStack& owner = modulator->getProcessingLevel() != kPerVoiceLevel ? layerModulators : voiceModulators;
    owner.addPlugin(modulator, false);
    modulator->restartVoices(true, true);
    // The first modulator able to act as the layer envelope takes the role. Later ones leave the
    // current main envelope in place.
    if (modulator->canBeLayerEnvelope() && getMainEnvelope() == nullptr)
        setMainEnvelope(modulator);
    updateCostEstimate();
    return modulator;
}

VorMidiPlayer* VorLayer::addMidiPlayer(const std::string& tag, const std::string& uid)
{
    Vudarar::StructureLock structure(getOwnerInstrument());
    VorMidiPlayer* player = midiPlayers.addPlugin(tag, uid);
    if (player == nullptr)
        return nullptr;
    player->setOwnerLayer(this);
    player->assignProcessingLevel(player->getDefaultProcessingLevel());
    player->restartVoices(true, true);
    updateCostEstimate();
    return player;
}

VorPlugin* VorLayer::addCopyOfModule(VorPlugin* source)
{
    if (source == nullptr)
        return nullptr;
    // The source's path serves as the tag for creating the copy. The casts pick the matching add
    // method, which files the copy and takes the structure lock itself; a module of none of the
    // four kinds gives null.
    const std::string tag = source->getPath();
    VorPlugin* copy = nullptr;
    if (dynamic_cast<VorOsc*>(source) != nullptr)
        copy = addOscillator(tag, std::string());
    else if (dynamic_cast<VorEffect*>(source) != nullptr)
        copy = addEffect(tag, std::string());
    else if (dynamic_cast<VorModulator*>(source) != nullptr)
        copy = addModulator(tag, std::string());
    else if (dynamic_cast<VorMidiPlayer*>(source) != nullptr)
        copy = addMidiPlayer(tag, std::string());
    if (copy == nullptr)
        return nullptr;
    picojson::value state(picojson::object {});
    source->getState(state);
    // The state was read from the source, so its uids are reworked before the copy loads it.
    // Loading it unchanged could leave two modules claiming the same identity.
    copy->updateUids(state, std::string());
    {
        // The copy already plays in the layer: its state is taken with processing held.
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        copy->setState(state);
    }
    // A copy of a sealed module is explicitly unsealed after its state has been applied.
    if (source->isSealed())
        copy->setSealed(false);
    // The add method estimated the cost before the copied state was loaded, so the sums are taken
    // again now.
    updateCostEstimate();
    return copy;
}

bool VorLayer::removeModule(VorPlugin* module)
{
    if (module == nullptr)
        return false;
    // The role is cleared before the module leaves its racks, so the main envelope pointer does
    // not outlive the module's place in the layer.
    if (module == getMainEnvelope())
        mainEnvelope.store(nullptr, std::memory_order_release);
    bool held = false;
    if (detachIfHeld(allEffects, module)) {
        held = true;
        // The chain stops at the first rack that held the effect, which is enough because an
        // effect has one owning rack. The result is ignored since the view has already shown that
        // the layer held it.
        detachIfHeld(preFaderEffects, module) || detachIfHeld(postFaderEffects, module)
            || detachIfHeld(voiceEffects, module);
    } else if (detachIfHeld(allModulators, module)) {
        held = true;
        detachIfHeld(voiceModulators, module) || detachIfHeld(layerModulators, module);
    } else {
        held = detachIfHeld(midiPlayers, module) || detachIfHeld(oscs, module);
    }
    if (held)
        updateCostEstimate();
    // The module is detached but destroy() is not called on it here, unlike in removeAllModules.
    // False means that no rack held this very object, and the cost estimate is then left as it
    // was.
    return held;
}

void VorLayer::refileEffects()
{
    // Slot 0 takes per-voice effects, slot 1 global ones and slot 2 the rest. Walking the view
    // keeps its order inside each slot: levels per-voice, global, per-voice give the first and
    // third effect in slot 0 and the second in slot 1.
    std::vector<VorEffect*> byLevel[3];
    allEffects.forEachPlugin([&byLevel](VorEffect* effect) {
        const int level = effect->getProcessingLevel();
        byLevel[level == kPerVoiceLevel ? 0 : level == kGlobalLevel ? 1 : 2].push_back(effect);
    });
    {
        // The three lists change within one suspension, so processing does not run while an effect
        // is listed in two racks or in none. The change notices wait until processing may resume.
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        voiceEffects.updatePluginList([&byLevel](std::vector<VorEffect*>* list) { *list = byLevel[0]; });
        preFaderEffects.updatePluginList([&byLevel](std::vector<VorEffect*>* list) { *list = byLevel[1]; });
        postFaderEffects.updatePluginList([&byLevel](std::vector<VorEffect*>* list) { *list = byLevel[2]; });
    }
    voiceEffects.pluginsChanged();
    preFaderEffects.pluginsChanged();
    postFaderEffects.pluginsChanged();
    updateCostEstimate();
}

void VorLayer::refileModulators()
{
    std::vector<VorModulator*> perVoice;
    std::vector<VorModulator*> global;
    allModulators.forEachPlugin([&perVoice, &global](VorModulator* modulator) {
        (modulator->getProcessingLevel() == kPerVoiceLevel ? perVoice : global).push_back(modulator);
    });
    // Only a per-voice envelope ends the layer's voices: a main envelope switched to a global level
    // hands the role to the first per-voice envelope (none when there is none), as a load does.
    VorModulator* main = getMainEnvelope();
    // The main envelope keeps its role as long as it is still per-voice, even when another
    // candidate stands before it in the list.
    const bool mainStaysPerVoice = main != nullptr && std::find(perVoice.begin(), perVoice.end(), main) != perVoice.end();
    VorModulator* nextMain = main;
    if (!mainStaysPerVoice) {
        const auto candidate = std::find_if(perVoice.begin(), perVoice.end(),
                                            [](VorModulator* modulator) { return modulator->canBeLayerEnvelope(); });
        nextMain = candidate != perVoice.end() ? *candidate : nullptr;
    }
    {
        // Both lists and the main envelope switch together under one suspension, so voices do not
        // run with a main envelope that has already moved to the layer rack.
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        voiceModulators.updatePluginList([&perVoice](std::vector<VorModulator*>* list) { *list = perVoice; });
        layerModulators.updatePluginList([&global](std::vector<VorModulator*>* list) { *list = global; });
        if (nextMain != main)
            mainEnvelope.store(nextMain, std::memory_order_release);
    }
    // Listeners are told after the suspension has ended, and only when the role really moved. The
    // new envelope may be null.
    if (nextMain != main && events != nullptr)
        events->layerEnvelopeChanged.fire(this, nextMain);
    voiceModulators.pluginsChanged();
    layerModulators.pluginsChanged();
    updateCostEstimate();
}

// Empties a rack and, for an owning rack, destroys what it held. The pointers are copied out first
// because clearing the list would lose them, and destruction waits until the empty list is
// published. For a view, passing false drops the entries and leaves the modules to their owning
// racks.
template <typename Rack>
void VorLayer::destroyRack(Rack& rack, bool destroyModules)
{
    std::vector<VorPlugin*> held;
    held.reserve(rack.getNumPlugins());
    for (std::size_t i = 0; i < rack.getNumPlugins(); ++i)
        held.push_back(rack.getPlugin(i));
    // Publishes the empty list and waits until no walk holds the old one.
    rack.updatePluginList([](auto* list) { list->clear(); });
    if (destroyModules)
        for (VorPlugin* module : held)
            module->destroy();
    rack.pluginsChanged();
}

void VorLayer::removeAllModules(bool notify)
{
    // The uids are gathered while the modules still exist, because the events fire after they are
    // destroyed. Only owning racks are read, so an effect or modulator that is also in a view is
    // not reported twice. Without notify the list stays empty and no event is sent.
    std::vector<std::string> uids;
    if (notify) {
        uids.reserve(kRemovedUidsReserve);
        const auto collect = [&uids](VorPlugin* module) { uids.push_back(module->getUid()); };
        forEachIn(oscs, collect);
        forEachIn(preFaderEffects, collect);
        forEachIn(postFaderEffects, collect);
        forEachIn(voiceEffects, collect);
        forEachIn(voiceModulators, collect);
        forEachIn(layerModulators, collect);
        forEachIn(midiPlayers, collect);
    }
    // Cleared before any rack is emptied, so the pointer never refers to a destroyed envelope.
    mainEnvelope.store(nullptr, std::memory_order_release);
    // The views go first, so they never list a destroyed module.
    destroyRack(allEffects, false);
    destroyRack(allModulators, false);
    destroyRack(oscs, true);
    destroyRack(preFaderEffects, true);
    destroyRack(postFaderEffects, true);
    destroyRack(voiceEffects, true);
    destroyRack(voiceModulators, true);
    destroyRack(layerModulators, true);
    destroyRack(midiPlayers, true);

    // The returned owner is discarded, which deletes the processor at the end of this statement,
    // after its readers have finished.
    takeModulationProcessor();
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters()) {
        // The uid has to be read before the next call destroys the module.
        if (notify)
            uids.push_back(layerWide->getUid());
        destroyGlobalOscParameters();
    }
    updateCostEstimate();

    if (events == nullptr || getOwnerInstrument() == nullptr)
        return;
    for (const std::string& uid : uids) {
        // Checked again on each round, because a callback may drop the last listener while the
        // loop is running.
        if (events->pluginRemoved.getCallbackCount() == 0)
            break;
        events->pluginRemoved.fire(uid);
    }
}

void VorLayer::setMainEnvelope(VorModulator* envelope)
{
    // The pointer is stored before the event fires, so a listener that asks the layer already gets
    // the new envelope. Null is accepted and clears the role.
    mainEnvelope.store(envelope, std::memory_order_release);
    if (events != nullptr)
        events->layerEnvelopeChanged.fire(this, envelope);
}

// ---- Level and pan ramp

void VorLayer::computeLevelTargets(float& left, float& right)
{
    // The zero level is also the fallback: without a modulation processor both targets come out as
    // 0, whatever the pan.
    float level = 0.0f;
    float pan = kDefaultPan;
    {
        // The reader scope keeps the processor alive while it is read, as takeModulationProcessor
        // waits for partReaders before giving it away. Both values are copied out so the scope can
        // end before the gains are worked out.
        ReaderScope reading(partReaders);
        if (const VorLayerModulationProcessor* target = getModulationProcessor()) {
            level = target->getModulationValue(kLevelParameter);
            pan = target->getModulationValue(kPanParameter);
        }
    }
    const VorProject* owningProject = getProject();
    const float compensation = owningProject != nullptr ? owningProject->panCenterGainCompensation : VorProject::kDefaultGain;
    Vudarar::computePanGains(pan, compensation, left, right);
    // The pan gains are scaled by the level: gains of 0.5 and 0.8 at level 0.5 become 0.25 and
    // 0.4.
    left *= level;
    right *= level;
}

void VorLayer::initLevelRamp() { initLevelRampAt(getSampleRate()); }

void VorLayer::initLevelRampAt(float sampleRate)
{
    const float timeMs = layerSettings->levelDezipperTimeMs;
    // Rate times time is the ramp length in samples, and a longer ramp brings the coefficient
    // closer to 1: 480 samples give exp(-2π / 480), about 0.987. A zero time would divide by zero
    // and a negative rate would push the result above 1, so both cases use 0.
    const float coefficient =
        timeMs == 0.0f || sampleRate <= 0.0f ? 0.0f : std::exp(-Ysk::Z5M::DspMath::kTwoPi / (sampleRate * timeMs * kSecondsPerMillisecond));
    float targets[2];
    computeLevelTargets(targets[0], targets[1]);
    for (std::size_t side = 0; side < levelRamp.size(); ++side) {
        LevelRamp& ramp = levelRamp[side];
        ramp.coefficient = coefficient;
        ramp.target = targets[side];
        // Current equals target, so a fresh ramp has no distance to cover and can be marked
        // settled.
        ramp.current = targets[side];
        ramp.threshold = kMinimumArrivalThreshold;
        ramp.settled = true;
    }
}

void VorLayer::updateLevelRamp()
{
    float targets[2];
    computeLevelTargets(targets[0], targets[1]);
    for (std::size_t side = 0; side < levelRamp.size(); ++side) {
        LevelRamp& ramp = levelRamp[side];
        ramp.target = targets[side];
        // The arrival threshold is a share of the distance still to go, so a large move may end
        // with a larger last step than a small one. The minimum keeps it from shrinking to nothing
        // when the distance is tiny.
        ramp.threshold = std::max(kMinimumArrivalThreshold, std::fabs(ramp.target - ramp.current) * kArrivalShare);
        // The comparison is exact: any difference, however small, sets the ramp moving again. The
        // current value is left alone, so the gain does not jump.
        ramp.settled = ramp.target == ramp.current;
    }
}

void VorLayer::jumpLevelRamp()
{
    // Refreshes the targets first, then drops the glide by moving both sides straight onto them.
    updateLevelRamp();
    for (LevelRamp& ramp : levelRamp) {
        ramp.current = ramp.target;
        ramp.settled = true;
    }
}

// ---- Cost estimate and declick tail

float VorLayer::getEstimatedCost() const
{
    // With a polyphony of 8, a voice cost of 0.5 and a fixed cost of 2, the result is 8 * 0.5 + 2
    // = 6. The polyphony is read on each call, so changing it needs no new estimate.
    return static_cast<float>(layerSettings->polyphony.load(std::memory_order_relaxed)) * getVoiceCost() + getFixedCost();
}

void VorLayer::updateCostEstimate()
{
    float fixedSum = 0.0f;
    float voiceSum = 0.0f;
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        fixedSum += layerWide->getGlobalLoad();
    const auto addFixed = [&fixedSum](VorPlugin* module) { fixedSum += module->getGlobalLoad(); };
    // Modules in these racks cost something once per layer and again for each voice, so they add
    // to both sums. An oscillator with global load 1 and voice load 2 beside a pre-fader effect
    // with global load 3 gives fixed 4 and voice 2.
    const auto addBoth = [&fixedSum, &voiceSum](VorPlugin* module) {
        fixedSum += module->getGlobalLoad();
        voiceSum += module->getLoadEstimate();
    };
    forEachIn(midiPlayers, addBoth);
    forEachIn(oscs, addBoth);
    forEachIn(voiceEffects, addBoth);
    forEachIn(voiceModulators, addBoth);
    forEachIn(preFaderEffects, addFixed);
    forEachIn(postFaderEffects, addFixed);
    forEachIn(layerModulators, addFixed);
    fixedCost.store(fixedSum, std::memory_order_relaxed);
    voiceCost.store(voiceSum, std::memory_order_relaxed);
    // The voices' child lists are reserved here too, so a method that changes the racks must end
    // in this call for more than the load figures.
    reserveVoiceChildLists();
}

void VorLayer::addToDeclickTail(const float last[2], float rate)
{
    // What is left of the running tail is folded into the new one at its present level, so a
    // second cut does not drop the first. A tail of 0.5 at level 0.4 plus a last sample of 0.1
    // gives 0.3, and the level restarts at 1.
    declickTail.left = declickTail.left * declickTail.level + last[0];
    declickTail.right = declickTail.right * declickTail.level + last[1];
    declickTail.level = 1.0f;
    // The rate is a positive amount per step; the sign is turned so that the level falls.
    declickTail.step = -rate;
}

// ---- Layer services

void VorLayer::processIdleControlRate()
{
    // One reader scope covers both pointers, so neither part can be released midway. The
    // layer-wide module is processed before the modulations are applied.
    ReaderScope reading(partReaders);
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        layerWide->processControlRate();
    if (VorLayerModulationProcessor* target = getModulationProcessor())
        target->applyModulations();
}

void VorLayer::killAllVoices() { VorPlugin::stopAllVoices(true); }

void VorLayer::fadeOutAllVoices()
{
    forEachActiveVoice([](VorVoice* voice) {
        // Voices already fading keep their own rate, so a repeated call does not change a fade
        // under way.
        if (!voice->isFadingOut())
            voice->setFadeRate(voice->getDefaultFadeStep());
    });
}

float VorLayer::getPitchBend(int channel)
{
    // A channel outside 0 to kMidiChannels - 1 yields no bend instead of reading past the array.
    // The lower bound is tested before the cast, which would turn -1 into a huge index.
    return channel >= 0 && channel < kMidiChannels ? bendGlides[static_cast<std::size_t>(channel)].current : 0.0f;
}

IVorLayer::OscillatorOffsets VorLayer::getOscillatorOffsets(const Vudarar::IVoice* layerVoice)
{
    return oscillatorOffsetsOf(layerVoice);
}
