#pragma once
// Limits by waveshaping: an input gain, a cubic soft clip that reaches ±1 at ±1.5, an output
// gain and an unsmoothed dry/wet mix; shows its transfer curve to the panel. Set up on the UI
// thread, which also builds the curve; its voices run on the audio thread.

#include "engine/model/kinds/VorEffect.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <memory>
#include <string>

namespace Vor {

class NonLinearLimiterEffect : public VorEffect, public Vudarar::ISampleDataProviderInterface {
public:
    class Voice;

    static constexpr const char* kTag = "@NLLimiter";
    static constexpr int kPreGain = 5;
    static constexpr int kPostGain = 6;
    static constexpr int kNumParameters = 7;
    static constexpr float kDefaultGainValue = 0.5f;
    // The soft clip: (1 − (4/27) y²) y up to |y| = 1.5, ±1 beyond.
    static constexpr float kClipKnee = 1.5f;
    static constexpr float kCubicFactor = -0.14814815f;

    static float shape(float y)
    {
        if (y > kClipKnee)
            return 1.0f;
        if (y < -kClipKnee)
            return -1.0f;
        return (y * kCubicFactor * y + 1.0f) * y;
    }
    // 2^(2(2v − 1)): 0.25 … 4, 1 at 0.5.
    static float gainOf(float value);

    // UI thread.
    NonLinearLimiterEffect(IVorInstrument* instrument, const std::string& uid);

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The module base's, then a new curve version for "PreGain".
    void setParameter(int index, float value) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // ---- Transfer curve (UI thread); the third argument is not used.
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;

private:
    // The text of both gains, in dB.
    static std::string gainText(float value);
};

// Audio thread.
class NonLinearLimiterEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void clear() override {}

private:
    float preGain = 1.0f;
    float postGain = 1.0f;
    float mix = kDefaultDryWet;
};

} // namespace Vor
