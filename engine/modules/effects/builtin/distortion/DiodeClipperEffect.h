#pragma once
// An asymmetric soft clipper: a drive gain, then a curve linear up to a knee on each
// half-wave and bending towards ±1 beyond it, optionally at eight times the rate; shows its
// curve. Set up on the UI thread, which also builds the curve; its voices run on the audio thread.

#include "dsp/effects/kernels/DiodeClipperCurve.h"
#include "dsp/effects/kernels/OversamplingStages.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/builtin/distortion/EffectCurveProvider.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class DiodeClipperEffect : public VorEffect, public Vudarar::ISampleDataProviderInterface, public ICurveSource {
public:
    class DiodeClipperSettings;
    class Voice;

    static constexpr const char* kTag = "@DiodeClipper";
    static constexpr int kDrive = 5;
    static constexpr int kShapePositive = 6;
    static constexpr int kShapeNegative = 7;
    static constexpr int kNumParameters = 8;
    // Far longer than the oversampling stages' memory.
    static constexpr std::int64_t kSilenceHoldFrames = 4096;
    static constexpr float kDefaultValue = 0.5f;

    // UI thread.
    DiodeClipperEffect(IVorInstrument* instrument, const std::string& uid);
    ~DiodeClipperEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The module base's, then a new curve version for "Drive", "Shape+" and "Shape-".
    void setParameter(int index, float value) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    // A shaper without memory but its oversampling stages: silent in and out this long, nothing
    // of a sound is left in them.
    std::int64_t getSilenceHoldFrames() override { return kSilenceHoldFrames; }
    const VorPluginInfo* getPluginInfo() override;
    bool isOversampled() const;

    // ---- Transfer curve (UI thread).
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override { return getInstanceName(); }
    void fillCurve(std::vector<float>& points) override;

private:
    // Drive's text: the drive gain in dB.
    static std::string driveText(float value);

    std::unique_ptr<DiodeClipperSettings> clipperSettings;
};

// Stored under "pluginSettings".
class DiodeClipperEffect::DiodeClipperSettings : public VorPlugin::Settings {
public:
    DiodeClipperSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<bool> oversample;
};

// y = c(g x), out = (y − x) w + x, w unsmoothed; the oversampling flag is read per block.
// Audio thread.
class DiodeClipperEffect::Voice : public VorPlugin::VorVoice {
public:
    static constexpr float kInitialKnee = 0.9f;

    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void clear() override;

    float getDriveGain() const { return gain; }
    float getPositiveKnee() const { return positive; }
    float getNegativeKnee() const { return negative; }

private:
    float positive = kInitialKnee;
    float negative = -kInitialKnee;
    float gain = 1.0f;
    Vudarar::Oversample8X<float> stages[2];
};

} // namespace Vor
