/*
 * Turns a layer into a JSON object and rebuilds it from one. Writing stores the two combined
 * racks, allEffects and allModulators, together with the oscillators, the players and the
 * layer-wide module. Loading goes through the base class first, clears the old modules, fills the
 * racks, links the modules to the layer, settles the main envelope and only then starts the
 * voices. The racks per processing level are not written: they hold the same module pointers as
 * the combined racks and are derived again on load, so a rack swap must know whether it may
 * destroy what it replaces.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "framework/threading/ReaderCount.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/ScopedFlag.h"
#include "engine/model/registry/SkippedModules.h"
#include "framework/state/JsonHelpers.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Puts `modules` in place of the rack's list: published by atomic exchange, the old list freed
// once no walk holds it; with `destroyOld` the modules of the old list are destroyed then.
template <typename Rack, typename Module>
void replacePlugins(Rack& rack, const std::vector<Module*>& modules, bool destroyOld)
{
    // The old pointers are gathered before the swap, because afterwards the rack no longer leads
    // to them.
    std::vector<Module*> previous;
    if (destroyOld) {
        previous.reserve(rack.getNumPlugins());
        for (std::size_t i = 0; i < rack.getNumPlugins(); ++i)
            previous.push_back(rack.getPlugin(i));
    }
    rack.updatePluginList([&modules](std::vector<Module*>* list) { *list = modules; });
    // Destruction waits until updatePluginList has returned, so that no walk over the old list can
    // meet a destroyed module.
    for (Module* module : previous)
        module->destroy();
    rack.pluginsChanged();
}

// Each effect rack's stored form: an array, or an object whose "a" holds the array.
bool isEffectList(const picojson::value* stored)
{
    // Only the effect lists may also come as an object; the other module lists are read as plain
    // arrays.
    return stored != nullptr && (stored->is<picojson::array>() || stored->is<picojson::object>());
}

bool isArray(const picojson::value* stored) { return stored != nullptr && stored->is<picojson::array>(); }


} // namespace

// ---- Writing

void VorLayer::getProgramState(picojson::value& object, bool forState)
{
    // picojson's get<object>() needs a value that already is an object, so anything else is
    // replaced by an empty one first.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object {});
    // A clone writes only its source and its index and leaves before any module is stored. Writing
    // also changes the layer here: its own clone count drops to zero.
    if (!cloneSource.empty()) {
        auto& members = object.get<picojson::object>();
        members[kClonedFromKey] = picojson::value(cloneSource);
        members[kCloneIndexKey] = picojson::value(cloneIndex);
        layerSettings->numClones = 0;
        return;
    }
    if (layerSettings->numClones != 0)
        object.get<picojson::object>()[kNumClonesKey] = picojson::value(layerSettings->numClones);

    VorPlugin::getProgramState(object, forState);
    // Taken after the base class has written, so that the reference belongs to the object as the
    // base class left it.
    auto& members = object.get<picojson::object>();
    oscs.getState(members[kOscsKey]);
    midiPlayers.getState(members[kMidiPlayersKey]);
    allEffects.getState(members[kEffectsKey]);
    allModulators.getState(members[kModulatorsKey]);
    const VorModulator* envelope = getMainEnvelope();
    // The key is written even without an envelope, then with an empty string, because a state that
    // lacks the key lets loading pick an envelope by itself.
    members[kMainEnvelopeKey] = picojson::value(envelope != nullptr ? envelope->getUid() : std::string());
    members[kIsOffKey] = picojson::value(isOff());
    // Starts as an empty object, so the key holds an object even when the layer has no layer-wide
    // module. The reader scope is held for as long as the module pointer is used.
    picojson::value layerWideState(picojson::object {});
    {
        ReaderScope reading(partReaders);
        if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
            layerWide->getState(layerWideState);
    }
    members[kOscGlobalParametersKey] = std::move(layerWideState);
}

// ---- Loading

bool VorLayer::setProgramStateFromJson(const picojson::value& value, bool keepUids)
{
    // A started layer may be rendering: its modules and voices change only while the
    // instrument's processing is held.
    ScopedProcessingSuspension suspension(isStarted() ? getOwnerInstrument() : nullptr);
    ScopedFlag loading(loadingState);
    heldNotes.store(0, std::memory_order_relaxed);
    // With uids kept, the state is loaded as it stands. The path below, which gives new uids, also
    // stops the voices first and refreshes the parameter values and the cost afterwards.
    if (keepUids)
        return loadProgramState(value, true);
    if (!value.is<picojson::object>())
        return false;

    stopAllVoices(true);
    // The caller's value is const, so the uids are renewed in a copy, and before any module is
    // created from it.
    picojson::value renewed = value;
    updateUids(renewed, std::string());
    const bool result = loadProgramState(renewed, false);
    refreshParameterValues(false);
    refreshParameterValues(true);
    updateCostEstimate();
    return result;
}

bool VorLayer::loadProgramState(const picojson::value& state, bool keepUids)
{
    // This is the short form that getProgramState writes for a clone. It carries no modules, so
    // the load counts as successful and leaves the layer unchanged. The source and index restored
    // further down come from two other keys.
    if (Vudarar::jsonMember(state, kClonedFromKey) != nullptr)
        return true;
    ScopedFlag loading(loadingState);
    // The base class goes first: if it refuses the state, the load ends before a single module has
    // been removed.
    const bool result = VorPlugin::setProgramStateFromJson(state, keepUids);
    if (!result)
        return false;

    // The modulation processor is taken out before the racks are cleared and put back afterwards,
    // so that it outlives the modules.
    std::unique_ptr<VorLayerModulationProcessor> keptProcessor = takeModulationProcessor();
    removeAllModules(!keepUids);
    restoreModulationProcessor(std::move(keptProcessor));

    // Missing keys reset both values, so a layer that was a clone does not stay one after loading
    // a state that says nothing about it.
    cloneSource = Vudarar::jsonHasString(state, kLoadedClonedFromKey)
        ? Vudarar::jsonMember(state, kLoadedClonedFromKey)->get<std::string>()
        : std::string();
    cloneIndex = Vudarar::jsonHasInt64(state, kLoadedCloneIndexKey)
        ? Vudarar::jsonMember(state, kLoadedCloneIndexKey)->get<std::int64_t>()
        : 0;

    // The layer-wide module is always registered under the layer's uid plus its suffix,
    // whatever uid the stored object (or a renaming of it) carries.
    picojson::value layerWideState;
    if (Vudarar::jsonHasObject(state, kOscGlobalParametersKey)) {
        layerWideState = *Vudarar::jsonMember(state, kOscGlobalParametersKey);
        layerWideState.get<picojson::object>()[kUidKey] = picojson::value(LayerGlobalOscParameters::uidFor(getUid()));
    }
    // Called with or without a stored object; without one it receives a JSON null.
    createGlobalOscParameters(layerWideState);

    // A missing or wrongly typed list is skipped, which leaves the rack as the removal above left
    // it.
    if (const picojson::value* stored = Vudarar::jsonMember(state, kMidiPlayersKey); isArray(stored)) {
        midiPlayers.setState(*stored);
        midiPlayers.forEachPlugin([this](VorMidiPlayer* player) { player->setOwnerLayer(this); });
    }
    if (const picojson::value* stored = Vudarar::jsonMember(state, kOscsKey); isArray(stored)) {
        oscs.setState(*stored);
        oscs.forEachPlugin([this](VorOsc* osc) { osc->setOwnerLayer(this); });
    }

    const picojson::value* storedEffects = Vudarar::jsonMember(state, kEffectsKey);
    // Two layouts are told apart by the presence of the older key alone, whatever its type. With
    // it, kEffectsKey holds just the pre-fader effects; without it, that key holds all of them.
    // Two voice effects and three pre-fader ones thus give an allEffects rack of five, voice
    // effects first.
    if (const picojson::value* olderVoiceEffects = Vudarar::jsonMember(state, kOlderVoiceEffectsKey)) {
        if (isEffectList(olderVoiceEffects))
            voiceEffects.setState(*olderVoiceEffects);
        if (isEffectList(storedEffects))
            preFaderEffects.setState(*storedEffects);
        std::vector<VorEffect*> collected;
        collected.reserve(voiceEffects.getNumPlugins() + preFaderEffects.getNumPlugins());
        const auto collect = [this, &collected](VorEffect* effect) {
            effect->setOwnerLayer(this);
            collected.push_back(effect);
        };
        voiceEffects.forEachPlugin(collect);
        preFaderEffects.forEachPlugin(collect);
        // The collected effects now sit in two racks at once; what allEffects held before is
        // destroyed.
        replacePlugins(allEffects, collected, true);
    } else {
        if (isEffectList(storedEffects))
            allEffects.setState(*storedEffects);
        // Runs even when no list was stored, so the racks per level end up matching an empty
        // allEffects too.
        fileEffectsByLevel();
    }

    const picojson::value* storedModulators = Vudarar::jsonMember(state, kModulatorsKey);
    // The same split as for effects: beside the older key, kModulatorsKey holds only the per-voice
    // modulators. These are collected first, so they come before the layer's modulators in
    // allModulators.
    if (const picojson::value* olderLayerModulators = Vudarar::jsonMember(state, kOlderLayerModulatorsKey)) {
        if (isArray(olderLayerModulators))
            layerModulators.setState(*olderLayerModulators);
        if (isArray(storedModulators))
            voiceModulators.setState(*storedModulators);
        std::vector<VorModulator*> collected;
        collected.reserve(voiceModulators.getNumPlugins() + layerModulators.getNumPlugins());
        const auto collect = [this, &collected](VorModulator* modulator) {
            modulator->setOwnerLayer(this);
            collected.push_back(modulator);
        };
        voiceModulators.forEachPlugin(collect);
        layerModulators.forEachPlugin(collect);
        replacePlugins(allModulators, collected, true);
    } else {
        if (isArray(storedModulators))
            allModulators.setState(*storedModulators);
        fileModulatorsByLevel();
    }

    if (state.is<picojson::object>()) {
        SkippedModules unread;
        // The lists of both layouts are searched, and whatever could not be read goes to the
        // instrument in a single report.
        SkippedModuleText::collectUnreadLists(state.get<picojson::object>(),
                                              { kMidiPlayersKey, kOscsKey, kEffectsKey, kOlderVoiceEffectsKey,
                                                kModulatorsKey, kOlderLayerModulatorsKey },
                                              unread);
        SkippedModuleText::report(getOwnerInstrument(), std::move(unread));
    }

    if (Vudarar::jsonHasString(state, kMainEnvelopeKey)) {
        const std::string& wanted = Vudarar::jsonMember(state, kMainEnvelopeKey)->get<std::string>();
        VorModulator* found = nullptr;
        // Only per-voice modulators can match, and the first match wins. If none has the stored
        // uid, null is stored, which clears any earlier choice.
        voiceModulators.forEachPlugin([&found, &wanted](VorModulator* modulator) {
            if (found == nullptr && modulator->getUid() == wanted)
                found = modulator;
        });
        // The release order lets a thread that reads the pointer with acquire see the modulator as
        // fully loaded.
        mainEnvelope.store(found, std::memory_order_release);
    } else if (getMainEnvelope() == nullptr) {
        // Without a stored choice the first envelope loaded takes the role, as one started in the layer does.
        VorModulator* first = nullptr;
        voiceModulators.forEachPlugin([&first](VorModulator* modulator) {
            if (first == nullptr && modulator->canBeLayerEnvelope())
                first = modulator;
        });
        if (first != nullptr)
            mainEnvelope.store(first, std::memory_order_release);
    }

    const picojson::value* storedOff = Vudarar::jsonMember(state, kIsOffKey);
    // A missing key or a value that is not a boolean switches the layer on.
    setOff(storedOff != nullptr && storedOff->is<bool>() && storedOff->get<bool>());

    // Unlike the off switch, a missing zone leaves the current one in place.
    if (Vudarar::jsonHasInt64(state, kExclusiveZoneKey))
        layerSettings->exclusiveZone.store(Vudarar::jsonMember(state, kExclusiveZoneKey)->get<std::int64_t>(),
                                           std::memory_order_relaxed);

    // Voices start only now, when the racks are filled and every module knows its owner layer.
    startLoadedModules();
    applySettings();
    initLevelRamp();
    return result;
}

void VorLayer::startLoadedModules()
{
    // As when a module is added by hand: each gets its voice manager at its level, and the
    // layer's voices grow their child lists to the new module counts.
    oscs.forEachPlugin([](VorOsc* osc) {
        // The level is set before the restart, because the voice manager is made for the level the
        // oscillator has at that moment.
        osc->assignProcessingLevel(kPerVoiceLevel);
        osc->restartVoices(false, false);
    });
    midiPlayers.forEachPlugin([](VorMidiPlayer* player) { player->restartVoices(true, true); });
    // Walks the combined racks, not those per level, so that each effect and modulator is
    // restarted from one list.
    allEffects.forEachPlugin([](VorEffect* effect) { effect->restartVoices(true, true); });
    allModulators.forEachPlugin([](VorModulator* modulator) { modulator->restartVoices(true, true); });
    updateCostEstimate();
}

// ---- Filing by processing level

void VorLayer::fileEffectsByLevel()
{
    std::size_t counts[3] = { 0, 0, 0 };
    // Slot 0 is per voice, slot 1 global, and any other level falls into slot 2. Effects at
    // per-voice, global and per-voice level give counts of 2, 1 and 0.
    const auto slotOf = [](int level) -> std::size_t { return level == kPerVoiceLevel ? 0 : level == kGlobalLevel ? 1 : 2; };
    // A first walk counts and a second one fills, so each list is allocated once at its final
    // size. Both walks must sort by the same rule.
    allEffects.forEachPlugin([&counts, &slotOf](VorEffect* effect) { ++counts[slotOf(effect->getProcessingLevel())]; });
    std::vector<VorEffect*> byLevel[3];
    for (std::size_t slot = 0; slot < 3; ++slot)
        byLevel[slot].reserve(counts[slot]);
    allEffects.forEachPlugin([this, &byLevel, &slotOf](VorEffect* effect) {
        effect->setOwnerLayer(this);
        byLevel[slotOf(effect->getProcessingLevel())].push_back(effect);
    });
    // The old lists are dropped without destroying their modules, since allEffects still holds
    // them; destroying here would end effects that remain in use.
    replacePlugins(voiceEffects, byLevel[0], false);
    replacePlugins(preFaderEffects, byLevel[1], false);
    replacePlugins(postFaderEffects, byLevel[2], false);
}

void VorLayer::fileModulatorsByLevel()
{
    std::size_t perVoiceCount = 0;
    std::size_t globalCount = 0;
    allModulators.forEachPlugin([&perVoiceCount, &globalCount](VorModulator* modulator) {
        // There are only two racks here: every level other than per voice counts as the layer's.
        ++(modulator->getProcessingLevel() == kPerVoiceLevel ? perVoiceCount : globalCount);
    });
    std::vector<VorModulator*> perVoice;
    std::vector<VorModulator*> global;
    perVoice.reserve(perVoiceCount);
    global.reserve(globalCount);
    allModulators.forEachPlugin([this, &perVoice, &global](VorModulator* modulator) {
        modulator->setOwnerLayer(this);
        (modulator->getProcessingLevel() == kPerVoiceLevel ? perVoice : global).push_back(modulator);
    });
    // As with effects, the modules stay alive in allModulators while the lists around them change.
    replacePlugins(voiceModulators, perVoice, false);
    replacePlugins(layerModulators, global, false);
}
