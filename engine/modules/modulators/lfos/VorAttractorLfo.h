#pragma once
// The shell of the chaotic attractor LFOs: "Min", "Max", "Speed", "Speed x" and "Range", the
// rate-to-step mapping, the settings with a kind's three constants, voice start and the mapping
// of the state to outputs. Set up on the UI thread; voices integrate on the audio thread.

#include "engine/model/kinds/VorModulator.h"
#include "framework/state/SettingsTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorAttractorLfo : public VorModulator {
public:
    class AttractorSettings;
    class AttractorVoice;

    static constexpr int kNumConstants = 3;
    using Constants = std::array<float, kNumConstants>;

    // What tells one attractor kind from another.
    struct Description {
        std::array<const char*, kNumConstants> constantKeys;
        Constants constantDefaults;
        // Multiplies the system time per tick.
        float stepFactor;
        // Integration substeps per tick, raised so that no substep exceeds maxSubstepTime.
        int minSubsteps;
        float maxSubstepTime;
        // Every coordinate of the state at a voice start and after a reset.
        float startPoint;
    };

    static constexpr int kUnused = 7;
    static constexpr int kMin = 8;
    static constexpr int kMax = 9;
    static constexpr int kSpeed = 10;
    static constexpr int kSpeedMultiplier = 11;
    static constexpr int kRange = 12;
    static constexpr int kNumParameters = 13;

    static constexpr float kDefaultSpeed = 0.25f;
    static constexpr float kDefaultSpeedMultiplier = 0.5f;
    static constexpr float kDefaultRange = 0.5f;
    // A coordinate of ±1 / (kRangeScale × Range) spans the output range.
    static constexpr float kRangeScale = 0.1f;
    // A state whose size passes this (or that is not finite) starts again from its start point.
    static constexpr float kDivergenceLimit = 1e6f;
    // The most substeps a tick takes; faster rates rely on the reset.
    static constexpr int kMaxSubsteps = 1024;

    // UI thread.
    VorAttractorLfo(IVorInstrument* instrument, const std::string& uid, const Description& description);
    ~VorAttractorLfo() override;

    const Description& getDescription() const { return description; }
    AttractorSettings& getAttractorSettings() { return *attractorSettings; }
    const AttractorSettings& getAttractorSettings() const { return *attractorSettings; }

    // The rate in Hz of a "Speed" value: tempo-synced when the module is, else the free rate.
    float rateOf(float speed) const;
    // The system time per tick of a "Speed" and a "Speed x" value.
    float stepSizeOf(float speed, float multiplier) const;
    // The substeps of a tick of `stepSize`.
    int substepsOf(float stepSize) const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}

private:
    // The range and text of Speed: a rate in Hz, or a tempo division when synced.
    std::pair<float, float> speedRange(int index);
    std::string speedText(int index, float value);

    const Description& description;
    std::unique_ptr<AttractorSettings> attractorSettings;
};

// The free rate range and the three constants, stored under "pluginSettings" with the kind's
// keys. Written on the UI thread; voices read the rate range on the audio thread.
class VorAttractorLfo::AttractorSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinFreq = 0.1f;
    static constexpr float kDefaultMaxFreq = 20.0f;
    static constexpr const char* kMinFreqKey = "minFreq";
    static constexpr const char* kMaxFreqKey = "maxFreq";

    explicit AttractorSettings(const Description& description);

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present finite number; the rates are held to ≥ 0.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    float getMinFreq() const { return minFreq.load(std::memory_order_relaxed); }
    float getMaxFreq() const { return maxFreq.load(std::memory_order_relaxed); }
    float getConstant(int index) const { return constants[static_cast<std::size_t>(index)].load(std::memory_order_relaxed); }
    void setConstant(int index, float value) { constants[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed); }

private:
    // The rate range's rows; the constants are read under the kind's keys.
    static const Vudarar::SettingsTable<AttractorSettings>& table();

    const Description& description;
    std::atomic<float> minFreq { kDefaultMinFreq };
    std::atomic<float> maxFreq { kDefaultMaxFreq };
    std::array<std::atomic<float>, kNumConstants> constants;
};

// One trajectory: the constants the voice copied, its state and the time per tick. Kinds give
// the integration and the coordinates. Audio thread (built on the UI thread).
class VorAttractorLfo::AttractorVoice : public VorModulator::ModulatorVoice {
public:
    explicit AttractorVoice(Vudarar::VoiceOwner* owner);

    void setParameter(int index, float value) override;
    void start() override;
    // The instance prepared again: the trajectory starts from its start point, as at the start.
    void resetAux() override
    {
        ModulatorVoice::resetAux();
        restartTrajectory();
    }
    void settingsChanged() override { readSettings(); }
    // Copies the constants from the settings (UI thread, with processing suspended).
    void readSettings();
    void setTempo(float bpm) override { updateStep(); }
    void setTempoSync(bool on) override { updateStep(); }
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override;

    const Constants& getConstants() const { return constants; }
    std::array<float, 3> getState() const { return { x, y, z }; }
    float getStepSize() const { return stepSize; }
    int getSubsteps() const { return substeps; }

protected:
    // `count` steps of `dt` from the current state.
    virtual void integrate(float dt, int count) = 0;
    // The coordinate output `output` shows; NaN for an output the kind lacks.
    virtual float coordinate(int output) const = 0;

    VorAttractorLfo* attractor() const { return static_cast<VorAttractorLfo*>(module); }

    Constants constants;
    float x;
    float y;
    float z;

private:
    void updateStep();
    void restartTrajectory();

    float stepSize = 1.0f;
    int substeps = 1;
};

} // namespace Vor
