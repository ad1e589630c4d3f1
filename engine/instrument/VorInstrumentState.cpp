// The instrument's whole state as one JSON object: written by getState, rebuilt by setState
// (template check, rack rebuild, link-pool pre-growth, bend, tuning, patch-format notices). UI thread.

#include "engine/content/ParametersDefinition.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/model/ScopedFlag.h"
#include "engine/modules/effects/routing/EffectsBus.h"
#include "framework/platform/AlertService.h"
#include "framework/state/Configuration.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/VstPlugin.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kVorInstrumentStatePluginNameKey = "pluginName";
constexpr const char* kVorInstrumentStatePathKey = "path";
constexpr const char* kPluginVersionKey = "pluginVersion";
constexpr const char* kPatchFormatVersionKey = "patchFormatVersion";
constexpr const char* kTemplateVersionKey = "templateVersion";
constexpr const char* kSourceProjectKey = "sourceProject";
constexpr const char* kParamsKey = "params";
constexpr const char* kExtraSettingsKey = "extraSettings";
constexpr const char* kExtraSettingsUidKey = "uid";
constexpr const char* kExtraSettingsStateKey = "settings";
constexpr const char* kSaveSettingsForPanelsKey = "saveSettingsForPanels";
constexpr const char* kVorInstrumentStateInternalPresetPathKey = "internalPresetPath";
constexpr const char* kBendRangeUpKey = "pitchBendRangeUp";
constexpr const char* kBendRangeDownKey = "pitchBendRangeDown";
constexpr const char* kBendRangeKey = "pitchBendRange";
constexpr const char* kBendSmoothStepsKey = "pitchBendSmoothSteps";
constexpr const char* kStashKey = "stash";
constexpr const char* kLayersKey = "layers";
constexpr const char* kEffectsKey = "fxs";
constexpr const char* kModulatorsKey = "mods";
constexpr const char* kMidiPlayersKey = "midiPlayers";
constexpr const char* kUtilitiesKey = "utilities";
constexpr const char* kTagsKey = "tags";
constexpr const char* kCommentsKey = "comments";
constexpr const char* kTuningScaleStateKey = "tuningScale";
constexpr const char* kFxBusesKey = "fxBuses";
constexpr const char* kFxBusUidPrefix = "Bus";
constexpr const char* kCompatibleTemplatesKey = "compatibleTemplateVersions";
constexpr const char* kDefaultTemplateVersion = "0";
// Bend range in both directions when neither the state nor a plug-in description supplies one.
constexpr std::int32_t kDescriptionBendFallback = 12;

const picojson::value* member(const picojson::object& members, const char* key)
{
    const auto found = members.find(key);
    return found != members.end() ? &found->second : nullptr;
}

// A member of another type counts as missing, so a template version stored as a number reads as
// the fallback.
std::string textOr(const picojson::object& members, const char* key, const std::string& fallback)
{
    const picojson::value* value = member(members, key);
    return value != nullptr && value->is<std::string>() ? value->get<std::string>() : fallback;
}

// Leaves out untouched on failure, so a caller can preset it with a default. A number stored as a
// fraction, such as 2.5, is refused rather than rounded.
bool readInteger(const picojson::object& members, const char* key, std::int64_t& out)
{
    const picojson::value* value = member(members, key);
    if (value == nullptr || !value->is<std::int64_t>())
        return false;
    out = value->get<std::int64_t>();
    return true;
}

bool isArrayMember(const picojson::object& members, const char* key)
{
    const picojson::value* value = member(members, key);
    return value != nullptr && value->is<picojson::array>();
}

// Disables an event for the scope and restores its previous enabled state.
template <typename Event>
class ScopedEventDisable {
public:
    // The earlier state is kept so that an event which was already disabled stays disabled after
    // the scope, which also makes nested scopes work.
    explicit ScopedEventDisable(Event& event) : event(event), wasEnabled(event.isEnabled()) { event.setEnabled(false); }
    ~ScopedEventDisable() { event.setEnabled(wasEnabled); }
    ScopedEventDisable(const ScopedEventDisable&) = delete;
    ScopedEventDisable& operator=(const ScopedEventDisable&) = delete;

private:
    Event& event;
    const bool wasEnabled;
};


} // namespace

