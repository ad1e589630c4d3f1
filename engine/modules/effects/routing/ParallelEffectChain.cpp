/*
 * Holds a rack of effects with modulators of their own and renders them as one effect. The effects
 * rack and the modulator store list the children; two further racks file the same modulators by
 * level, per voice or global. Changes to the children end in childrenChanged, which rebuilds the
 * voices, because a chain voice holds its children's voices. While rendering, a voice cuts the
 * span into pieces that fit the scratch buffers, runs the chosen routing and mixes the result with
 * the dry input. State loading tears the voices down before it replaces the children.
 */
#include "engine/modules/effects/routing/ParallelEffectChain.h"

#include "engine/model/registry/SkippedModules.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/IVorLayer.h"
#include "engine/modules/effects/StereoPassThrough.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <iterator>

namespace {

// Indexed by the value routingFor returns, so the order has to follow the Routing enum.
const char* const kModeNames[ParallelChainRouting::kNumRoutings] = {
    "Parallel", "Feedback (//)", "Feedback (==)", "Serial",
};
constexpr float kChainFullMix = 1.0f;
constexpr float kChainHalfMix = 0.5f;

void silence(float** outputs, int start, int length)
{
    for (int c = 0; c < ParallelChainRouting::kNumChannels; ++c)
        std::fill_n(outputs[c] + start, length, 0.0f);
}

// The main child list as the routings see it.
class EffectChildren {
public:
    // Keeps a reference, not a copy: the list must outlive this object, which renderPiece creates
    // on its stack for one piece.
    explicit EffectChildren(const MacroVoiceBase::ChildList& list) : list(list) {}

    std::size_t size() const { return list.size(); }
    bool isBypassed(std::size_t i) const { return list[i]->getModule()->isBypassed(); }
    bool isAnalysis(std::size_t i) const
    {
        return list[i]->getModule()->getPluginInfo()->hasFlag(VorPluginFlags::kAnalysis);
    }
    // Passes a start of 0, so callers shift their pointers to the wanted frame themselves, as
    // renderPiece does for the dry input.
    void render(std::size_t i, float** inputs, float** outputs, int length) { list[i]->render(inputs, outputs, 0, length); }

private:
    const MacroVoiceBase::ChildList& list;
};

} // namespace

// ---- Module

ParallelEffectChain::ParallelEffectChain(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid)
    , chainSettings(std::make_unique<ParallelEffectChainSettings>())
    , effects(instrument, this)
    , modulatorStore(instrument, this)
    , perVoiceModulators(instrument, this)
    , globalModulators(instrument, this)
{
    // The base works through this raw pointer, while chainSettings owns the object.
    settings = chainSettings.get();
    resizeParameters(kNumChainParameters);
}

ParallelEffectChain::~ParallelEffectChain()
{
    // The voices refer to the children's voices: they go first.
    replaceVoiceManager(nullptr);
    // The two filing racks refer to modulators that the store lists as well, so they are emptied
    // without destroying anything; otherwise a modulator would be destroyed twice or stay listed
    // after its end.
    perVoiceModulators.updatePluginList([](ModulatorsStack::List* list) { list->clear(); });
    globalModulators.updatePluginList([](ModulatorsStack::List* list) { list->clear(); });
    std::vector<VorEffect*> ownedEffects;
    effects.updatePluginList([&ownedEffects](EffectsStack::List* list) {
        // The list is copied out and emptied first, so that no rack still shows a child while it
        // is being destroyed.
        ownedEffects = *list;
        list->clear();
    });
    std::vector<VorModulator*> ownedModulators;
    modulatorStore.updatePluginList([&ownedModulators](ModulatorsStack::List* list) {
        ownedModulators = *list;
        list->clear();
    });
    for (VorEffect* effect : ownedEffects)
        effect->destroy();
    for (VorModulator* modulator : ownedModulators)
        modulator->destroy();
    // chainSettings is freed before the base destructor runs, and the base must not be left with a
    // dangling pointer.
    settings = nullptr;
}

const VorPluginInfo* ParallelEffectChain::getPluginInfo() { return builtInRecord<ParallelEffectChain>(); }

const VorParameterTable& ParallelEffectChain::getParameterTable()
{
    // The rows follow the parameter indices from kModeParameter on, so inserting or moving one
    // shifts the meaning of those after it.
    static constexpr VorParameterRow kRows[] = {
        row("Mode").choices(kModeNames, &ParallelChainRouting::routingFor),
        row("Feedback1"),
        row("Feedback1 Mix"),
        row("Feedback2"),
        row("Feedback2 Mix").byDefault(kChainFullMix),
        row("FX Mix").byDefault(kChainHalfMix),
        row("Silent Out"),
    };
    static_assert(std::size(kRows) == kNumChainParameters - kModeParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kModeParameter, kRows);
    return kTable;
}

