/*
 * Saves and restores a module as JSON in two layers. setState and getState cover what belongs to
 * the placed module, such as its tempo table, sealed flag and processing level, while the program
 * state pair covers settings, stash and the feedback module. Each wraps the base class's version
 * of the same call, and both loaders hold loadingState for their scope. Parameter lists go through
 * setParametersFromJson, which widens lists of an older layout and fills a missing tail with
 * defaults. updateUids rewrites the uids inside a state to the names of a copy.
 */
#include "engine/model/VorPlugin.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/ScopedFlag.h"
#include "framework/events/AsyncRunnableQueue.h"
#include "framework/events/HostQueues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/JsonParser.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// An absent member and one of another type both read as empty, so a caller that must tell absent
// from empty checks jsonHasString itself, as updateUids does.
std::string stringMember(const picojson::value& object, const std::string& key)
{
    return Vudarar::jsonHasString(object, key) ? Vudarar::jsonMember(object, key)->get<std::string>() : std::string();
}

std::int64_t intMember(const picojson::value& object, const std::string& key, std::int64_t fallback)
{
    return Vudarar::jsonHasInt64(object, key) ? Vudarar::jsonMember(object, key)->get<std::int64_t>() : fallback;
}

} // namespace

// Sets loadingState for the scope and restores the previous value on every exit.
class VorPlugin::LoadingScope : public ScopedFlag {
public:
    explicit LoadingScope(VorPlugin& module) : ScopedFlag(module.loadingState) {}
};

void VorPlugin::getProgramState(picojson::value& object, bool forState)
{
    Vudarar::InternalPlugin::getProgramState(object, forState);
    // picojson's get needs the matching type, so anything but an object is replaced before members
    // are added.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    auto& members = object.get<picojson::object>();
    const VorPluginInfo* info = getPluginInfo();
    if (info->panelVersion != 0)
        members[kPanelVersionKey] = picojson::value(static_cast<std::int64_t>(info->panelVersion));
    // Written only when set; setProgramStateFromJson reads a missing member back as
    // kNoPresetParameters.
    if (currentPresetParameters != kNoPresetParameters)
        members[kCurrentPresetParametersKey] = picojson::value(static_cast<std::int64_t>(currentPresetParameters));
    if (settings != nullptr) {
        picojson::value stored;
        settings->getState(stored);
        members[kPluginSettingsKey] = stored;
    }
    // The full state is stored instead of the program state, because applyFeedbackPluginFromState
    // takes the path and uid from this object to create the module again.
    if (VorPlugin* feedback = getCustomFeedbackPlugin()) {
        picojson::value stored(picojson::object {});
        feedback->getState(stored);
        members[kCustomFeedbackPluginKey] = stored;
    }
    if (!stash.empty())
        members[kStashKey] = picojson::value(stash);
}

void VorPlugin::getState(picojson::value& object)
{
    Vudarar::InternalPlugin::getState(object);
    if (!object.is<picojson::object>())
        return;
    auto& members = object.get<picojson::object>();
    members[kSealedKey] = picojson::value(sealed);
    members[kProcessingLevelKey] = picojson::value(static_cast<std::int64_t>(getProcessingLevel()));
    // Only a table of the module's own is written. Without this member setState clears the own
    // table, and the module follows the project's again.
    if (const TempoSyncDivisionsManager* divisions = getOwnTempoDivisions()) {
        picojson::value table(picojson::array {});
        divisions->toJson(table);
        members[kTimeDivisionsKey] = table;
    }
}

bool VorPlugin::setState(const picojson::value& value)
{
    // A state without a string uid is refused whole, before anything changes.
    if (!Vudarar::jsonHasString(value, kUidKey))
        return false;
    // Entered after the uid check, so a refused state never touches loadingState.
    LoadingScope loading(*this);

    const picojson::value* divisions = Vudarar::jsonMember(value, kTimeDivisionsKey);
    if (divisions != nullptr && divisions->is<picojson::array>()) {
        auto table = std::make_unique<TempoSyncDivisionsManager>();
        table->fromJson(*divisions);
        setOwnTempoDivisions(std::move(table));
    } else {
        // A state without a table array removes the current one instead of keeping it. Either way
        // the table is settled before the base class restores the rest.
        setOwnTempoDivisions(nullptr);
    }

    const bool result = Vudarar::InternalPlugin::setState(value);

    const picojson::value* sealedValue = Vudarar::jsonMember(value, kSealedKey);
    sealed = sealedValue != nullptr && sealedValue->is<bool>() && sealedValue->get<bool>();
    // Keeps the low byte, so a stored level ends up in 0 to 255: 257 becomes 1 and -1 becomes 255.
    constexpr std::int64_t kLevelMask = 0xff;
    const int level = Vudarar::jsonHasInt64(value, kProcessingLevelKey)
        ? static_cast<int>(intMember(value, kProcessingLevelKey, 0) & kLevelMask)
        : getDefaultProcessingLevel();
    assignProcessingLevel(level);
    return result;
}

