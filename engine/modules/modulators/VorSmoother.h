#pragma once
// Modulator that follows its "Amount" with a one-pole glide of a set time and snaps onto it
// once close. Set up on the UI thread, which also reads the display; voices tick on the audio thread.

#include "dsp/base/math/DspMath.h"
#include "engine/model/kinds/VorModulator.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class VorSmoother : public VorModulator {
public:
    class SmootherSettings;
    class Voice;

    static constexpr const char* kTag = "@SMO";

    static constexpr int kTime = 7;
    static constexpr int kAmount = 8;
    static constexpr int kNumParameters = 9;

    static constexpr float kDefaultTime = 0.5f;
    static constexpr float kMillisecond = 0.001f;
    // The glide snaps once the rest is below this share of the jump (at least kMinSnapThreshold).
    static constexpr float kSnapShare = 0.002f;
    static constexpr float kMinSnapThreshold = 1e-6f;
    // Added and taken away again to flush values too small to matter to 0.
    static constexpr float kFlushOffset = 1e-24f;

    // UI thread.
    VorSmoother(IVorInstrument* instrument, const std::string& uid);
    ~VorSmoother() override;

    SmootherSettings& getSmootherSettings() { return *smootherSettings; }

    // The glide time in ms of a "Time" value: min + (max − min) v³.
    float timeOf(float value) const;
    // The per-tick factor of a glide over `milliseconds` at the module's control rate (0 for no time).
    float coefficientOf(float milliseconds);
    // The factor voices use while the minimum and maximum times are equal. Any thread.
    float getCachedCoefficient() const { return cachedCoefficient.load(std::memory_order_relaxed); }
    // Recomputes the cached factor from the settings and the current rate.
    void refreshCachedCoefficient();

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override { return false; }
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    void setSampleRate(float rate) override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    // The texts of Time and Amount (the target's text when asked and known).
    std::string timeText(int index, float value);
    std::string amountText(int index, float value);

    std::unique_ptr<SmootherSettings> smootherSettings;
    std::atomic<float> cachedCoefficient { 0.0f };
};

// The millisecond range of "Time" and the display switch, stored under "pluginSettings".
class VorSmoother::SmootherSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinTime = 1.0f;
    static constexpr float kDefaultMaxTime = 1000.0f;
    static constexpr const char* kMinTimeKey = "minDelayTime";
    static constexpr const char* kMaxTimeKey = "maxDelayTime";
    static constexpr const char* kDisplayFromTargetKey = "displayFromTarget";

    explicit SmootherSettings(VorSmoother& owner);

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; times are held to ≥ 0. Refreshes the module's cached factor.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    float minTime;
    float maxTime;
    bool displayFromTarget;

private:
    VorSmoother& owner;
};

// One glide towards the voice's "Amount". Audio thread (built on the UI thread).
class VorSmoother::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

    void setParameter(int index, float value) override;
    void start() override;
    // A note-on leaves a running smoother as it is.
    void noteOn(int channel, int note, int velocity) override {}
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override { return output == 0 ? outputValue : 0.0f; }

    float getCoefficient() const { return coefficient; }
    bool isSettled() const { return settled; }

private:
    VorSmoother* smoother() const { return static_cast<VorSmoother*>(module); }

    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float snapThreshold = kMinSnapThreshold;
    bool settled = true;
    float outputValue = 0.0f;
};

} // namespace Vor