bool ParallelEffectChain::isParameterBipolar(int index)
{
    // The test is a range, so it relies on the feedback and mix parameters staying next to each
    // other; "Mode" and "Silent Out" lie outside it.
    return index >= kFeedback1Parameter && index <= kFxMixParameter;
}

std::string ParallelEffectChain::getPanelPresetsSubfolder() { return chainSettings->presetsFolder; }

void ParallelEffectChain::panelPresetsSubfolderApplied(const std::string& subfolder)
{
    chainSettings->presetsFolder = subfolder;
}

VorPlugin* ParallelEffectChain::findModuleByName(const std::string& name)
{
    // The first match wins, and effects are searched before modulators, so an effect hides a
    // modulator of the same instance name.
    VorPlugin* found = nullptr;
    effects.forEachPlugin([&found, &name](VorEffect* effect) {
        if (found == nullptr && effect->getInstanceName() == name)
            found = effect;
    });
    if (found != nullptr)
        return found;
    modulatorStore.forEachPlugin([&found, &name](VorModulator* modulator) {
        if (found == nullptr && modulator->getInstanceName() == name)
            found = modulator;
    });
    return found;
}

int ParallelEffectChain::scratchFramesWanted()
{
    // At least one control period fits in the scratch, with kMinScratchFrames as the floor; longer
    // spans are cut up by the voice's render.
    return std::max(static_cast<int>(getControlPeriod()), kMinScratchFrames);
}

template <typename Function>
void ParallelEffectChain::forEachChild(Function&& function)
{
    effects.forEachPlugin([&function](VorEffect* effect) { function(static_cast<VorPlugin*>(effect)); });
    modulatorStore.forEachPlugin([&function](VorModulator* modulator) { function(static_cast<VorPlugin*>(modulator)); });
}

void ParallelEffectChain::start()
{
    // The scratch is sized before the children and the base start, so it is ready by the time
    // anything can render through it.
    scratch.setBlockSize(scratchFramesWanted());
    effects.startPlugins();
    modulatorStore.startPlugins();
    VorEffect::start();
    // A repeated start must not subscribe a second time, or each event would be handled twice.
    if (events == nullptr || followingChildren)
        return;
    followingChildren = true;
    subscribe(events->pluginRemoved, [this](const std::string& uid) { onPluginRemoved(uid); });
    // A modulator's level may differ after its voices restart, so it is filed again. The event
    // also reports modulators of other owners, which are ignored here.
    subscribe(events->modulatorVoicesRestarted, [this](VorModulator* modulator) {
        if (modulator != nullptr && modulator->getFeedbackOwner() == this)
            fileModulator(modulator);
    });
}

void ParallelEffectChain::stop()
{
    VorEffect::stop();
    // Lets the next start subscribe again.
    followingChildren = false;
    modulatorStore.stopPlugins();
    effects.stopPlugins();
}

void ParallelEffectChain::setBlockSize(std::int32_t size)
{
    VorEffect::setBlockSize(size);
    forEachChild([size](VorPlugin* child) { child->setBlockSize(size); });
}

std::int64_t ParallelEffectChain::getSilenceHoldFrames()
{
    bool freeRunning = false;
    // A modulator that is not bypassed and moves without notes keeps the chain awake, since
    // silence at the input says nothing about its motion.
    modulatorStore.forEachPlugin([&freeRunning](VorModulator* modulator) {
        freeRunning = freeRunning || (!modulator->isBypassed() && !modulator->restsWithoutNotes());
    });
    if (freeRunning)
        return EffectSilenceSleep::kNeverSleeps;
    std::int64_t hold = 0;
    effects.forEachPlugin([&hold](VorEffect* effect) {
        // Once one effect refuses to sleep, the answer is settled. A bypassed effect counts only
        // if it is still processed while bypassed.
        if (hold == EffectSilenceSleep::kNeverSleeps || (effect->isBypassed() && !effect->isProcessedWhileBypassed()))
            return;
        const std::int64_t own = effect->getSilenceHoldFrames();
        // The longest hold wins: 100 and 4800 frames give 4800, while a negative value from one
        // effect gives kNeverSleeps for the whole chain. An empty chain holds for 0 frames.
        hold = own < 0 ? EffectSilenceSleep::kNeverSleeps : std::max(hold, own);
    });
    return hold;
}