bool VorPlugin::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    if (!value.is<picojson::object>())
        return false;
    LoadingScope loading(*this);

    stash = stringMember(value, kStashKey);

    const VorPluginInfo* info = getPluginInfo();
    // A state from a newer panel only raises the event; loading goes on. A missing version counts
    // as 0.
    if (intMember(value, kPanelVersionKey, 0) > info->panelVersion && events != nullptr)
        events->presetRequiresUpdate.fire(std::string(info->displayName));

    // The old feedback module goes first, so a state without one leaves the module with none.
    setCustomFeedbackPlugin(nullptr);
    applyFeedbackPluginFromState(value);

    const float bypassBefore = getParameter(kBypassParameter);
    constexpr std::int64_t kLow32Bits = 0xffffffff;
    // The low 32 bits are reread as signed, so negative indices survive: -1 masks to 4294967295
    // and converts back to -1.
    currentPresetParameters = Vudarar::jsonHasInt64(value, kCurrentPresetParametersKey)
        ? static_cast<std::int32_t>(static_cast<std::uint32_t>(intMember(value, kCurrentPresetParametersKey, 0) & kLow32Bits))
        : kNoPresetParameters;

    if (settings != nullptr)
        applySettingsFromState(value);

    const bool result = Vudarar::InternalPlugin::setProgramStateFromJson(value, fromState);

    // A preset load keeps the bypass the user had, undoing whatever the base class read from the
    // list; a full state restore keeps the stored one.
    if (!fromState)
        setParameter(kBypassParameter, bypassBefore);
    // Voices are told only after both settings and parameters are in place.
    if (settings != nullptr)
        notifyVoicesSettingsChanged();

    const std::string script = stringMember(value, kScriptKey);
    if (!script.empty() && events != nullptr) {
        if (Vudarar::HostRunnableQueue* queue = getHostRunnableQueue()) {
            std::string text = script;
            queue->postEvent(events->evaluateScript, text, true);
        }
    }

    refreshVoicesAfterLoad();
    return result;
}

void VorPlugin::applyFeedbackPluginFromState(const picojson::value& state)
{
    const picojson::value* stored = Vudarar::jsonMember(state, kCustomFeedbackPluginKey);
    if (stored == nullptr || !stored->is<picojson::object>())
        return;
    // The same rules as a creation by tag, and one level only.
    if (!canHaveFeedbackPlugin() || feedbackOwner != nullptr)
        return;
    VorPlugin* feedback = Vudarar::GlobalFactory<VorEffect>::getInstance().create(
        stringMember(*stored, kPathKey), ownerInstrument, stringMember(*stored, kUidKey));
    if (feedback == nullptr)
        return;
    setCustomFeedbackPlugin(feedback);
    // The feedback member is erased from a copy, as the state is const, so the nested setState
    // finds no further module to create.
    picojson::value own = *stored;
    own.get<picojson::object>().erase(kCustomFeedbackPluginKey);
    feedback->setState(own);
    ScopedProcessingSuspension suspension(ownerInstrument);
    relinkActiveFeedbackVoices();
}

// Project overrides win over stored settings member by member: stored {a:1, b:2} with override
// {b:3} gives {a:1, b:3}. The merge is one level deep, so a nested object is replaced whole. If
// either side is not an object, the override is used alone. The caller has checked that settings
// is not null.
void VorPlugin::applySettingsFromState(const picojson::value& state)
{
    static const picojson::value kNone;
    const picojson::value& override = project != nullptr ? project->getOverrideSettings(getPath()) : kNone;
    const picojson::value* stored = Vudarar::jsonMember(state, kPluginSettingsKey);
    const bool hasOverride = !override.is<picojson::null>();

    if (hasOverride && stored != nullptr && stored->is<picojson::object>() && override.is<picojson::object>()) {
        picojson::value merged = *stored;
        auto& members = merged.get<picojson::object>();
        for (const auto& member : override.get<picojson::object>())
            members[member.first] = member.second;
        settings->setState(merged);
    } else if (hasOverride) {
        settings->setState(override);
    } else if (stored != nullptr) {
        settings->setState(*stored);
    } else {
        settings->resetToDefaults();
    }
}

void VorPlugin::setOwnTempoDivisions(std::unique_ptr<TempoSyncDivisionsManager> table)
{
    // The order matters: the new pointer is published first, then current users of the old table
    // are waited for, and only then is it deleted. Deleting earlier would free a table still being
    // read.
    TempoSyncDivisionsManager* previous = timeDivManager.exchange(table.release(), std::memory_order_acq_rel);
    if (previous == nullptr)
        return;
    waitForVoiceManagerUsers();
    delete previous;
}