// Runs queued UI work now, so that what was queued before the call does not run later against a
// changed state. Callbacks, when asked for, are drained before the runnables. Does nothing without
// a host plug-in or off the UI thread.
void VorInstrument::flushUiWork(bool callbacksToo)
{
    Vudarar::VstPlugin* host = getHostPlugin();
    if (host == nullptr || !Vudarar::isUiThread())
        return;
    if (callbacksToo)
        host->getUiCallbackQueue().drain();
    host->getRunnableQueue().drain();
}

// ---- Writing.

void VorInstrument::getState(picojson::value& object)
{
    // Only the UI thread may run the UI queues and announce that the state is busy; a host
    // that saves from another thread gets the state as it stands.
    const bool onUiThread = Vudarar::isUiThread();
    if (onUiThread) {
        flushUiWork(true);
        engineEvents->stateBusy.fire(true);
    }
    // Ends the busy state on every way out of getState, an exception from writeState included, and
    // only if it was announced.
    struct BusyEnd {
        VorInstrument* instrument;
        bool active;
        ~BusyEnd()
        {
            if (active)
                instrument->engineEvents->stateBusy.fire(false);
        }
    } busyEnd { this, onUiThread };
    writeState(object);
}

// Writes the members common to both forms first, then either the parameter form or the full module
// lists, never both. The presence of a params array is what later tells setState which form it has
// been given.
void VorInstrument::writeState(picojson::value& object)
{
    // The flag is set at the end of a load, so before the first one the caller's value is left
    // exactly as it came.
    if (!presetLoaded)
        return;
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    // The base class writes first, so the members set below replace whatever it stored under the
    // same keys.
    Vudarar::InternalPlugin::getState(object);
    picojson::object& members = object.get<picojson::object>();
    members[kVorInstrumentStatePluginNameKey] = picojson::value(getPluginName(true));
    members[kVorInstrumentStatePathKey] = picojson::value(getPath());
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    members[kPluginVersionKey] =
        picojson::value(static_cast<std::int64_t>(description != nullptr ? description->getVendorVersion() : 1));
    members[kPatchFormatVersionKey] = picojson::value(static_cast<std::int64_t>(
        description != nullptr ? description->getPatchFormatVersion() : kDefaultPatchFormatVersion));
    members[kTemplateVersionKey] = picojson::value(templateVersion);
    members[kSourceProjectKey] = picojson::value(description != nullptr ? description->getVstId() : std::string());
    if (project != nullptr && project->savePresetsAsParameters) {
        writeParameterForm(members);
        return;
    }

    members[kBendRangeUpKey] = picojson::value(static_cast<std::int64_t>(getBendUp()));
    members[kBendRangeDownKey] = picojson::value(static_cast<std::int64_t>(getBendDown()));
    members[kBendSmoothStepsKey] = picojson::value(static_cast<std::int64_t>(getBendSteps()));
    members[kStashKey] = picojson::value(stash);
    // Indexing creates a null member when there is none yet, and the container then fills it in
    // place.
    layers->getState(members[kLayersKey]);
    effects.getState(members[kEffectsKey]);
    modulators.getState(members[kModulatorsKey]);
    midiPlayers.getState(members[kMidiPlayersKey]);
    utilities.getState(members[kUtilitiesKey]);
    picojson::array tagList;
    for (const std::string& tag : tags)
        tagList.emplace_back(tag);
    members[kTagsKey] = picojson::value(std::move(tagList));
    // Left out when empty, because applyState reads a missing member as empty text.
    if (!comments.empty())
        members[kCommentsKey] = picojson::value(comments);
    picojson::value tuning(picojson::object {});
    tuningScale.getState(tuning);
    members[kTuningScaleStateKey] = std::move(tuning);
}

