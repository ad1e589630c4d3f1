#pragma once
// Reduces the time resolution: holds a value captured with linear interpolation between the
// last two inputs for "Amount" steps, directly or at eight times the rate; unsmoothed
// "Dry/Wet". Set up on the UI thread; its voices run on the audio thread.

#include "dsp/effects/kernels/LoFiSteps.h"
#include "dsp/effects/kernels/OversamplingStages.h"
#include "engine/model/kinds/VorEffect.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class DecimatorEffect : public VorEffect {
public:
    class DecimatorSettings;
    class Voice;

    static constexpr const char* kTag = "@Decimator";
    static constexpr int kAmount = 5;
    static constexpr int kUnused = 6;
    static constexpr int kNumParameters = 7;
    static constexpr float kDefaultAmount = 0.0f;
    static constexpr float kDefaultUnused = 0.0f;

    // UI thread.
    DecimatorEffect(IVorInstrument* instrument, const std::string& uid);
    ~DecimatorEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // A = 1 + v (maxDownsamplingAmount − 1) at the current settings (any thread).
    float amountOf(float value) const;
    bool isOversampled() const;

private:
    // Amount's text: the downsampling factor.
    std::string amountText(int index, float value);

    std::unique_ptr<DecimatorSettings> decimatorSettings;
};

// Stored under "pluginSettings"; relaxed atomics read by voices.
class DecimatorEffect::DecimatorSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMaxAmount = 32.0f;
    // "maxDownsamplingAmount" is held inside this range so the hold keeps capturing.
    static constexpr float kMinMaxAmount = 1.0f;
    static constexpr float kMaxMaxAmount = 1.0e6f;

    DecimatorSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<float> maxDownsamplingAmount;
    std::atomic<bool> oversample;
};

// Both channels share the hold phase; at 8x the phase steps once per sub-sample. Audio thread.
class DecimatorEffect::Voice : public VorPlugin::VorVoice {
public:
    static constexpr int kSubSamples = 8;

    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Phase, held values, previous inputs and cascades to 0; the amount stays.
    void clear() override;

    float getAmount() const { return phase.amount; }

private:
    Vudarar::Dsp::SampleHoldPhase phase;
    Vudarar::Dsp::SampleHoldChannel channels[2];
    Vudarar::Oversample8X<float> stages[2];
};

} // namespace Vor
