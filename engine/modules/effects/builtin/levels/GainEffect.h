#pragma once
// Scales both channels by one smoothed gain with the dry/wet mix folded into it. Set up on
// the UI thread, which also reads its display; its voices run on the audio thread.

#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorEffect.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class GainEffect : public VorEffect {
public:
    class GainEffectSettings;
    class Voice;

    static constexpr const char* kTag = "@Gain";
    static constexpr int kGain = 5;
    static constexpr int kNumParameters = 6;
    static constexpr const char* kGainName = "Gain";
    static constexpr float kDefaultGain = 0.5f;

    // UI thread.
    GainEffect(IVorInstrument* instrument, const std::string& uid);
    ~GainEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    // "Gain" shows the level of the gain without its polarity.
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    float getDryWetDezipperTime() override;
    // Nothing of it rings: silence in is silence out from the same span on.
    std::int64_t getSilenceHoldFrames() override { return 0; }

    // The signed linear gain of a "Gain" value; `withInvert` false leaves the polarity out. Any thread.
    float gainFromNormalized(float value, bool withInvert = true) const;
    GainEffectSettings& getGainSettings() { return *gainSettings; }

private:
    // Gain's text, in dB.
    std::string gainText(int index, float value);

    std::unique_ptr<GainEffectSettings> gainSettings;
};

// The gain curve's end and centre levels in dB and its switches, stored under "pluginSettings".
// Fields are relaxed atomics: the UI thread writes them, voices read them.
class GainEffect::GainEffectSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinGain = -1000.0f;
    static constexpr float kDefaultMaxGain = 6.0f;
    static constexpr float kDefaultCenterGain = 0.0f;
    static constexpr float kDefaultDezipperTime = 50.0f;

    GainEffectSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; without "centerGain" the centre follows the ends.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;
    // The linear gains of the dB fields.
    void refreshDerivedValues();

    std::atomic<float> minGain;
    std::atomic<float> maxGain;
    std::atomic<float> centerGain;
    std::atomic<float> linMin { 0.0f };
    std::atomic<float> linMax { 0.0f };
    std::atomic<float> linCenter { 0.0f };
    std::atomic<bool> linear;
    std::atomic<bool> invert;
    std::atomic<float> dryWetDezipperTime;
};

// Applies k = 1 + w (g − 1) to both channels, k smoothed. Audio thread.
class GainEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void clear() override { factor.jumpToTarget(); }
    void settingsChanged() override;
    void setSampleRate(float rate) override;

    const DryWetDezipper& getFactor() const { return factor; }

private:
    void updateCoefficient();

    DryWetDezipper factor;
};

} // namespace Vor