// Stores one number per defined parameter, in definition order, since applyPresetParameters
// matches them by position alone. Settings of the modules named in the plug-in description follow,
// keyed by uid.
void VorInstrument::writeParameterForm(picojson::object& members)
{
    const VorProject::ParametersDefinition& definition = project->getParametersDefinition();
    const int count = definition.getNumParameters();
    Vudarar::VstPlugin* host = getHostPlugin();
    // Without an engine plug-in the values are what the definitions read from their targets.
    ParameterValueArray current(static_cast<std::size_t>(std::max(count, 0)));
    picojson::array values;
    values.reserve(current.size());
    for (int i = 0; i < count; ++i) {
        const float value = host != nullptr ? host->getParameter(i) : definition.computeParameterValue(*this, current, i);
        // Recorded before the next round, so that computing parameter 5 can draw on the values of
        // parameters 0 to 4.
        current.set(i, value);
        values.emplace_back(static_cast<double>(value));
    }
    members[kParamsKey] = picojson::value(std::move(values));

    const Vudarar::PluginDescription* description = project->getPluginDescription();
    if (description == nullptr)
        return;
    // Without this list in the description no extra settings member is written; with it the member
    // is written even if no entry matched.
    const picojson::value& panels = description->getValue(kSaveSettingsForPanelsKey);
    if (!panels.is<picojson::array>())
        return;
    picojson::array extra;
    for (const picojson::value& entry : panels.get<picojson::array>()) {
        if (!entry.is<std::string>())
            continue;
        // An entry that names no registered module, or a module without settings, is skipped and
        // does not fail the save.
        const auto found = registry.find(entry.get<std::string>());
        auto* module = found ? dynamic_cast<VorPlugin*>(*found) : nullptr;
        if (module == nullptr || module->getSettings() == nullptr)
            continue;
        picojson::value settings(picojson::object {});
        module->getSettings()->getState(settings);
        picojson::object item;
        item[kExtraSettingsUidKey] = picojson::value(module->getUid());
        item[kExtraSettingsStateKey] = std::move(settings);
        extra.emplace_back(std::move(item));
    }
    members[kExtraSettingsKey] = picojson::value(std::move(extra));
}

// ---- Reading.

bool VorInstrument::isTemplateVersionCompatible(const std::string& version)
{
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    if (description == nullptr)
        return true;
    const picojson::value& allowed = description->getValue(kCompatibleTemplatesKey);
    if (!allowed.is<picojson::array>())
        return true;
    for (const picojson::value& entry : allowed.get<picojson::array>()) {
        if (entry.is<std::string>() && entry.get<std::string>() == version)
            return true;
    }
    return false;
}

// Brackets one load: what it and the loads inside it leave out is shown in one alert when the
// outermost ends.
class VorInstrument::SkippedModulesScope {
public:
    // Two nested scopes take the depth through 1, 2, 1 and 0, and only the step to 0 shows the
    // alert.
    explicit SkippedModulesScope(VorInstrument& owner) : owner(owner) { ++owner.skippedModulesDepth; }
    ~SkippedModulesScope()
    {
        if (--owner.skippedModulesDepth > 0 || owner.skippedModules.empty())
            return;
        SkippedModules shown;
        // The shared list is emptied before the alert is shown, so a load that starts meanwhile
        // collects into a fresh one.
        shown.swap(owner.skippedModules);
        // An exception must not leave a destructor, as that would end the program; a failed alert
        // is dropped instead.
        try {
            showSkippedModules(shown);
        } catch (...) {
        }
    }
    SkippedModulesScope(const SkippedModulesScope&) = delete;
    SkippedModulesScope& operator=(const SkippedModulesScope&) = delete;

