#pragma once
// Modulator that stores sets of eight input values in a grid and morphs between them as its
// position moves; the inputs are also its outputs. Set up on the UI thread; voices store
// and morph on the audio thread.

#include "engine/model/kinds/VorModulator.h"
#include "engine/modules/modulators/ControlDisplay.h"
#include "engine/modules/modulators/macros/SnapshotGrid.h"
#include "framework/state/SettingsTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorSnapshotModulator : public VorModulator {
public:
    class VorSnapshotModulatorSettings;
    class Voice;

    static constexpr const char* kTag = "lSNAP";

    static constexpr int kX = 7;
    static constexpr int kY = 8;
    static constexpr int kSnapshot = 9;
    static constexpr int kSelectX = 10;
    static constexpr int kSelectY = 11;
    static constexpr int kFirstInput = 12;
    static constexpr int kNumInputs = SnapshotGrid::kValues;
    static constexpr int kNumParameters = kFirstInput + kNumInputs;
    // "Snapshot" stores on exactly this value.
    static constexpr float kStoreValue = 1.0f;
    static constexpr float kOnThreshold = 0.5f;
    // Control ticks after a program state during which "X" and "Y" do not morph.
    static constexpr std::uint32_t kHoldOffTicks = 16;

    // UI thread.
    VorSnapshotModulator(IVorInstrument* instrument, const std::string& uid);
    ~VorSnapshotModulator() override;

    VorSnapshotModulatorSettings& getSnapshotSettings() { return *snapshotSettings; }

    static bool isInput(int index) { return index >= kFirstInput && index < kNumParameters; }

    // Any thread: the morph at (x, y), written to "Input1" … "Input8" through setParameter.
    void interpolateSnapshots(float x, float y);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // "Select X" and "Select Y" also set "X" and "Y".
    void setParameter(int index, float value) override;
    // The rows' texts: the grid column and row a store goes to, an input by its display rules.
    std::string columnText(int index, float value);
    std::string rowText(int index, float value);
    std::string inputText(int index, float value);
    int getNumModulationOutputs() override { return kNumInputs; }
    std::string getDefaultOutputName(int output) override;
    bool hasCustomOutputNames() override { return true; }
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    // The voices hear that a program state was applied with the processing suspended.
    void refreshVoicesAfterLoad() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    std::unique_ptr<VorSnapshotModulatorSettings> snapshotSettings;
};

// The grid, its size, the hold-off switch and the inputs' display rules, stored under
// "pluginSettings". Written on the UI thread under the processing suspension; the grid's
// cells are also stored into by the audio thread (relaxed atomics).
class VorSnapshotModulator::VorSnapshotModulatorSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kIgnoreXYKey = "ignoreXYAfterSettingsState";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; an absent ignore flag reads as set.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    SnapshotGrid& getGrid() { return grid; }
    const SnapshotGrid& getGrid() const { return grid; }
    bool isIgnoringXYAfterState() const { return ignoreXY.load(std::memory_order_relaxed); }
    void setIgnoringXYAfterState(bool on) { ignoreXY.store(on, std::memory_order_relaxed); }
    // Inputs are numbered 1 … 8.
    ControlDisplay& display(int input) { return displays[slot(input)]; }
    const ControlDisplay& display(int input) const { return displays[slot(input)]; }

private:
    // The ignore flag's row; the grid and each input's display read their own keys.
    static const Vudarar::SettingsTable<VorSnapshotModulatorSettings>& table();
    static std::size_t slot(int input);

    SnapshotGrid grid;
    std::atomic<bool> ignoreXY { false };
    std::array<ControlDisplay, kNumInputs> displays;
};

// Stores the inputs when "Snapshot" reaches 1.0 and morphs at most once per tick after the
// position moved. Audio thread (built on the UI thread; the settings and program-state
// notifications arrive under the suspension).
class VorSnapshotModulator::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

    void setParameter(int index, float value) override;
    void start() override;
    void settingsChanged() override { morphPending.store(true, std::memory_order_relaxed); }
    void afterProgramLoad() override;
    void refreshDerivedValues() override {}
    void processControlRate() override;
    // The module's own input value, whatever modulates the voice's copy.
    float getOutputValue(int output) override;

    // The voice's inputs into the cell its position points at.
    void storeSnapshot();
    bool isMorphPending() const { return morphPending.load(std::memory_order_relaxed); }
    std::uint32_t getHoldOff() const { return holdOff.load(std::memory_order_relaxed); }

private:
    VorSnapshotModulator* snapshots() const { return static_cast<VorSnapshotModulator*>(module); }
    float valueOr0(int index) const;

    std::atomic<bool> morphPending { true };
    std::atomic<std::uint32_t> holdOff { 0 };
};

} // namespace Vor