void ParallelEffectChain::advanceAsleep(int start, int length)
{
    effects.forEachPlugin([start, length](VorEffect* effect) {
        // Bypassed effects are not advanced, whereas fallAsleep below reaches the bypassed ones
        // too.
        if (!effect->isBypassed())
            effect->advanceAsleep(start, length);
    });
}

void ParallelEffectChain::fallAsleep()
{
    VorEffect::fallAsleep();
    effects.forEachPlugin([](VorEffect* effect) { effect->fallAsleep(); });
}

void ParallelEffectChain::processControlRate()
{
    perVoiceModulators.forEachPlugin([](VorModulator* modulator) { modulator->processControlRate(); });
    globalModulators.forEachPlugin([](VorModulator* modulator) { modulator->processControlRate(); });
    effects.forEachPlugin([](VorEffect* effect) { effect->processControlRate(); });
    VorEffect::processControlRate();
}

int ParallelEffectChain::modulatorLevelFor(VorModulator* modulator) const
{
    // A chain that runs globally has no note voices to offer, so its modulators become global as
    // well. In a per-voice chain each modulator keeps the level it has.
    return getProcessingLevel() != kPerVoiceLevel ? kGlobalLevel : modulator->getProcessingLevel();
}

void ParallelEffectChain::assignProcessingLevel(int level)
{
    effects.forEachPlugin([level](VorEffect* effect) { effect->assignProcessingLevel(level); });
    // The chain's own level has to be set before the modulators are visited, because
    // modulatorLevelFor reads it.
    VorEffect::assignProcessingLevel(level);
    std::vector<VorModulator*> modulators;
    modulatorStore.forEachPlugin([this, &modulators](VorModulator* modulator) {
        modulator->assignProcessingLevel(modulatorLevelFor(modulator));
        // Collected first and filed afterwards, so that the filing racks are edited outside the
        // walk over the store.
        modulators.push_back(modulator);
    });
    for (VorModulator* modulator : modulators)
        fileModulator(modulator);
}

void ParallelEffectChain::restartVoices(bool notifyHook, bool startGlobal)
{
    // The children's managers are published before the global voices start: no block in between.
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    // False holds back the global voices, here and for the children; startGlobalVoice then starts
    // them all once every manager has been replaced.
    VorEffect::restartVoices(notifyHook, false);
    forEachChild([notifyHook](VorPlugin* child) { child->restartVoices(notifyHook, false); });
    if (startGlobal)
        startGlobalVoice();
}

void ParallelEffectChain::startGlobalVoice()
{
    // Modulators start first, then the effects, and the chain's own voice last, when the voices it
    // draws on are running. Effects at the per-voice level have no global voice to start.
    globalModulators.forEachPlugin([](VorModulator* modulator) { modulator->startGlobalVoice(); });
    effects.forEachPlugin([](VorEffect* effect) {
        if (effect->getProcessingLevel() != kPerVoiceLevel)
            effect->startGlobalVoice();
    });
    VorEffect::startGlobalVoice();
}

void ParallelEffectChain::stopAllVoices(bool immediately)
{
    // The chain's voices stop before those of the children they hold.
    VorEffect::stopAllVoices(immediately);
    modulatorStore.forEachPlugin([immediately](VorModulator* modulator) { modulator->stopAllVoices(immediately); });
    effects.forEachPlugin([immediately](VorEffect* effect) { effect->stopAllVoices(immediately); });
}

std::unique_ptr<Vudarar::IVoiceManager> ParallelEffectChain::createVoiceManager() { return makeVoiceManager<Voice>(); }

void ParallelEffectChain::setOwnerLayer(IVorLayer* layer)
{
    VorEffect::setOwnerLayer(layer);
    forEachChild([layer](VorPlugin* child) { child->setOwnerLayer(layer); });
}

void ParallelEffectChain::setOwnerInstrument(IVorInstrument* instrument)
{
    forEachChild([instrument](VorPlugin* child) { child->setOwnerInstrument(instrument); });
    VorEffect::setOwnerInstrument(instrument);
}

void ParallelEffectChain::setSealed(bool seal)
{
    VorEffect::setSealed(seal);
    forEachChild([seal](VorPlugin* child) { child->setSealed(seal); });
}

void ParallelEffectChain::releaseUids()
{
    VorEffect::releaseUids();
    forEachChild([](VorPlugin* child) { child->releaseUids(); });
}

void ParallelEffectChain::reclaimUids()
{
    VorEffect::reclaimUids();
    forEachChild([](VorPlugin* child) { child->reclaimUids(); });
}