    static void showSkippedModules(const SkippedModules& skipped)
    {
        Vudarar::AlertRequest alert;
        alert.title = SkippedModuleText::kAlertTitle;
        alert.message = SkippedModuleText::describe(skipped);
        alert.kind = Vudarar::AlertKind::Caution;
        Vudarar::AlertService::get()->show(alert);
    }

private:
    VorInstrument& owner;
};

// Inside a load the entries are only collected for the scope that ends last; outside one they are
// shown at once.
void VorInstrument::reportSkippedModules(const std::vector<SkippedModule>& skipped)
{
    if (skipped.empty())
        return;
    if (skippedModulesDepth > 0) {
        skippedModules.insert(skippedModules.end(), skipped.begin(), skipped.end());
        return;
    }
    SkippedModulesScope::showSkippedModules(skipped);
}

// Checks the state step by step and returns false with the reason in stateRefusal when it is
// turned down. A reference to a content preset is followed first, then the path must match this
// instrument, then the parameter form branches off, and only a full state with an accepted
// template version reaches the rebuild.
bool VorInstrument::setState(const picojson::value& state)
{
    SkippedModulesScope reporting(*this);
    ScopedFlag loading(loadingState);
    notePresetChange();
    // Only runnables are drained here; the callbacks wait until the state has been accepted, just
    // before the modules are cleared.
    flushUiWork(false);
    if (!state.is<picojson::object>()) {
        stateRefusal = kStateNotAnObjectError;
        return false;
    }
    const picojson::object& members = state.get<picojson::object>();
    // A reference to a preset of the content; a referenced preset may not refer again.
    if (const picojson::value* reference = member(members, kVorInstrumentStateInternalPresetPathKey)) {
        // A successful reference load ends here, as the referenced preset has already supplied the
        // content. The loadingReference test stops two presets that name each other from recursing
        // without end.
        if (!loadingReference
            && loadInternalPresetByPath(reference->is<std::string>() ? reference->get<std::string>() : std::string()))
            return true;
        stateRefusal = kStateReferenceError;
        return false;
    }
    internalPresetPath.clear();
    if (textOr(members, kVorInstrumentStatePathKey, std::string()) != getPath()) {
        stateRefusal = kStateOtherInstrumentError;
        return false;
    }
    // The parameter form keeps the module structure and skips the template check.
    if (isArrayMember(members, kParamsKey)) {
        ScopedProcessingSuspension suspension(this);
        // Fired once before and once after the values change. In this branch both fall inside the
        // suspension, while the full load fires them outside it.
        engineEvents->stateApplyBoundary.fire();
        applyPresetParameters(state);
        engineEvents->stateApplyBoundary.fire();
        return true;
    }

    // Refused before anything changes: the instrument keeps every module.
    const std::string version = textOr(members, kTemplateVersionKey, kDefaultTemplateVersion);
    if (!isTemplateVersionCompatible(version)) {
        stateRefusal = kTemplateMismatchMessage;
        // The refusal text is set in every case, but the alert is left out while a preset file is
        // loaded or the host restores its state.
        if (!loadingPresetFile && !restoringHostState) {
            Vudarar::AlertRequest alert;
            alert.title = kTemplateMismatchTitle;
            alert.message = kTemplateMismatchMessage;
            alert.kind = Vudarar::AlertKind::Caution;
            Vudarar::AlertService::get()->show(alert);
        }
        return false;
    }

    // Targets found among the old modules must be dropped before clear runs. applyState resolves
    // them again against the rebuilt modules as its last step.
    if (project != nullptr)
        project->getParametersDefinition().invalidateTargets();
    engineEvents->stateBusy.fire(true);
    engineEvents->stateApplyBoundary.fire();
    flushUiWork(true);
    clear(false);
    bool result = false;
    {
        // Processing stays suspended from stopping the voices until the whole rack is rebuilt, and
        // resumes before the update is announced below.
        ScopedProcessingSuspension suspension(this);
        stopAllVoices();
        resetNoteCounters();
        // Unlike the refusals above, a false from here comes after clear and the rebuild have run,
        // so it does not mean that the instrument is as it was.
        result = applyState(state);
        if (!result)
            stateRefusal = kStateWithoutUidError;
    }
    notifyInstrumentUpdated(false);
    engineEvents->stateApplyBoundary.fire();
    engineEvents->stateBusy.fire(false);
    return result;
}

