/*
 * Turns control parameters 7 to 10 into four gliding outputs. A value reaches Voice::setParameter,
 * which may couple controls in linked mode, then moveControl, which retargets a smoother and may
 * ask the module for the control's script; processControlRate advances the glides that
 * getOutputValue reads. Script requests cross to the UI thread as one packed word and are checked
 * against a mutex-guarded registry of live modules before the text is read. Types, times and flags
 * are relaxed atomics, while scripts and labels are ordinary strings.
 */
#include "engine/modules/modulators/macros/VorMacroControl.h"

#include "engine/host/PluginEvents.h"
#include "framework/events/HostQueues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsReader.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace Vor {
namespace {
namespace VorMacroControlHelpers {
constexpr const char* kOutputPrefix = "V";
std::string keyOf(const char* key, int number) { return key + std::to_string(number); }
} // namespace VorMacroControlHelpers
// A script request packs the module's live serial and the control slot into one word.
constexpr unsigned kControlBits = 2;
// Two bits hold the slots 0 to 3, exactly enough for four controls; a fifth would need a wider
// kControlBits.
constexpr std::uintptr_t kControlMask = (std::uintptr_t { 1 } << kControlBits) - 1;

// Macro modules alive now, each with the serial it was given; UI thread.
std::mutex& liveMacrosMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keyed by address, which a later module may reuse; the serial tells the two apart.
std::unordered_map<const VorMacroControl*, std::uintptr_t>& liveMacros()
{
    static std::unordered_map<const VorMacroControl*, std::uintptr_t> live;
    return live;
}

// Changed only under liveMacrosMutex. It is incremented before use, so the first module gets 1 and
// 0 stays the mark of an unregistered one.
std::uintptr_t lastMacroSerial = 0;

} // namespace

VorMacroControl::VorMacroControl(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), macroSettings(std::make_unique<VorMacroControlSettings>())
{
    // The inherited pointer only borrows the object; macroSettings owns it.
    settings = macroSettings.get();
    resizeParameters(kNumParameters);
    std::lock_guard<std::mutex> guard(liveMacrosMutex());
    liveSerial = ++lastMacroSerial;
    liveMacros()[this] = liveSerial;
}

VorMacroControl::~VorMacroControl()
{
    {
        std::lock_guard<std::mutex> guard(liveMacrosMutex());
        liveMacros().erase(this);
    }
    // The base destructor runs after macroSettings has been destroyed, so the borrowed pointer is
    // cleared first.
    settings = nullptr;
}

