/*
 * Gates note-ons by comparing a stored group name with the current group of another module. The
 * uid and the name are saved strings, while the pointer the audio thread reads is derived from the
 * uid: setFilter clears it, and a later refreshParameterValues with resolve set fills it in
 * through the uid registry. Until then, or when the module found has no group, note-ons pass
 * unchecked. Rename and removal events keep the uid and the pointer in step with the engine's
 * modules.
 */
#include "engine/modules/midiplayers/MidiLayerGroupFilter.h"

#include "engine/host/PluginEvents.h"
#include "engine/modules/midiplayers/PlayerValues.h"
#include "framework/voices/VoiceManager.h"

#include <iterator>

namespace Vor {
namespace {

// A missing key, a value of another type and a non-object all give an empty string, so state
// loading cannot tell them apart.
std::string stringOf(const picojson::value& value, const char* key)
{
    if (!value.is<picojson::object>())
        return std::string();
    const auto& members = value.get<picojson::object>();
    const auto found = members.find(key);
    return found != members.end() && found->second.is<std::string>() ? found->second.get<std::string>() : std::string();
}

} // namespace

MidiLayerGroupFilter::MidiLayerGroupFilter(IVorInstrument* instrument, const std::string& uid)
    : VorMidiPlayer(instrument, uid)
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& MidiLayerGroupFilter::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = { row(kUnusedParameterName).byDefault(kUnusedDefault) };
    static_assert(std::size(kRows) == kNumParameters - kUnusedParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kUnusedParameter, kRows);
    return kTable;
}

void MidiLayerGroupFilter::start()
{
    VorMidiPlayer::start();
    PluginEvents* hub = getEngineEvents();
    if (hub == nullptr)
        return;
    subscribe(hub->pluginRenamed,
              [this](const std::string& oldUid, const std::string& newUid) { onPluginRenamed(oldUid, newUid); });
    subscribe(hub->pluginRemoved, [this](const std::string& uid) { onPluginRemoved(uid); });
}

void MidiLayerGroupFilter::getProgramState(picojson::value& object, bool forState)
{
    VorMidiPlayer::getProgramState(object, forState);
    auto& members = object.get<picojson::object>();
    if (!layerGroupSource.empty())
        members[kSourceKey] = picojson::value(layerGroupSource);
    if (!filterValue.empty())
        members[kFilterValueKey] = picojson::value(filterValue);
}

bool MidiLayerGroupFilter::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    // An absent key comes back as an empty string, so loading replaces the previous filter instead
    // of merging with it.
    setFilter(stringOf(value, kSourceKey), stringOf(value, kFilterValueKey));
    return VorMidiPlayer::setProgramStateFromJson(value, fromState);
}

void MidiLayerGroupFilter::setFilter(const std::string& sourceUid, const std::string& value)
{
    ScopedProcessingSuspension suspension(ownerInstrument);
    layerGroupSource = sourceUid;
    filterValue = value;
    // The old pointer belongs to the previous uid; left null, it lets note-ons pass until the next
    // resolving refresh.
    source.store(nullptr, std::memory_order_release);
}

void MidiLayerGroupFilter::refreshParameterValues(bool resolve)
{
    VorMidiPlayer::refreshParameterValues(resolve);
    if (!resolve || layerGroupSource.empty())
        return;
    IVorInstrument::UidRegistry* registry = getUidRegistry();
    const auto found = registry != nullptr ? registry->find(layerGroupSource) : std::nullopt;
    // A missing registry counts as an unknown uid. The filter value is kept, but without a source
    // it no longer blocks anything.
    if (!found || *found == nullptr) {
        ScopedProcessingSuspension suspension(ownerInstrument);
        layerGroupSource.clear();
        source.store(nullptr, std::memory_order_release);
        return;
    }
    source.store(dynamic_cast<MidiLayerGroupSource*>(*found), std::memory_order_release);
}

void MidiLayerGroupFilter::onPluginRenamed(const std::string& oldUid, const std::string& newUid)
{
    // The pointer stays as it is, because a rename changes the uid and not the module. The empty
    // check keeps an unset filter from taking on a name.
    if (oldUid == layerGroupSource && !oldUid.empty())
        layerGroupSource = newUid;
}

void MidiLayerGroupFilter::onPluginRemoved(const std::string& uid)
{
    if (uid != layerGroupSource || uid.empty())
        return;
    source.store(nullptr, std::memory_order_release);
    layerGroupSource.clear();
}

bool MidiLayerGroupFilter::passesNoteOn() const
{
    // One load into a local, so the null test and the call use the same pointer even if the UI
    // thread stores null in between.
    const MidiLayerGroupSource* current = source.load(std::memory_order_acquire);
    return current == nullptr || current->isCurrentGroup(filterValue);
}

std::unique_ptr<Vudarar::IVoiceManager> MidiLayerGroupFilter::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* MidiLayerGroupFilter::getPluginInfo() { return builtInRecord<MidiLayerGroupFilter>(); }

bool MidiLayerGroupFilter::Voice::processEvent(VstMidiEvent& event)
{
    const auto kind = static_cast<std::uint8_t>(event.midiData[0]) & PlayerValues::kStatusKindMask;
    if (kind != PlayerValues::kNoteOnKind)
        return true;
    return static_cast<MidiLayerGroupFilter*>(getModule())->passesNoteOn();
}

} // namespace Vor
