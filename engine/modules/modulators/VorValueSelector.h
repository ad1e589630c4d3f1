#pragma once
// Modulator with a set number of outputs of which its "Value" picks one (step) or a pair to
// crossfade (linear or equal power). Set up on the UI thread; outputs are computed at every
// read on the audio thread, so "Freeze" does not hold them.

#include "engine/model/kinds/VorModulator.h"
#include "framework/state/SettingsTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorValueSelector : public VorModulator {
public:
    class VorValueSelectorSettings;
    class Voice;

    static constexpr const char* kTag = "nVSelector";

    static constexpr int kValue = 7;
    static constexpr int kNumParameters = 8;

    enum Mode : std::int32_t { kStep = 0, kLinear = 1, kEqualPower = 2 };

    // UI thread.
    VorValueSelector(IVorInstrument* instrument, const std::string& uid);
    ~VorValueSelector() override;

    VorValueSelectorSettings& getSelectorSettings() { return *selectorSettings; }

    // Output `output` of `count` for the input `x` in `mode`. Any thread.
    static float outputFor(std::int32_t mode, std::int32_t count, float x, int output);
    // The output nearest to `value` on the crossfade grid.
    int nearestOutput(float value) const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    int getNumModulationOutputs() override;
    std::string getDefaultOutputName(int output) override;
    bool hasCustomOutputNames() override { return true; }
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    // The name of the output Value picks, when the settings ask for it.
    std::string valueText(int index, float value);

    std::unique_ptr<VorValueSelectorSettings> selectorSettings;
};

// The output count, the crossfade mode and the display switch, stored under "pluginSettings".
// Written on the UI thread; voices read the count and mode on the audio thread.
class VorValueSelector::VorValueSelectorSettings : public VorPlugin::Settings {
public:
    static constexpr std::int32_t kDefaultCount = 4;
    // Counts read from a state are held to this range.
    static constexpr std::int32_t kMinCount = 1;
    static constexpr std::int32_t kMaxCount = 128;
    static constexpr const char* kCountKey = "nsteps";
    static constexpr const char* kModeKey = "interpolationMode";
    static constexpr const char* kDisplayCurrentOutputKey = "displayCurrentOutput";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; the count is held to kMinCount … kMaxCount.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::int32_t getCount() const { return static_cast<std::int32_t>(count.load(std::memory_order_relaxed)); }
    std::int32_t getMode() const { return static_cast<std::int32_t>(mode.load(std::memory_order_relaxed)); }
    bool isDisplayingCurrentOutput() const { return displayCurrentOutput.load(std::memory_order_relaxed); }
    // The count as a state would give it (held to the range).
    void setCount(std::int64_t value);
    void setMode(std::int64_t value) { mode.store(static_cast<std::int32_t>(value), std::memory_order_relaxed); }
    void setDisplayingCurrentOutput(bool on) { displayCurrentOutput.store(on, std::memory_order_relaxed); }

private:
    // The rows; a read passes the count and the mode through their setters.
    static const Vudarar::SettingsTable<VorValueSelectorSettings>& table();

    // Held as the setters leave them (a count within the range, a 32-bit mode).
    std::atomic<std::int64_t> count { kDefaultCount };
    std::atomic<std::int64_t> mode { kStep };
    std::atomic<bool> displayCurrentOutput { false };
};

// A voice whose outputs follow its "Value" at every read. Audio thread (built on the UI thread).
class VorValueSelector::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}
    void refreshDerivedValues() override {}
    float getOutputValue(int output) override;
};

} // namespace Vor