const VorPluginInfo* VorMacroControl::getPluginInfo() { return builtInRecord<VorMacroControl>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorMacroControl::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorParameterTable& VorMacroControl::getParameterTable()
{
    // Shared template for the four rows: the name and text callbacks are the same, and only the
    // fallback name differs.
    static constexpr VorParameterRow kControlRow =
        row("")
            .namedBy(&VorParameterTable::memberName<VorMacroControl, &VorMacroControl::controlName>)
            .shownBy(&VorParameterTable::member<VorMacroControl, &VorMacroControl::controlText>);
    static constexpr VorParameterRow kRows[] = {
        kControlRow.named("V1"),
        kControlRow.named("V2"),
        kControlRow.named("V3"),
        kControlRow.named("V4"),
    };
    static_assert(std::size(kRows) == kNumControls, "a row per control");
    static constexpr VorParameterTable kTable(kFirstControl, kRows);
    return kTable;
}

// Outputs count from 0, so parameter 7 asks for the name of output 0.
std::string VorMacroControl::controlName(int index) { return getCustomOutputName(index - kFirstControl); }

bool VorMacroControl::isParameterBipolar(int index)
{
    if (!isControl(index))
        return VorModulator::isParameterBipolar(index);
    const std::int32_t type = macroSettings->getTypeBits(controlOf(index));
    return type == kBipolarType || type == kBipolarKnobType;
}

void VorMacroControl::filterParameterValue(int index, float& value)
{
    VorModulator::filterParameterValue(index, value);
    if (!isControl(index))
        return;
    const std::int32_t type = macroSettings->getTypeBits(controlOf(index));
    // Two-state controls snap to 0 or 1 after the base filter has run. The comparison is strict,
    // so exactly 0.5 becomes 0 and 0.51 becomes 1.
    if (type == kSwitchType || type == kButtonType)
        value = value > kOnThreshold ? 1.0f : 0.0f;
}

std::string VorMacroControl::controlText(int index, float value)
{
    const ControlDisplay& rules = macroSettings->display(controlOf(index));
    // The module lookup is made only when the display rules refer to one; textFor receives null
    // otherwise.
    VorPlugin* named = rules.namesModule() ? findModule(rules.moduleUid) : nullptr;
    if (auto text = rules.textFor(*this, index - kFirstControl, value, named))
        return *text;
    return plainParameterDisplay(index, value);
}

std::string VorMacroControl::getDefaultOutputName(int output) { return VorMacroControlHelpers::kOutputPrefix + std::to_string(output + 1); }

void VorMacroControl::requestControlScript(int control)
{
    // hasScript reads an atomic flag, so a caller on another thread does not touch the script
    // string that the UI thread may be replacing.
    if (control < 1 || control > kNumControls || !macroSettings->hasScript(control))
        return;
    // Serial 5 and control 3 pack to (5 << 2) | 2 = 22. The receiver gets 22 >> 2 = 5 and (22 & 3)
    // + 1 = 3 back.
    const auto request = reinterpret_cast<void*>((liveSerial << kControlBits)
                                                 | static_cast<std::uintptr_t>(control - 1));
    if (!Vudarar::runOnUiThread(getEngineEvents(), &VorMacroControl::scriptOnUiThread, this, request))
        refusedScripts.fetch_add(1, std::memory_order_relaxed);
}

void VorMacroControl::scriptOnUiThread(void* module, void* request)
{
    // The module may be gone by now, so until the registry confirms it, self serves only as a
    // lookup key and is not dereferenced.
    auto* self = static_cast<VorMacroControl*>(module);
    const auto word = reinterpret_cast<std::uintptr_t>(request);
    {
        // The lock ends with this block, before the script runs. std::mutex is not recursive, so a
        // script that created or removed a macro module under the lock would block on it.
        std::lock_guard<std::mutex> guard(liveMacrosMutex());
        const auto found = liveMacros().find(self);
        if (found == liveMacros().end() || found->second != (word >> kControlBits))
            return;
    }
    // Modules go away on this thread only, so the module outlives the call from here on.
    self->runControlScript(static_cast<int>(word & kControlMask) + 1);
}

void VorMacroControl::runControlScript(int control)
{
    PluginEvents* hub = getEngineEvents();
    if (hub == nullptr)
        return;
    // The text is fetched when the request runs, not when it was made, so an edit in between takes
    // effect and a cleared script does nothing. The local copy stays intact even if the script
    // replaces the stored text.
    std::string text = macroSettings->getScript(control);
    if (text.empty())
        return;
    try {
        hub->evaluateScript.fire(text);
    } catch (...) {
        // Script errors are the panel's; the control goes on.
    }
}

std::vector<int> VorMacroControl::getControlTypes() const
{
    std::vector<int> types;
    for (int control = 1; control <= kNumControls; ++control)
        types.push_back(macroSettings->getTypeBits(control));
    return types;
}

void VorMacroControl::setControlTypes(const std::vector<int>& types)
{
    const std::size_t count = std::min(types.size(), static_cast<std::size_t>(kNumControls));
    // Types beyond the fourth are ignored, and a shorter list leaves the remaining controls as
    // they were.
    for (std::size_t i = 0; i < count; ++i)
        macroSettings->setType(static_cast<int>(i) + 1, types[i]);
    notifyVoicesSettingsChanged();
}

std::vector<int> VorMacroControl::getControlSteps() const
{
    std::vector<int> steps;
    for (int control = 1; control <= kNumControls; ++control)
        steps.push_back(static_cast<int>(macroSettings->display(control).labels.steps()));
    return steps;
}

// ---- Settings

VorMacroControl::VorMacroControlSettings::VorMacroControlSettings() { resetToDefaults(); }

std::size_t VorMacroControl::VorMacroControlSettings::slot(int control)
{
    // The clamp keeps the index inside the arrays for a bad number: 0 lands on slot 0 and 9 on
    // slot 3. Accessors that must reject such numbers test isValid first; display() does not, so
    // it returns the nearest control's rules.
    return static_cast<std::size_t>(std::clamp(control, 1, kNumControls) - 1);
}

std::int64_t VorMacroControl::VorMacroControlSettings::getType(int control) const
{
    return isValid(control) ? types[slot(control)].load(std::memory_order_relaxed) : 0;
}

void VorMacroControl::VorMacroControlSettings::setType(int control, std::int64_t type)
{
    if (isValid(control))
        types[slot(control)].store(type, std::memory_order_relaxed);
}

float VorMacroControl::VorMacroControlSettings::getTime(int control) const
{
    return isValid(control) ? times[slot(control)].load(std::memory_order_relaxed) : 0.0f;
}

void VorMacroControl::VorMacroControlSettings::setTime(int control, float milliseconds)
{
    // The comparison is false for NaN as well as for negative times, so both are stored as 0,
    // which means no glide.
    if (isValid(control))
        times[slot(control)].store(milliseconds > 0.0f ? milliseconds : 0.0f, std::memory_order_relaxed);
}

bool VorMacroControl::VorMacroControlSettings::hasScript(int control) const
{
    return isValid(control) && scriptPresent[slot(control)].load(std::memory_order_relaxed);
}

const std::string& VorMacroControl::VorMacroControlSettings::getScript(int control) const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::string kNone;
    return isValid(control) ? scripts[slot(control)] : kNone;
}