// Rebuilds everything from a state that setState has already checked to be an object, with the
// rack cleared and processing suspended. Module lists are read first, then the link pool is grown
// and parameters are refreshed, then bend, tuning, upgrade notices, tags and comments follow. The
// order matters, since the later steps work on the modules made by the earlier ones.
bool VorInstrument::applyState(const picojson::value& state)
{
    const picojson::object& members = state.get<picojson::object>();
    templateVersion = textOr(members, kTemplateVersionKey, kDefaultTemplateVersion);
    bool result = false;
    {
        // Both events stay off for the whole rebuild, so listeners are not called for each module;
        // setState announces the update once afterwards.
        ScopedEventDisable<decltype(engineEvents->instrumentUpdated)> updated(engineEvents->instrumentUpdated);
        ScopedEventDisable<decltype(engineEvents->instrumentUpdating)> updating(engineEvents->instrumentUpdating);
        // Raised on all five containers before the first is filled and lowered only after the
        // refresh, bend, tuning and upgrade steps, so no container leaves rebuild mode while
        // another is still incomplete.
        layers->setRebuilding(true);
        effects.setRebuilding(true);
        modulators.setRebuilding(true);
        midiPlayers.setRebuilding(true);
        utilities.setRebuilding(true);
        noLayerTicked.store(false, std::memory_order_relaxed);
        // Starts the count afresh, so that preGrowLinkPool sizes the pool from the requests of
        // this load alone.
        linkRequests = 0;

        stash = textOr(members, kStashKey, std::string());
        sourceProject = textOr(members, kSourceProjectKey, std::string());

        if (const picojson::value* list = member(members, kModulatorsKey); list != nullptr && list->is<picojson::array>()) {
            modulators.setState(*list);
            modulators.forEachPlugin([this](VorModulator* module) { module->setOwnerInstrument(this); });
        }
        if (const picojson::value* list = member(members, kMidiPlayersKey);
            list != nullptr && list->is<picojson::array>()) {
            midiPlayers.setState(*list);
            midiPlayers.forEachPlugin([this](VorMidiPlayer* module) { module->setOwnerInstrument(this); });
        }
        if (const picojson::value* list = member(members, kUtilitiesKey); list != nullptr && list->is<picojson::array>()) {
            utilities.setState(*list);
            utilities.forEachPlugin([this](VorUtility* module) { module->setOwnerInstrument(this); });
        }
        if (const picojson::value* list = member(members, kEffectsKey); list != nullptr) {
            effects.setState(*list);
            effects.forEachPlugin([this](VorEffect* module) { module->setOwnerInstrument(this); });
        }
        // A form that is read but not written here: writeState has no such member. Each entry of
        // the array becomes one effects bus with its own uid.
        if (const picojson::value* buses = member(members, kFxBusesKey); buses != nullptr && buses->is<picojson::array>()) {
            const std::size_t count = buses->get<picojson::array>().size();
            const picojson::array& entries = buses->get<picojson::array>();
            for (std::size_t position = 1; position <= count; ++position) {
                // Positions count from 1 while the array counts from 0, so entries[0] becomes
                // "Bus1" and entries[1] becomes "Bus2".
                const std::string uid = kFxBusUidPrefix + std::to_string(position);
                auto* bus = dynamic_cast<EffectsBus*>(effects.addPluginToFront(EffectsBus::kTag, uid));
                // A bus that could not be made is passed over, and the later ones keep the number
                // of their own position.
                if (bus == nullptr)
                    continue;
                bus->setOwnerInstrument(this);
                bus->setStateFromLegacyList(entries[position - 1], uid);
            }
        }
        // Layers are read last, when the modulators, MIDI players, utilities, effects and buses
        // already exist.
        if (const picojson::value* list = member(members, kLayersKey); list != nullptr && list->is<picojson::array>()) {
            layers->setState(*list);
            layers->forEachPlugin([this](VorLayerBase* layer) { layer->setOwnerInstrument(this); });
        }
        SkippedModules unread;
        SkippedModuleText::collectUnreadLists(
            members, { kLayersKey, kEffectsKey, kModulatorsKey, kMidiPlayersKey, kUtilitiesKey, kFxBusesKey }, unread);
        reportSkippedModules(unread);

        // A false result does not stop the steps below; it is only handed back to setState, so the
        // rebuild flags are still lowered and the targets still resolved.
        result = Vudarar::InternalPlugin::setState(state);
        // Has to follow the module lists, because the requests it counts come from loading them.
        preGrowLinkPool();
        refreshAllModules();
        // A locked bend keeps its present ranges and steps, whatever the state carries.
        if (!bendLocked)
            applyPitchBend(members);
        if (!tuningLocked) {
            const picojson::value* tuning = member(members, kTuningScaleStateKey);
            // A state without a tuning object goes back to equal temperament, so the scale of the
            // preset loaded before does not linger.
            if (tuning != nullptr && tuning->is<picojson::object>())
                tuningScale.setState(*tuning);
            else
                tuningScale.setEqualTemperament();
        }
        // Handlers of the upgrade event find modules, bend and tuning in place, but tags and
        // comments are read only after them.
        applyPatchFormatUpgrade(members);
        tags.clear();
        if (const picojson::value* list = member(members, kTagsKey); list != nullptr && list->is<picojson::array>()) {
            for (const picojson::value& entry : list->get<picojson::array>()) {
                if (entry.is<std::string>())
                    tags.push_back(entry.get<std::string>());
            }
        }
        comments = textOr(members, kCommentsKey, std::string());

        layers->setRebuilding(false);
        effects.setRebuilding(false);
        modulators.setRebuilding(false);
        midiPlayers.setRebuilding(false);
        utilities.setRebuilding(false);
        // Held back until the rebuild flags are down, and fired for the equal temperament fallback
        // as well.
        if (!tuningLocked)
            engineEvents->tuningChanged.fire(this);
        resetSmoothers();
        presetLoaded = true;
        requestFullTick();
        // Needs the finished modules, as this is the counterpart of the invalidation in setState.
        if (project != nullptr)
            project->getParametersDefinition().resolveTargets(*this);
    }
    return result;
}

