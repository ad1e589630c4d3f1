#pragma once
// Passes its signal unchanged and adds a copy, scaled by "Amount", into the input of one of
// the instrument's effect buses, named by uid in its state. Set up on the UI thread; its
// voices run on the audio thread and read the target once per span.

#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorEffect.h"
#include "framework/events/PicoEvents.h"

#include <atomic>
#include <memory>
#include <string>

class EffectsBus;

namespace Vor {

class BusSendEffect : public VorEffect {
public:
    class BusSendSettings;
    class Voice;

    static constexpr const char* kTag = "@BusSend";
    static constexpr int kAmount = 5;
    static constexpr int kNumParameters = 6;
    static constexpr const char* kBusKey = "bus";
    static constexpr const char* kLegacyBusNumberKey = "busNumber";
    static constexpr const char* kLegacyBusPrefix = "Bus";

    // UI thread.
    BusSendEffect(IVorInstrument* instrument, const std::string& uid);
    ~BusSendEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    // "Amount" shows whole percent; the base's rows show as the base shows them.
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // The base start, then (once, for the module's life) the removal subscription.
    void start() override;
    void getState(picojson::value& object) override;
    // The base restore, then the target from "bus" (or the legacy "busNumber").
    bool setState(const picojson::value& value) override;

    // Audio thread, once per span; UI thread for the state.
    EffectsBus* getTarget() const { return target.load(std::memory_order_acquire); }
    // The linear send gain at "Amount" 1.
    float getMaximumGain() const;
    float getDezipperTime() const;

private:
    // Changes the target while no block renders.
    void setTarget(EffectsBus* bus);
    void onPluginRemoved(const std::string& uid);

    std::unique_ptr<BusSendSettings> sendSettings;
    std::atomic<EffectsBus*> target { nullptr };
    picoevents::ScopedCallbackID removalSubscription;
};

// "gainScale" (dB at "Amount" 1) and "dezipper" (ms), stored under "pluginSettings".
class BusSendEffect::BusSendSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultGainScale = 6.0f;
    static constexpr float kDefaultDezipper = 0.0f;

    BusSendSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<float> gainScale;
    std::atomic<float> dezipper;
    std::atomic<float> maximumGain;
};

// Adds the smoothed send gain times its input into the target's input channels, at the
// span-relative positions and never past the bus input's frames. Audio thread.
class BusSendEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void clear() override { gain.jumpToTarget(); }
    void settingsChanged() override;
    void setSampleRate(float rate) override;

    const DryWetDezipper& getGain() const { return gain; }

private:
    void updateCoefficient();

    DryWetDezipper gain;
};

} // namespace Vor