void ParallelEffectChain::refreshParameterValues(bool keepVoices)
{
    effects.forEachPlugin([this](VorEffect* effect) {
        // The chain takes on the needs of its effects: one effect that wants MIDI or transport
        // raises the flag for the whole chain. The walk comes before the base refresh, so the
        // flags are up to date there.
        receivesMidi = receivesMidi || effect->receivesMidiEvents();
        transportAware = transportAware || effect->isTransportAware();
    });
    forEachChild([keepVoices](VorPlugin* child) { child->refreshParameterValues(keepVoices); });
    VorEffect::refreshParameterValues(keepVoices);
}

void ParallelEffectChain::processMidiEvent(const unsigned char* bytes)
{
    // Modulators get every event, effects only if they ask for MIDI.
    modulatorStore.forEachPlugin([bytes](VorModulator* modulator) { modulator->processMidiEvent(bytes); });
    effects.forEachPlugin([bytes](VorEffect* effect) {
        if (effect->receivesMidiEvents())
            effect->processMidiEvent(bytes);
    });
    VorEffect::processMidiEvent(bytes);
}

// One effect that wants clearing is enough to have the whole chain cleared.
bool ParallelEffectChain::shouldClearOnTransportStart()
{
    bool any = false;
    effects.forEachPlugin([&any](VorEffect* effect) { any = any || effect->shouldClearOnTransportStart(); });
    return any;
}

bool ParallelEffectChain::shouldClearOnTransportStop()
{
    bool any = false;
    effects.forEachPlugin([&any](VorEffect* effect) { any = any || effect->shouldClearOnTransportStop(); });
    return any;
}

// ---- Children

void ParallelEffectChain::adopt(VorPlugin* child)
{
    // The parent link comes first; later steps such as duplicateChild and the voice restart event
    // recognise a child by its feedback owner.
    child->setParentModule(this);
    // The layer takes precedence, and the instrument is set directly only for a chain that sits in
    // no layer.
    if (ownerLayer != nullptr)
        child->setOwnerLayer(ownerLayer);
    else if (ownerInstrument != nullptr)
        child->setOwnerInstrument(ownerInstrument);
    child->setSealed(sealed);
}

void ParallelEffectChain::childrenChanged()
{
    // Replacing the voice managers stops every voice and releases its child voices.
    restartFromRoot();
}

VorEffect* ParallelEffectChain::addEffect(const std::string& tag, const std::string& uid)
{
    // A null result leaves the chain as it was, with no restart.
    VorEffect* effect = effects.addPlugin(tag, uid);
    if (effect == nullptr)
        return nullptr;
    adopt(effect);
    // The level has to be settled before childrenChanged rebuilds the voices, which are made per
    // level.
    effect->assignProcessingLevel(getProcessingLevel());
    childrenChanged();
    return effect;
}

void ParallelEffectChain::adoptEffect(VorEffect* effect)
{
    if (effect == nullptr)
        return;
    effects.addPlugin(effect, false);
    adopt(effect);
    effect->assignProcessingLevel(getProcessingLevel());
    childrenChanged();
}

VorModulator* ParallelEffectChain::addModulator(const std::string& tag, const std::string& uid)
{
    VorModulator* modulator = modulatorStore.addPlugin(tag, uid);
    if (modulator == nullptr)
        return nullptr;
    adopt(modulator);
    modulator->assignProcessingLevel(modulatorLevelFor(modulator));
    // Voices find modulators through the filing racks, so filing has to precede the restart; a
    // modulator known only to the store would not be counted.
    fileModulator(modulator);
    childrenChanged();
    return modulator;
}

void ParallelEffectChain::adoptModulator(VorModulator* modulator)
{
    if (modulator == nullptr)
        return;
    modulatorStore.addPlugin(modulator, false);
    adopt(modulator);
    modulator->assignProcessingLevel(modulatorLevelFor(modulator));
    fileModulator(modulator);
    childrenChanged();
}

void ParallelEffectChain::fileModulator(VorModulator* modulator)
{
    // Moves the modulator to the rack of its present level. Both steps check first, so a repeated
    // call changes nothing and cannot list it twice. For example, one that went from per voice to
    // global is erased from the first rack and appended to the second.
    const bool perVoice = modulator->getProcessingLevel() == kPerVoiceLevel;
    ModulatorsStack& wanted = perVoice ? perVoiceModulators : globalModulators;
    ModulatorsStack& other = perVoice ? globalModulators : perVoiceModulators;
    const auto holds = [modulator](const ModulatorsStack& rack) {
        bool found = false;
        rack.forEachPlugin([&found, modulator](VorModulator* held) { found = found || held == modulator; });
        return found;
    };
    if (holds(other))
        other.updatePluginList([modulator](ModulatorsStack::List* list) {
            list->erase(std::remove(list->begin(), list->end(), modulator), list->end());
        });
    if (!holds(wanted))
        wanted.addPlugin(modulator, false);
}