// Sets values on the modules that are there instead of rebuilding them. The caller must have
// checked that params is an array, since the lookup below is used without a null test.
void VorInstrument::applyPresetParameters(const picojson::value& state)
{
    const picojson::object& members = state.get<picojson::object>();
    if (Vudarar::VstPlugin* host = getHostPlugin(); host != nullptr && Vudarar::isUiThread())
        host->getUiCallbackQueue().drain();
    resetNoteCounters();
    // The template is loaded first because the stored values and extra settings are applied on top
    // of it; the other way round it would overwrite them.
    if (project != nullptr && project->reloadInitialTemplateWhenReceivingPreset)
        loadInitialPreset();

    VorProject::ParametersDefinition* definition = project != nullptr ? &project->getParametersDefinition() : nullptr;
    const int count = definition != nullptr ? definition->getNumParameters() : 0;
    const picojson::array& stored = member(members, kParamsKey)->get<picojson::array>();
    // Surplus values are ignored and missing ones computed: with 10 parameters, 12 stored values
    // give 10, while 8 give 8 and leave the last two to their definitions.
    const int given = static_cast<int>(std::min<std::size_t>(stored.size(), static_cast<std::size_t>(std::max(count, 0))));
    Vudarar::VstPlugin* host = getHostPlugin();
    // What the engine holds after each step, for the definitions that follow other parameters.
    ParameterValueArray current(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        // A stored entry that is not a number sets the parameter to 0 and does not fall back to
        // its definition.
        float value = 0.0f;
        if (i < given) {
            const picojson::value& entry = stored[static_cast<std::size_t>(i)];
            // Integers are tested first, because picojson also answers yes to double for a value
            // it holds as an integer.
            if (entry.is<std::int64_t>())
                value = static_cast<float>(entry.get<std::int64_t>());
            else if (entry.is<double>())
                value = static_cast<float>(entry.get<double>());
        } else {
            value = definition->computeParameterValue(*this, current, i);
        }
        if (host != nullptr) {
            host->setParameter(i, value);
            // Read back, so that later definitions build on the value the engine kept, should it
            // differ from the one passed in.
            value = host->getParameter(i);
        }
        current.set(i, value);
    }

    // Applied after the parameters, so where both touch the same setting the stored settings win.
    // Entries whose uid is unknown or whose module has no settings are skipped.
    if (const picojson::value* extra = member(members, kExtraSettingsKey); extra != nullptr && extra->is<picojson::array>()) {
        for (const picojson::value& entry : extra->get<picojson::array>()) {
            if (!entry.is<picojson::object>())
                continue;
            const picojson::object& item = entry.get<picojson::object>();
            const auto found = registry.find(textOr(item, kExtraSettingsUidKey, std::string()));
            auto* module = found ? dynamic_cast<VorPlugin*>(*found) : nullptr;
            const picojson::value* settings = member(item, kExtraSettingsStateKey);
            if (module != nullptr && module->getSettings() != nullptr && settings != nullptr)
                module->getSettings()->setState(*settings);
        }
    }

    resetSmoothers();
    presetLoaded = true;
    requestFullTick();
    if (definition != nullptr)
        definition->clearPendingRelations();
    std::vector<VorPlugin*> modules;
    // The modules are gathered first and refreshed after the walk, so a refresh that changes the
    // registry cannot upset the iteration. The instrument is itself registered and is left out.
    registry.forEach([this, &modules](const std::string&, Vudarar::InternalPlugin* entry) {
        if (entry != this)
            if (auto* module = dynamic_cast<VorPlugin*>(entry))
                modules.push_back(module);
    });
    for (VorPlugin* module : modules)
        module->refreshVoicesAfterLoad();
    processControlRate();
}