void VorPlugin::setParametersFromJson(const picojson::value& values, const picojson::value& state)
{
    if (!values.is<picojson::array>()) {
        Vudarar::InternalPlugin::setParametersFromJson(values, state);
        return;
    }
    std::size_t length = values.get<picojson::array>().size();
    if (needsParameterPatch(state)) {
        picojson::value patched = values;
        patchParameterValues(patched, state);
        // Counted after patching, since the inserted placeholders also fill slots.
        length = patched.get<picojson::array>().size();
        Vudarar::InternalPlugin::setParametersFromJson(patched, state);
    } else {
        Vudarar::InternalPlugin::setParametersFromJson(values, state);
    }
    const int count = getNumParameters();
    // Parameters past the end of the list get their defaults: with 10 values for 12 parameters, 10
    // and 11 are reset. The clamp to 0 keeps a negative count from turning into a huge unsigned
    // one.
    for (int i = static_cast<int>(std::min<std::size_t>(length, static_cast<std::size_t>(std::max(count, 0)))); i < count;
         ++i)
        setParameter(i, getParameterDefault(i));
}

bool VorPlugin::needsParameterPatch(const picojson::value& state)
{
    return Vudarar::jsonHasInt64(state, kBaseParameterCountKey)
        && intMember(state, kBaseParameterCountKey, kNumBaseParameters) != kNumBaseParameters;
}

void VorPlugin::patchParameterValues(picojson::value& values, const picojson::value& state)
{
    if (!needsParameterPatch(state) || !values.is<picojson::array>())
        return;
    const std::int64_t storedCount = intMember(state, kBaseParameterCountKey, kNumBaseParameters);
    auto& list = values.get<picojson::array>();
    // Only a count that fits both the base parameters and the list describes an older layout.
    if (storedCount < 0 || storedCount > kNumBaseParameters || static_cast<std::size_t>(storedCount) > list.size())
        return;
    // The gap opens right after the stored base parameters, so the module's own values move to
    // their present indices. If kNumBaseParameters were 8 and 6 were stored, two placeholders
    // would go in at 6 and 7, and the old value 6 would become 8.
    list.insert(list.begin() + storedCount, static_cast<std::size_t>(kNumBaseParameters - storedCount),
                picojson::value(std::string(Vudarar::InternalPlugin::kDefaultValuePlaceholder)));
}

void VorPlugin::setPresetParameters(int index)
{
    const std::string text = getPresetParametersJson(index);
    picojson::value parsed;
    std::string error;
    if (!text.empty() && Vudarar::JsonParser::parse(text, parsed, error)) {
        // The index is taken once the text parses, while the name changes only if there is a
        // parameter list. programApplied runs in every case, even for an empty text.
        currentPresetParameters = index;
        if (const picojson::value* list = Vudarar::jsonMember(parsed, kParametersKey)) {
            setParametersFromJson(*list, parsed);
            setProgramName(getPresetParametersName(index));
        }
    }
    programApplied();
}

void VorPlugin::updateUids(picojson::value& state, std::string prefix)
{
    if (prefix.empty()) {
        const int counter = ownerInstrument != nullptr ? ownerInstrument->incrementCopyCounter() : 1;
        prefix = fmt::format(kCopyPrefixFormat, counter);
    }
    // The self member has priority, even when it is an empty string; the uid is used only if no
    // such string exists.
    std::string oldUid = stringMember(state, kSelfKey);
    if (!Vudarar::jsonHasString(state, kSelfKey))
        oldUid = stringMember(state, kUidKey);

    // Maps each old uid to its new one, so a uid met again, such as an envelope reference, gets
    // the same new name. The state's own uid maps to this module's present uid.
    std::map<std::string, std::string> renamed;
    if (!oldUid.empty())
        renamed[oldUid] = uid;

    const std::vector<std::string> keys { kUidKey, kMainEnvelopeKey };
    Vudarar::Serializable::updateValueForKeys(state, keys, [&](std::string& value) {
        const auto known = renamed.find(value);
        if (known != renamed.end()) {
            value = known->second;
            return;
        }
        const std::string original = value;
        if (!value.empty() && value.front() == kCopyPrefixDelimiter) {
            int copyNumber = 0;
            int consumed = 0;
            // %n stores the characters read but does not add to the result, so success is 1.
            if (std::sscanf(value.c_str() + 1, "%d%n", &copyNumber, &consumed) != 1)
                return; // "_" without a number: not a copy prefix, left alone
            const std::size_t delimiter = value.find(kCopyPrefixDelimiter, 1 + static_cast<std::size_t>(consumed));
            // An existing copy prefix is replaced, not stacked. With prefix "_7_", "_3_osc"
            // becomes "_7_osc", and so does plain "osc"; "_3" has no closing delimiter and becomes
            // "_7__3".
            value = delimiter != std::string::npos ? prefix + value.substr(delimiter + 1) : prefix + value;
        } else {
            value = prefix + value;
        }
        renamed[original] = value;
    });
}