VorPlugin* ParallelEffectChain::duplicateChild(VorPlugin* child)
{
    // Refuses null and modules that belong to another owner, such as a child of a nested chain.
    if (child == nullptr || child->getFeedbackOwner() != this)
        return nullptr;
    const bool isModulator = dynamic_cast<VorModulator*>(child) != nullptr;
    if (!isModulator && dynamic_cast<VorEffect*>(child) == nullptr)
        return nullptr;
    picojson::value state(picojson::object {});
    // Captured before the copy is added, so the state describes the original alone.
    child->getState(state);
    const std::string tag = child->getPluginInfo()->key;
    VorPlugin* copy = isModulator ? static_cast<VorPlugin*>(addModulator(tag, std::string()))
                                  : static_cast<VorPlugin*>(addEffect(tag, std::string()));
    if (copy == nullptr)
        return nullptr;
    {
        // The copy already plays in the chain: its voices are refreshed by the load.
        ScopedProcessingSuspension hold(getOwnerInstrument());
        // The captured state still carries the uids of the original and its children; they are
        // rewritten before the load, or the two modules would share them.
        copy->updateUids(state, std::string());
        copy->setState(state);
    }
    // Adding the copy has already restarted the voices, but the load may have given it children or
    // settings that those voices do not know.
    childrenChanged();
    return copy;
}

VorPlugin* ParallelEffectChain::detachChild(const std::string& uid)
{
    // Effects are tried first, then modulators. A modulator also has to leave both filing racks,
    // or the voices rebuilt below would pick it up again. Returns null, with no restart, when
    // neither holds the uid.
    VorPlugin* detached = effects.detachPlugin(uid);
    if (detached == nullptr) {
        VorModulator* modulator = modulatorStore.detachPlugin(uid);
        if (modulator != nullptr) {
            perVoiceModulators.detachPlugin(uid);
            globalModulators.detachPlugin(uid);
        }
        detached = modulator;
    }
    if (detached == nullptr)
        return nullptr;
    // The chain's voices hold the child's voices: they go before the child's.
    childrenChanged();
    detached->stopAllVoices(true);
    // The child is unlinked but not destroyed, so the pointer returned is still valid here.
    detached->setParentModule(nullptr);
    return detached;
}

void ParallelEffectChain::onPluginRemoved(const std::string& uid)
{
    // The chain's own announcements come back through this handler. Without the guard, each child
    // would be detached while the chain is only telling others about it.
    if (announcingRemoval)
        return;
    // When the chain itself goes, its children are announced too. A nested chain receives its uid
    // the same way and announces its own children in turn.
    if (uid == getUid()) {
        announceChildrenRemoved();
        return;
    }
    detachChild(uid);
}

void ParallelEffectChain::announceChildrenRemoved()
{
    if (events == nullptr)
        return;
    // The uids are copied before the first event fires, because a listener could change the racks
    // during the walk.
    std::vector<std::string> uids;
    forEachChild([&uids](VorPlugin* child) { uids.push_back(child->getUid()); });
    announcingRemoval = true;
    for (const std::string& child : uids)
        events->pluginRemoved.fire(child);
    announcingRemoval = false;
}

void ParallelEffectChain::refileModulators()
{
    // Rebuilds both racks from nothing in the store's order, while fileModulator moves one
    // modulator and appends it at the end.
    perVoiceModulators.updatePluginList([](ModulatorsStack::List* list) { list->clear(); });
    globalModulators.updatePluginList([](ModulatorsStack::List* list) { list->clear(); });
    modulatorStore.forEachPlugin([this](VorModulator* modulator) {
        (modulator->getProcessingLevel() == kPerVoiceLevel ? perVoiceModulators : globalModulators)
            .addPlugin(modulator, false);
    });
}

// ---- Program state

namespace {

const picojson::value& memberOrNull(const picojson::value& object, const char* key)
{
    // A static null, so that a reference can be returned for an absent key without pointing at a
    // temporary.
    static const picojson::value kNull;
    const picojson::value* member = Vudarar::jsonMember(object, key);
    return member != nullptr ? *member : kNull;
}

} // namespace

void ParallelEffectChain::getProgramState(picojson::value& object, bool forState)
{
    VorEffect::getProgramState(object, forState);
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    auto& members = object.get<picojson::object>();
    picojson::value rack;
    effects.getState(rack);
    // The rack's state wraps its list in an object; only the bare list is stored. A missing one is
    // written as an empty array, so that loading does not take it for an unreadable part.
    const picojson::value* list = Vudarar::jsonMember(rack, EffectsStack::kListKey);
    members[kEffectsKey] = list != nullptr ? *list : picojson::value(picojson::array());
    picojson::value modulators;
    modulatorStore.getState(modulators);
    members[kModulatorsKey] = std::move(modulators);
}