// Creates the voice links for the loaded modules in advance, one per request and voice. With 3
// requests and 100 voices it needs 300, so a pool that has created 250 grows by 50, provided the
// cap is not lower.
void VorInstrument::preGrowLinkPool()
{
    // A negative polyphony is raised to 0 before the extra voices are added, as it would turn into
    // a huge number in the unsigned cast.
    const auto voices = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, project != nullptr ? project->maxPolyphony : VorProject::kDefaultMaxPolyphony) +
        kExtraLinkVoices);
    // Taken and reset together, so the same requests are not counted twice. Dividing the cap
    // stands in for multiplying: with a cap of 1000 and 64 voices the quotient is 15, so 15
    // requests give 960 and 16 take the cap.
    const std::uint64_t requests = linkRequests;
    linkRequests = 0;
    // Saved content decides the request count: the product is capped before it can overflow.
    const std::uint64_t needed = requests > kMaxLinkPoolPreGrowth / std::max<std::uint64_t>(voices, 1)
                                     ? kMaxLinkPoolPreGrowth
                                     : std::min<std::uint64_t>(requests * voices, kMaxLinkPoolPreGrowth);
    // Only the shortfall is created; a pool that is already large enough is left as it is and
    // never shrunk here.
    const std::size_t created = linkPool.getNumCreated();
    if (needed > created)
        growLinkPool(static_cast<std::size_t>(needed - created));
}

