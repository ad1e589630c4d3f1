#pragma once
// Modulator turning four panel controls into four smoothed outputs, with per-control types,
// display rules and a script run when a control switches on. Set up on the UI thread;
// voices take notifications and tick on the audio thread.

#include "engine/model/kinds/VorModulator.h"
#include "engine/modules/modulators/ControlDisplay.h"
#include "engine/modules/modulators/macros/MacroSmoother.h"
#include "framework/state/SettingsTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class VorMacroControl : public VorModulator {
public:
    class VorMacroControlSettings;
    class Voice;

    static constexpr const char* kTag = "lMAC";

    static constexpr int kFirstControl = 7;
    static constexpr int kNumControls = 4;
    static constexpr int kNumParameters = kFirstControl + kNumControls;
    // A value above this switches a control on (scripts, linked mode, two-state controls).
    static constexpr float kOnThreshold = 0.5f;
    // Control types with a meaning to the engine.
    static constexpr std::int32_t kSwitchType = 1;
    static constexpr std::int32_t kButtonType = 2;
    static constexpr std::int32_t kBipolarType = 3;
    static constexpr std::int32_t kBipolarKnobType = 5;

    // UI thread.
    VorMacroControl(IVorInstrument* instrument, const std::string& uid);
    ~VorMacroControl() override;

    VorMacroControlSettings& getMacroSettings() { return *macroSettings; }

    // Control `control` (1 … 4) as a parameter index, and back.
    static int parameterOf(int control) { return kFirstControl + control - 1; }
    static int controlOf(int index) { return index - kFirstControl + 1; }
    static bool isControl(int index) { return index >= kFirstControl && index < kNumParameters; }

    // Any thread: asks for control `control`'s script text to run as panel script, at once on
    // the UI thread, else at the UI thread's next drain. Passes only this module and the
    // control number; never waits or allocates. A refused request is counted.
    void requestControlScript(int control);
    std::uint64_t getRefusedScriptRequests() const { return refusedScripts.load(std::memory_order_relaxed); }

    // ---- Script properties (UI thread).
    std::vector<int> getControlTypes() const;
    // The first min(count, 4) types in control order; then every voice snaps.
    void setControlTypes(const std::vector<int>& types);
    std::vector<int> getControlSteps() const;

    int getNumParameters() override { return kNumParameters; }
    // The controls' rows carry their default output names ("V1" … "V4").
    const VorParameterTable& getParameterTable() override;
    // A control's custom output name, empty where it has none (then its row names it).
    std::string controlName(int index);
    bool isParameterBipolar(int index) override;
    void filterParameterValue(int index, float& value) override;
    // A control's text by its display rules, else as the base shows it.
    std::string controlText(int index, float value);
    int getNumModulationOutputs() override { return kNumControls; }
    std::string getDefaultOutputName(int output) override;
    bool hasCustomOutputNames() override { return true; }
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    // Once every control's glide has settled its outputs hold still until a control moves.
    bool restsWithoutNotes() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    // UI thread: runs the control's current text when the module still lives.
    static void scriptOnUiThread(void* module, void* request);
    void runControlScript(int control);

    std::unique_ptr<VorMacroControlSettings> macroSettings;
    std::uintptr_t liveSerial = 0;
    std::atomic<std::uint64_t> refusedScripts { 0 };
};

// The four controls' types, labels, scripts, smoothing times and display rules, and the
// linked mode, stored under "pluginSettings". Written on the UI thread (under the processing
// suspension); voices read types, times and the flags on the audio thread.
class VorMacroControl::VorMacroControlSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kTypeKey = "k";
    static constexpr const char* kScriptKey = "s";
    static constexpr const char* kTimeKey = "t";
    static constexpr const char* kLinkedModeKey = "linkedMode";
    static constexpr const char* kDisconnectKey = "disconnectKnob2InLinkedMode";

    VorMacroControlSettings();

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; times are held to ≥ 0.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    // Controls are numbered 1 … 4; other numbers read as defaults and are not written.
    std::int64_t getType(int control) const;
    std::int32_t getTypeBits(int control) const { return static_cast<std::int32_t>(getType(control)); }
    void setType(int control, std::int64_t type);
    float getTime(int control) const;
    void setTime(int control, float milliseconds);
    bool hasScript(int control) const;
    const std::string& getScript(int control) const;
    void setScript(int control, const std::string& text);
    ControlDisplay& display(int control) { return displays[slot(control)]; }
    const ControlDisplay& display(int control) const { return displays[slot(control)]; }
    // Sets the label text and parses it.
    void setLabels(int control, const std::string& text);

    bool isLinkedMode() const { return linkedMode.load(std::memory_order_relaxed); }
    void setLinkedMode(bool on) { linkedMode.store(on, std::memory_order_relaxed); }
    bool isDisconnectingKnob2() const { return disconnectKnob2.load(std::memory_order_relaxed); }
    void setDisconnectingKnob2(bool on) { disconnectKnob2.store(on, std::memory_order_relaxed); }

private:
    // The module-wide rows; each control's keys ("k1", "s1", "t1" and its display's) are
    // read in the settings' own loop.
    static const Vudarar::SettingsTable<VorMacroControlSettings>& table();
    static std::size_t slot(int control);
    static bool isValid(int control) { return control >= 1 && control <= kNumControls; }

    std::array<std::atomic<std::int64_t>, kNumControls> types {};
    std::array<std::string, kNumControls> scripts;
    std::array<std::atomic<bool>, kNumControls> scriptPresent {};
    std::array<std::atomic<float>, kNumControls> times {};
    std::array<ControlDisplay, kNumControls> displays;
    std::atomic<bool> linkedMode { false };
    std::atomic<bool> disconnectKnob2 { true };
};

// Four one-pole smoothers following the controls; linked mode couples controls 1 to 3.
// Audio thread (built on the UI thread; settings changes arrive under the suspension).
class VorMacroControl::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

    void setParameter(int index, float value) override;
    void start() override;
    void settingsChanged() override;
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override;

    const MacroSmoother& smoother(int control) const { return smoothers[static_cast<std::size_t>(control - 1)]; }
    bool isSettled() const;

private:
    VorMacroControl* macro() const { return static_cast<VorMacroControl*>(module); }
    // Sets control `control`'s smoother to `value` and runs its script when it switches on.
    void moveControl(int control, float value);
    // New coefficients from the settings, then every output at its target.
    void refreshAndSnap();

    std::array<MacroSmoother, kNumControls> smoothers;
};

} // namespace Vor