bool ParallelEffectChain::setProgramStateFromJson(const picojson::value& stored, bool fromState)
{
    // Anything but an object is turned down before voices or children are touched.
    if (!stored.is<picojson::object>())
        return false;
    // Works on a copy, because the uids may be rewritten and the caller's value has to stay as it
    // is. A load that does not come from a saved state gets uids based on the chain's own.
    picojson::value value = stored;
    if (!fromState)
        updateUids(value, getUid() + "_");
    // Both are read now because the base load further down can overwrite the parameter and the
    // setting.
    const float dryWetBefore = getParameter(kDryWetParameter);
    const bool preserveDryWet = chainSettings->preserveDryWetStatus;

    bool effectsLoaded = false;
    bool modulatorsLoaded = false;
    bool baseLoaded = false;
    {
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        // The voices hold the children's voices: they go before the children.
        replaceVoiceManager(nullptr);
        // Announced while the racks still hold the children, since their uids are read from there.
        announceChildrenRemoved();

        // A list that is missing or unreadable leaves that part of the group as it was (empty in a
        // new group); the rest still loads, and what was left out is reported (children by their rack).
        const picojson::value& storedEffects = memberOrNull(value, kEffectsKey);
        // Children made by the rack do not know their owner yet, so each is adopted and given its
        // level afterwards.
        effectsLoaded = effects.setState(storedEffects);
        effects.forEachPlugin([this](VorEffect* effect) {
            adopt(effect);
            effect->assignProcessingLevel(getProcessingLevel());
        });

        const picojson::value& storedModulators = memberOrNull(value, kModulatorsKey);
        // Emptied before the store loads, so the filing racks cannot point at modulators the load
        // replaces.
        perVoiceModulators.updatePluginList([](ModulatorsStack::List* list) { list->clear(); });
        globalModulators.updatePluginList([](ModulatorsStack::List* list) { list->clear(); });
        modulatorsLoaded = storedModulators.is<picojson::array>() && modulatorStore.setState(storedModulators);
        modulatorStore.forEachPlugin([this](VorModulator* modulator) {
            adopt(modulator);
            modulator->assignProcessingLevel(modulatorLevelFor(modulator));
        });
        // Needs the levels assigned just above, as they decide the rack. It also files the old
        // modulators again when the load failed and the store kept them.
        refileModulators();

        // Its result is the method's answer; a list that failed to load is reported at the end but
        // does not turn the answer to false.
        baseLoaded = VorEffect::setProgramStateFromJson(value, fromState);
    }

    if (!fromState) {
        BypassFadeRamp& fade = getBypassFade();
        // Ends a fade that was under way, then brings the bypass flag in line with where the fade
        // was heading, whatever the load left in it.
        fade.finish();
        if (fade.getTarget() == BypassFadeRamp::kSilent) {
            if (!isBypassed())
                setBypassed(true);
        } else if (isBypassed()) {
            setBypassed(false);
        }
        if (preserveDryWet) {
            setParameter(kDryWetParameter, dryWetBefore);
            // The loaded settings may have switched this off, so it is set again; otherwise the
            // next load would no longer keep "Dry/Wet".
            chainSettings->preserveDryWetStatus = true;
        }
    }
    childrenChanged();
    if (!fromState) {
        // Climbs to the outermost owner, so that the refresh covers the whole tree and not just
        // this branch.
        VorPlugin* root = this;
        while (root->getFeedbackOwner() != nullptr)
            root = root->getFeedbackOwner();
        // The voices were rebuilt just above: only the values are carried to them.
        root->refreshParameterValues(true);
    }
    SkippedModules partial;
    for (const auto& [loaded, key] : { std::pair<bool, const char*> { effectsLoaded, kEffectsKey },
                                       std::pair<bool, const char*> { modulatorsLoaded, kModulatorsKey } }) {
        // Each list that failed gives an entry of its own, so two failures are both reported under
        // the chain's uid.
        if (!loaded)
            partial.push_back({ getPluginInfo()->key, getUid(),
                                SkippedModuleText::kMissingListPrefix + std::string(key) + SkippedModuleText::kMissingListSuffix });
    }
    SkippedModuleText::report(getOwnerInstrument(), std::move(partial));
    return baseLoaded;
}

