/*
 * Turns a parameter value into a place in a list of preset names and loads that preset into a
 * bound module. A restored state brings only the uid; refreshParameterValues later resolves it and
 * calls setTarget, which fills the list, and until a target is bound a new value is stored without
 * loading anything. From then on setParameter reaches loadPreset, either directly or through
 * loadOnUiThread. The subscriptions made in start keep the uid and the pointer in step with
 * renames and removals.
 */
#include "engine/modules/midiplayers/VorPanelPresetControl.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/VorPanelPresets.h"
#include "engine/modules/midiplayers/PlayerValues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Vor {
namespace {

constexpr float kPresetDefault = 0.0f;

// The main content is expansion 0; without a project or an expansion the result is null. Callers
// hold the returned pointer in a local, so the file system outlives the call that is given its raw
// pointer.
std::shared_ptr<FileSystem> mainFileSystem(VorProject* project)
{
    VorExpansion* main = project != nullptr && project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    return main != nullptr ? main->getFileSystem() : nullptr;
}

// Carries the float through the message's 32-bit integer without losing a bit, where a numeric
// cast would turn 0.75 into 0. For example, 1.0f travels as 0x3F800000 and valueOf restores
// exactly 1.0f.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float valueOf(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

VorPanelPresetControl::VorPanelPresetControl(IVorInstrument* instrument, const std::string& uid)
    : VorUtility(instrument, uid)
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& VorPanelPresetControl::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row(kPresetName).byDefault(kPresetDefault).shownBy(&Table::member<VorPanelPresetControl, &VorPanelPresetControl::presetText>),
    };
    // With 4 parameters and the first own index at 3, exactly one row is due; a new parameter
    // needs both a higher count and a row.
    static_assert(std::size(kRows) == kNumParameters - kPresetParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kPresetParameter, kRows);
    return kTable;
}

std::string VorPanelPresetControl::presetText(int, float value) { return selectedPreset(value); }

std::string VorPanelPresetControl::selectedPreset(float value) const
{
    if (presetNames.empty())
        return std::string();
    const auto last = static_cast<int>(presetNames.size()) - 1;
    // Spreads the value over the indexes: with five names last is 4, so 0.5 gives 2 before the
    // rounding term is added.
    const float position = static_cast<float>(last) * value + PlayerValues::kRounding;
    // NaN is tested first because clamp lets it through and converting it to int is undefined; it
    // selects the first preset. Clamping before the cast keeps the index in the list: with five
    // names, a value of 3.0 gives 4.
    const int index = std::isnan(position) ? 0 : static_cast<int>(std::clamp(position, 0.0f, static_cast<float>(last)));
    return presetNames[static_cast<std::size_t>(index)];
}

void VorPanelPresetControl::setParameter(int index, float value)
{
    // The value travels with the request, so loading does not depend on the base having stored it
    // yet.
    if (index == kPresetParameter && getTarget() != nullptr) {
        if (ownerInstrument != nullptr && ownerInstrument->isLoadingState())
            loadPreset(value);
        else
            ModuleUiMessages::post<&VorPanelPresetControl::loadOnUiThread>(this, liveEntry.getSerial(), bitsOf(value));
    }
    VorUtility::setParameter(index, value);
}

void VorPanelPresetControl::loadOnUiThread(VorPlugin* module, std::uint32_t valueBits)
{
    static_cast<VorPanelPresetControl*>(module)->loadPreset(valueOf(valueBits));
}

void VorPanelPresetControl::loadPreset(float value)
{
    // Read again here because the target may have been unbound between the posting of the message
    // and its arrival.
    VorPlugin* module = getTarget();
    if (module == nullptr)
        return;
    const std::string name = selectedPreset(value);
    if (name.empty())
        return;
    std::shared_ptr<FileSystem> fileSystem = mainFileSystem(project);
    VorPanelPresets::setPanelPresetFromFilesystem(*module, name, fileSystem.get());
}

void VorPanelPresetControl::start()
{
    VorUtility::start();
    if (events == nullptr)
        return;
    // A rename changes only the uid; the module object stays the same, so pointer and preset list
    // remain valid.
    subscribe(events->pluginRenamed, [this](const std::string& oldUid, const std::string& newUid) {
        if (!targetUid.empty() && oldUid == targetUid)
            targetUid = newUid;
    });
    // Unbinding drops the pointer before it can be used for a module that is gone, and clears the
    // uid so it is no longer saved.
    subscribe(events->pluginRemoved, [this](const std::string& uid) {
        if (!targetUid.empty() && uid == targetUid)
            setTarget(nullptr, std::string());
    });
}

void VorPanelPresetControl::getState(picojson::value& object)
{
    VorUtility::getState(object);
    if (object.is<picojson::object>() && !targetUid.empty())
        object.get<picojson::object>()[kTargetKey] = picojson::value(targetUid);
}

bool VorPanelPresetControl::setState(const picojson::value& value)
{
    // Cleared before the base restores its values, so a "Preset" set during that restore cannot
    // load into the previously bound module.
    target.store(nullptr, std::memory_order_release);
    presetNames.clear();
    targetUid = Vudarar::jsonHasString(value, kTargetKey) ? Vudarar::jsonMember(value, kTargetKey)->get<std::string>()
                                                            : std::string();
    return VorUtility::setState(value);
}

void VorPanelPresetControl::refreshParameterValues(bool resolve)
{
    VorUtility::refreshParameterValues(resolve);
    if (!resolve || targetUid.empty())
        return;
    IVorInstrument::UidRegistry* registry = getUidRegistry();
    const auto found = registry != nullptr ? registry->find(targetUid) : std::nullopt;
    // Forgetting the uid as well means that the next getState writes no target.
    if (!found || *found == nullptr) {
        setTarget(nullptr, std::string());
        return;
    }
    // An object of another kind leaves the uid in place and binds nothing new.
    if (auto* module = dynamic_cast<VorPlugin*>(*found))
        setTarget(module, targetUid);
}

void VorPanelPresetControl::setTarget(VorPlugin* module, const std::string& uid)
{
    target.store(module, std::memory_order_release);
    // The refresh passes targetUid itself as `uid`, so it must not be cleared ahead of this
    // assignment.
    targetUid = uid;
    presetNames.clear();
    if (module == nullptr)
        return;
    std::shared_ptr<FileSystem> fileSystem = mainFileSystem(project);
    presetNames = VorPanelPresets::getPanelPresetsFromFilesystem(*module, module->getPanelPresetsSubfolder(),
                                                                 fileSystem.get());
}

std::unique_ptr<Vudarar::IVoiceManager> VorPanelPresetControl::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* VorPanelPresetControl::getPluginInfo() { return builtInRecord<VorPanelPresetControl>(); }

} // namespace Vor