void VorMacroControl::VorMacroControlSettings::setScript(int control, const std::string& text)
{
    if (!isValid(control))
        return;
    scripts[slot(control)] = text;
    // The flag mirrors whether the text is empty and must change with it, since
    // requestControlScript decides by the flag alone.
    scriptPresent[slot(control)].store(!text.empty(), std::memory_order_relaxed);
}

void VorMacroControl::VorMacroControlSettings::setLabels(int control, const std::string& text)
{
    if (!isValid(control))
        return;
    ControlDisplay& rules = displays[slot(control)];
    // The raw text and its parsed form are kept side by side, so both have to be replaced
    // together.
    rules.labelText = text;
    rules.labels.parse(text);
}

const Vudarar::SettingsTable<VorMacroControl::VorMacroControlSettings>& VorMacroControl::VorMacroControlSettings::table()
{
    using S = VorMacroControlSettings;
    using Table = Vudarar::SettingsTable<S>;
    // One table drives writing, reading and resetting, so each flag's key and default are stated
    // once.
    static const Table rows = {
        Table::flag(kLinkedModeKey, &S::linkedMode, false),
        Table::flag(kDisconnectKey, &S::disconnectKnob2, true),
    };
    return rows;
}

void VorMacroControl::VorMacroControlSettings::getState(picojson::value& value)
{
    table().write(*this, value);
    // The table write comes first because get<object>() needs value to hold an object already.
    auto& members = value.get<picojson::object>();
    for (int control = 1; control <= kNumControls; ++control) {
        members[VorMacroControlHelpers::keyOf(kTypeKey, control)] = picojson::value(getType(control));
        members[VorMacroControlHelpers::keyOf(kScriptKey, control)] = picojson::value(getScript(control));
        members[VorMacroControlHelpers::keyOf(kTimeKey, control)] = picojson::value(static_cast<double>(getTime(control)));
        display(control).writeJson(members, control);
    }
}

bool VorMacroControl::VorMacroControlSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    const Vudarar::SettingsReader reader(value);
    for (int control = 1; control <= kNumControls; ++control) {
        // The locals start at the defaults, so a missing key stores 0 or an empty script.
        std::int64_t type = 0;
        reader.readInteger(VorMacroControlHelpers::keyOf(kTypeKey, control), type, Vudarar::IntegerRule::Exact);
        setType(control, type);
        std::string script;
        Vudarar::readStringIfPresent(script, value, VorMacroControlHelpers::keyOf(kScriptKey, control));
        setScript(control, script);
        float time = 0.0f;
        reader.readNumber(VorMacroControlHelpers::keyOf(kTimeKey, control), time, Vudarar::NumberRule::Time);
        setTime(control, time);
        display(control).readJson(value, control);
    }
    table().read(*this, value);
    return true;
}