void ParallelEffectChain::ModulatorModules::forEachModule(Visitor& visitor) const
{
    // Per-voice modulators are visited before global ones; the walk reads the racks directly, so
    // it reflects the filing at the time of the call.
    chain.perVoiceModulators.forEachPlugin([&visitor](VorModulator* modulator) { visitor.visit(modulator); });
    chain.globalModulators.forEachPlugin([&visitor](VorModulator* modulator) { visitor.visit(modulator); });
}

std::size_t ParallelEffectChain::ModulatorModules::countModules() const
{
    return chain.perVoiceModulators.getNumPlugins() + chain.globalModulators.getNumPlugins();
}

float ParallelEffectChain::getDryWetDezipperTime() { return chainSettings->dryWetDezipperTime; }

// ---- Settings

namespace {

using ChainSettingsTable = Vudarar::SettingsTable<ParallelEffectChain::ParallelEffectChainSettings>;

// The flags', the folder's and the smoother time's rows; the time takes any JSON number within a
// float's range (negative too), so that what it reads can be written again.
const ChainSettingsTable& chainSettingsTable()
{
    using S = ParallelEffectChain::ParallelEffectChainSettings;
    static const ChainSettingsTable table = {
        ChainSettingsTable::flag(S::kPreserveDryWetStatusKey, &S::preserveDryWetStatus, false),
        ChainSettingsTable::flag(S::kSilentMutesOutputKey, &S::silentMutesOutput, false),
        ChainSettingsTable::text(S::kPresetsFolderKey, &S::presetsFolder, ""),
        ChainSettingsTable::number(S::kDryWetDezipperTimeKey, &S::dryWetDezipperTime, 0.0f,
                                   Vudarar::NumberRule::FloatRange),
    };
    return table;
}

} // namespace

void ParallelEffectChain::ParallelEffectChainSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    chainSettingsTable().write(*this, value);
}

bool ParallelEffectChain::ParallelEffectChainSettings::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    // Resetting first gives absent keys their defaults instead of the previous values. A value
    // that is not an object returns earlier and leaves the settings untouched.
    resetToDefaults();
    chainSettingsTable().read(*this, value);
    return true;
}

void ParallelEffectChain::ParallelEffectChainSettings::resetToDefaults() { chainSettingsTable().reset(*this); }

// ---- Voice

ParallelEffectChain::Voice::Voice(Vudarar::VoiceOwner* owner) : Base(owner)
{
    ParallelEffectChain* chain = getChain();
    // The counts are those at construction, so a voice fits only the children present then;
    // childrenChanged replaces the voices when the lists change.
    reserveChildLists(0, chain->getEffectModules()->countModules(), chain->getModulatorModules()->countModules());
}

ChildModules* ParallelEffectChain::Voice::getLayerModulatorsStack()
{
    IVorLayer* layer = getChain()->getOwnerLayer();
    return layer != nullptr ? layer->getLayerModulatorModules() : nullptr;
}

ChildModules* ParallelEffectChain::Voice::getInstrumentModulatorsStack()
{
    ParallelEffectChain* chain = getChain();
    IVorInstrument* instrument = chain->getOwnerInstrument();
    // Instrument modulators are offered only to a chain inside a layer; one that sits directly in
    // the instrument gets null here, and null for the layer's modulators too.
    return chain->getOwnerLayer() != nullptr && instrument != nullptr ? instrument->getInstrumentModulatorModules()
                                                                       : nullptr;
}

const Vudarar::ModulationLinksModel* ParallelEffectChain::Voice::getModulationLinksOf(VorPlugin* modulator)
{
    // The cast gives null for a module that is not a modulator, and the answer is then null as
    // well.
    auto* owned = dynamic_cast<VorModulator*>(modulator);
    return owned != nullptr ? &owned->getLinks() : nullptr;
}

void ParallelEffectChain::Voice::setParameter(int index, float value)
{
    Base::setParameter(index, value);
    // The routing is kept as an index, so rendering need not derive it again. A value of 0.5 gives
    // 0.5 × 3 + 0.5 = 2, the serial feedback.
    if (index == kModeParameter)
        routingMode = ParallelChainRouting::routingFor(value);
    else if (index == kSilentOutParameter)
        silentOut = value > kSilentOutThreshold;
}

void ParallelEffectChain::Voice::clear()
{
    Base::clear();
    // Stored outputs would otherwise feed the old sound back into the first samples after the
    // clear.
    feedbackState.clear();
    forEachChild([](ChildVoice* child) { child->reset(); });
    // The fade is ended before the mix is reset, so the voice resumes without a leftover ramp.
    getChain()->getBypassFade().finish();
    updateDezipperCoefficient();
    resetMix();
}

