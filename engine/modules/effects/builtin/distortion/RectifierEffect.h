#pragma once
// Folds the negative half-wave: "Type" morphs from a half-wave (negatives to 0) to a full-wave
// rectifier (negatives mirrored); "Type" and "Dry/Wet" are smoothed. Set up on the UI thread;
// its voices run on the audio thread.

#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorEffect.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class RectifierEffect : public VorEffect {
public:
    class RectifierSettings;
    class Voice;

    static constexpr const char* kTag = "@Rectifier";
    static constexpr int kType = 5;
    static constexpr int kNumParameters = 6;
    static constexpr const char* kTypeName = "Type";
    static constexpr float kDefaultType = 0.0f;
    static constexpr float kBlendScale = 0.5f;

    // The blend c = (1 − v) × 0.5 of a "Type" value.
    static float blendOf(float value) { return (1.0f - value) * kBlendScale; }

    // UI thread.
    RectifierEffect(IVorInstrument* instrument, const std::string& uid);
    ~RectifierEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    float getDryWetDezipperTime() override;
    float getTypeDezipperTime() const;

private:
    std::unique_ptr<RectifierSettings> rectifierSettings;
};

// The two smoothing times in ms, stored under "pluginSettings"; relaxed atomics read by voices.
class RectifierEffect::RectifierSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultDezipperTime = 50.0f;

    RectifierSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<float> dryWetDezipperTime;
    std::atomic<float> typeDezipperTime;
};

// wet = |x| (1 − c) + c x, out = x + (wet − x) w, with c and w smoothed. Audio thread.
class RectifierEffect::Voice : public VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice> {
public:
    using Base = VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Both smoothers jump to their targets.
    void clear() override;
    void settingsChanged() override;
    void setSampleRate(float rate) override;

    const DryWetDezipper& getBlend() const { return blend; }

private:
    void updateBlendCoefficient();

    DryWetDezipper blend;
};

} // namespace Vor
