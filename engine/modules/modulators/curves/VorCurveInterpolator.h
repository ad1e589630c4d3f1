#pragma once
// Modulator that reshapes its "Input" through a curve of up to 16 level points, linear or as a
// spline. Set up on the UI thread, which also reads the display; voices tick on the audio thread.

#include "engine/model/kinds/VorModulator.h"
#include "framework/state/SettingsTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorCurveInterpolator : public VorModulator {
public:
    class VorCurveInterpolatorSettings;
    class Voice;

    static constexpr const char* kTag = "lInterp";

    static constexpr int kInput = 7;
    static constexpr int kFirstLevel = 8;
    static constexpr int kMaxPoints = 16;
    static constexpr int kMinPoints = 2;
    static constexpr int kNumParameters = kFirstLevel + kMaxPoints;

    // Interpolation modes: linear, a spline repeating the end points, any other a spline
    // extrapolating them.
    static constexpr std::int32_t kLinear = 0;
    static constexpr std::int32_t kSplineRepeatingEnds = 1;

    using Values = std::array<float, kNumParameters>;

    // UI thread.
    VorCurveInterpolator(IVorInstrument* instrument, const std::string& uid);
    ~VorCurveInterpolator() override;

    VorCurveInterpolatorSettings& getInterpolatorSettings() { return *interpolatorSettings; }

    // The curve over the levels in `values` at `x` (held to 0 … 1) with `points` points
    // (held to 2 … 16) in `mode`. Any thread.
    static float evaluate(const Values& values, std::int32_t points, std::int32_t mode, float x);
    // The curve of the settings over `values`.
    float evaluate(const Values& values, float x) const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // "Input" through the first output's target (when the settings say so) at the curve's value.
    std::string inputText(int index, float value);
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    std::unique_ptr<VorCurveInterpolatorSettings> interpolatorSettings;
};

// The interpolation mode, the point count and the display switch, stored under "pluginSettings".
// Written on the UI thread; voices read the mode and count on the audio thread.
class VorCurveInterpolator::VorCurveInterpolatorSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kModeKey = "interpolationMode";
    static constexpr const char* kPointsKey = "npts";
    static constexpr const char* kDisplayThroughTargetKey = "dt";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; the point count is held to 2 … 16.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::int32_t getMode() const { return static_cast<std::int32_t>(mode.load(std::memory_order_relaxed)); }
    std::int32_t getPoints() const { return static_cast<std::int32_t>(points.load(std::memory_order_relaxed)); }
    bool isDisplayingThroughTarget() const { return displayThroughTarget.load(std::memory_order_relaxed); }
    // The low 32 bits as the mode.
    void setMode(std::int64_t value) { mode.store(static_cast<std::int32_t>(value), std::memory_order_relaxed); }
    // Held to 2 … 16.
    void setPoints(std::int64_t value);
    void setDisplayingThroughTarget(bool on) { displayThroughTarget.store(on, std::memory_order_relaxed); }

private:
    // The rows; a read passes the mode and the count through their setters.
    static const Vudarar::SettingsTable<VorCurveInterpolatorSettings>& table();

    // Held as the setters leave them (a 32-bit mode, a count within 2 … 16).
    std::atomic<std::int64_t> mode { kLinear };
    std::atomic<std::int64_t> points { kMaxPoints };
    std::atomic<bool> displayThroughTarget { false };
};

// One curve evaluation per tick over the voice's own (modulated) values. Audio thread (built on
// the UI thread).
class VorCurveInterpolator::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override { return output == 0 ? outputValue : 0.0f; }

private:
    float outputValue = 0.0f;
};

} // namespace Vor