void ParallelEffectChain::Voice::processWhileBypassed(float** inputs, int start, int length)
{
    for (ChildVoice* child : lists[kEffectList]) {
        // Most effects rest during bypass; those that ask for it keep receiving the input.
        if (child->getModule()->isProcessedWhileBypassed())
            child->processWhileBypassed(inputs, start, length);
    }
}

bool ParallelEffectChain::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const int capacity = getChain()->getScratchFrames();
    // Without scratch memory no routing can run, so the input is passed on instead.
    if (capacity <= 0) {
        passThrough(inputs, outputs, start, length);
        return true;
    }
    for (int done = 0; done < length;) {
        // With a capacity of 256, a span of 1000 frames is rendered as 256, 256, 256 and 232. The
        // feedback state and the smoother carry over from one piece to the next.
        const int piece = std::min(length - done, capacity);
        renderPiece(inputs, outputs, start + done, piece);
        done += piece;
    }
    return true;
}

void ParallelEffectChain::Voice::passThrough(float** inputs, float** outputs, int start, int length)
{
    if (silentOut)
        silence(outputs, start, length);
    else
        Vor::copyStereoUnlessInPlace(inputs, outputs, start, length);
    ParallelEffectChain* chain = getChain();
    BypassFadeRamp& fade = chain->getBypassFade();
    // With no wet signal there is nothing to fade, so a running fade is ended and completed at
    // once instead of staying pending.
    if (fade.isRunning()) {
        fade.finish();
        chain->completeBypassFade();
    }
}

void ParallelEffectChain::Voice::renderPiece(float** inputs, float** outputs, int start, int length)
{
    ParallelEffectChain* chain = getChain();
    const ChildList& effects = lists[kEffectList];
    std::size_t active = 0;
    // Counts the active effects and, in the same walk, feeds bypassed ones that keep processing.
    // Those get the chain's own input, not the output of the effect before them.
    for (ChildVoice* child : effects) {
        VorPlugin* effect = child->getModule();
        if (!effect->isBypassed())
            ++active;
        else if (effect->isProcessedWhileBypassed())
            child->processWhileBypassed(inputs, start, length);
    }
    if (active == 0) {
        passThrough(inputs, outputs, start, length);
        return;
    }

    // Shifted to the piece's first frame, because the routings count from 0; the scratch pairs
    // start at 0 anyway.
    float* dry[ParallelChainRouting::kNumChannels] = { inputs[0] + start, inputs[1] + start };
    float** work = chain->getWorkPair();
    float** accumulation = chain->getAccumulationPair();
    // The parallel routing adds into this pair, and a feedback routing without exactly two effects
    // leaves it untouched, so old samples would be heard without the clearing.
    ParallelChainRouting::clearPair(accumulation, length);
    // Read once per piece, so the feedback settings hold still for its whole length.
    const auto feedback = ParallelChainRouting::FeedbackParameters::fromValues(
        getModulationValue(kFeedback1Parameter), getModulationValue(kFeedback1MixParameter),
        getModulationValue(kFeedback2Parameter), getModulationValue(kFeedback2MixParameter),
        getModulationValue(kFxMixParameter));
    EffectChildren children(effects);
    const bool produced =
        ParallelChainRouting::run(routingMode, children, dry, work, accumulation, length, feedback, feedbackState);

    // Checked after the routing has run, so the effects keep advancing and analysers still get
    // their signal although the result is dropped.
    if (silentOut) {
        if (chain->getChainSettings().silentMutesOutput)
            silence(outputs, start, length);
        else
            Vor::copyStereoUnlessInPlace(inputs, outputs, start, length);
        return;
    }

    // With nothing produced, for instance when only analysis effects are active, wet and dry are
    // the same pair and the mix below returns the input.
    float** wet = produced ? accumulation : dry;
    BypassFadeRamp& fade = chain->getBypassFade();
    const bool fading = fade.isRunning();
    for (int n = 0; n < length; ++n) {
        float amount = dezipper.next();
        if (fading) {
            const float gain = fade.next();
            // The fade gain is squared: halfway, at 0.5, it leaves a quarter of the wet share, and
            // at 0 the output is the plain input.
            amount *= gain * gain;
        }
        for (int c = 0; c < ParallelChainRouting::kNumChannels; ++c) {
            // Read before the output is written, since the effect bus renders with one buffer as
            // input and output. A dry sample of 1, a wet one of 0 and an amount of 0.25 give 0.75.
            const float drySample = dry[c][n];
            outputs[c][start + n] = drySample + (wet[c][n] - drySample) * amount;
        }
    }
    // Called once after the loop rather than per sample, as the ramp moves on inside it.
    if (fading)
        chain->completeBypassFade();
    dezipper.endSpan();
}