void VorMacroControl::VorMacroControlSettings::resetToDefaults()
{
    for (int control = 1; control <= kNumControls; ++control) {
        setType(control, 0);
        setScript(control, std::string());
        setTime(control, 0.0f);
        display(control).restoreDefaults();
    }
    table().reset(*this);
}

// ---- Voice

void VorMacroControl::Voice::setParameter(int index, float value)
{
    if (!isControl(index)) {
        ModulatorVoice::setParameter(index, value);
        return;
    }
    const int control = controlOf(index);
    const auto& s = macro()->getMacroSettings();
    if (s.isLinkedMode()) {
        // Control 1 is the link switch. Its own move is judged by the incoming value, because its
        // smoother has not taken it yet; other moves use its smoothed output, so during a glide
        // the link engages only once that output passes 0.5.
        const float switchValue = control == 1 ? value : smoothers[0].getOutput();
        if (switchValue > kOnThreshold) {
            // While linked, control 3 follows control 2, and its own moves are dropped if the
            // disconnect flag is set.
            if (control == 3 && s.isDisconnectingKnob2())
                return;
            // With the link on, moving control 2 to 0.3 sends 0.3 to control 3 and then to control
            // 2 itself. Switching control 1 on instead hands control 3 the present output of
            // control 2, so the two agree before control 2 next moves.
            if (control == 2)
                moveControl(3, value);
            else if (control == 1)
                moveControl(3, smoothers[1].getOutput());
        }
    }
    moveControl(control, value);
}

void VorMacroControl::Voice::moveControl(int control, float value)
{
    smoothers[static_cast<std::size_t>(control - 1)].setTarget(value);
    // Only the new value is tested, so going from 0.6 to 0.7 asks for the script again. A value
    // copied to control 3 by the link asks for control 3's script in the same way.
    if (value > kOnThreshold)
        macro()->requestControlScript(control);
}

void VorMacroControl::Voice::start()
{
    // Clears what an earlier run left, so each smoother rests at 0 before the base start. The
    // closing refreshAndSnap then puts the outputs straight at whatever targets are set by that
    // time, without an audible glide from 0.
    for (MacroSmoother& s : smoothers) {
        s.setTarget(0.0f);
        s.snap();
    }
    ModulatorVoice::start();
    refreshAndSnap();
}

void VorMacroControl::Voice::settingsChanged() { refreshAndSnap(); }

void VorMacroControl::Voice::refreshAndSnap()
{
    const auto& s = macro()->getMacroSettings();
    // Sample rate times the inverse control period gives ticks per second: 48000 Hz with a period
    // of 64 samples is 750, so a 200 ms time spans 150 ticks.
    const float ticksPerSecond = module->getSampleRate() * module->getControlPeriodInverse();
    for (int control = 1; control <= kNumControls; ++control) {
        MacroSmoother& smoother = smoothers[static_cast<std::size_t>(control - 1)];
        smoother.setCoefficient(MacroSmoother::coefficientFor(s.getTime(control), ticksPerSecond));
        // A glide under way ends here at its target, so a settings change does not continue it
        // with a new coefficient.
        smoother.snap();
    }
}

void VorMacroControl::Voice::processControlRate()
{
    for (MacroSmoother& s : smoothers)
        s.tick();
}

bool VorMacroControl::Voice::isSettled() const
{
    for (const MacroSmoother& s : smoothers)
        if (!s.isSettled())
            return false;
    return true;
}

bool VorMacroControl::restsWithoutNotes()
{
    bool settled = true;
    // The cast relies on createVoiceManager building only this Voice type. One gliding voice is
    // enough to keep the module awake, and with no active voices the answer stays true.
    forEachActiveVoice([&settled](VorVoice* voice) { settled = settled && static_cast<const Voice*>(voice)->isSettled(); });
    return settled;
}

float VorMacroControl::Voice::getOutputValue(int output)
{
    // Output numbers start at 0, unlike control numbers, so output 0 reads control 1's smoother.
    if (output < 0 || output >= kNumControls)
        return 0.0f;
    return smoothers[static_cast<std::size_t>(output)].getOutput();
}

} // namespace Vor