void VorInstrument::refreshAllModules()
{
    // Two full rounds over all modules, first without and then with keepVoices. The second starts
    // only when every module has been through the first, so it works from refreshed values even
    // where one module depends on another that comes later in the order.
    for (const bool keepVoices : { false, true }) {
        modulators.forEachPlugin([keepVoices](VorModulator* module) { module->refreshParameterValues(keepVoices); });
        midiPlayers.forEachPlugin([keepVoices](VorMidiPlayer* module) { module->refreshParameterValues(keepVoices); });
        utilities.forEachPlugin([keepVoices](VorUtility* module) { module->refreshParameterValues(keepVoices); });
        layers->forEachPlugin([keepVoices](VorLayerBase* module) { module->refreshParameterValues(keepVoices); });
        effects.forEachPlugin([keepVoices](VorEffect* module) { module->refreshParameterValues(keepVoices); });
    }
}

// Each direction takes its own member first, then the shared range, then the description, then 12.
// A state with a shared range of 2 and an upward range of 7 gives 7 up and 2 down.
void VorInstrument::applyPitchBend(const picojson::object& members)
{
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const std::int64_t descriptionUp =
        description != nullptr ? description->getPitchBendRangeUp() : kDescriptionBendFallback;
    const std::int64_t descriptionDown =
        description != nullptr ? description->getPitchBendRangeDown() : kDescriptionBendFallback;
    std::int64_t shared = 0;
    const bool hasShared = readInteger(members, kBendRangeKey, shared);
    std::int64_t up = 0;
    if (!readInteger(members, kBendRangeUpKey, up))
        up = hasShared ? shared : descriptionUp;
    std::int64_t down = 0;
    if (!readInteger(members, kBendRangeDownKey, down))
        down = hasShared ? shared : descriptionDown;
    std::int64_t steps = 0;
    // The shared range does not apply to the steps; they have a default of their own.
    if (!readInteger(members, kBendSmoothStepsKey, steps))
        steps = kDefaultBendSteps;
    const auto up32 = static_cast<std::int32_t>(up);
    const auto down32 = static_cast<std::int32_t>(down);
    const auto steps32 = static_cast<std::int32_t>(steps);
    // These are separate relaxed stores, so a concurrent reader could see new and old values
    // mixed; during a load, setState has processing suspended around them.
    bendUp.store(up32, std::memory_order_relaxed);
    bendDown.store(down32, std::memory_order_relaxed);
    bendSteps.store(steps32, std::memory_order_relaxed);
    // Zero steps store an inverse of 0 instead of dividing by zero; 4 steps store 0.25.
    bendStepsInverse.store(steps32 != 0 ? 1.0f / static_cast<float>(steps32) : 0.0f, std::memory_order_relaxed);
    // The loaded bend also becomes the configured one and is saved at once. With a locked bend
    // this is not reached, so the configuration keeps its values.
    if (Vudarar::Configuration* configuration = getConfiguration()) {
        configuration->setInt(kBendUpKey, up32);
        configuration->setInt(kBendDownKey, down32);
        configuration->setInt(kBendStepsKey, steps32);
        configuration->save();
    }
}

// Fires one event for each format version the state lags behind, in rising order, so handlers can
// upgrade step by step. A state stored at 2 with a current version of 5 fires 3, 4 and 5; one that
// is level or newer fires nothing.
void VorInstrument::applyPatchFormatUpgrade(const picojson::object& members)
{
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const std::int64_t current =
        description != nullptr ? description->getPatchFormatVersion() : kDefaultPatchFormatVersion;
    std::int64_t stored = kDefaultPatchFormatVersion;
    // The result is not needed: when the member is missing or not an integer, stored keeps the
    // default version.
    readInteger(members, kPatchFormatVersionKey, stored);
    if (stored >= current || !engineEvents->patchFormatUpgrade.isEnabled())
        return;
    // A stored version below zero counts from zero: saved content never sets the number of steps.
    for (std::int64_t version = std::max<std::int64_t>(stored, 0) + 1; version <= current; ++version)
        engineEvents->patchFormatUpgrade.fire(static_cast<int>(version));
}
