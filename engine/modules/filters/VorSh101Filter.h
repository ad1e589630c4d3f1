#pragma once
// The SH101-style filter module: a resonant four-pole low-pass blended towards its two-pole
// output, input noise that grows with the resonance, gliding cutoff, resonance and blend, and
// six voice classes by oversampling and sine method. Set up on the UI thread; voices run on
// the audio thread.

#include "dsp/filters/Sh101Filter.h"
#include "dsp/oscillators/VSimd.h"
#include "engine/modules/filters/FilterControls.h"
#include "engine/modules/filters/VorFilter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor::Filter {

class VorSh101Filter : public VorFilter {
public:
    class VorSh101FilterSettings;
    template <typename K>
    class Voice;
    template <int N, bool Approx>
    using Kernel = Ysk::Z5M::SH101::Sh101Filter<Vudarar::Dsp::VSimd<float, 2>, N, Approx>;

    static constexpr const char* kTag = "@SH101F";

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRezParameter = kCutoffParameter + 1;
    static constexpr int kTwelveDbParameter = kCutoffParameter + 2;
    static constexpr int kNumParameters = kCutoffParameter + 3;
    static constexpr float kDefaultCutoff = 0.5f;
    static constexpr float kDefaultRez = 0.5f;
    static constexpr float kDefaultTwelveDb = 0.0f;
    // r = Rez × kRezScale (0 … 0.828); the input noise is Rez × kNoisePerRez.
    static constexpr float kRezScale = 0.9f * 0.92f;
    static constexpr float kNoisePerRez = 0.001f;
    // The input is driven by kInputGain and the output scaled back by kOutputGain.
    static constexpr float kInputGain = 5.3f;
    static constexpr float kOutputGain = 0.18867923f;
    // Added and removed at the input so values too small to matter become 0.
    static constexpr float kInputFlush = 1e-18f;
    // The display runs two exact-sine steps per entry and doubles the output scale.
    static constexpr int kDisplaySteps = 2;
    static constexpr float kDisplayImpulse = 0.5f * kInputGain;
    static constexpr float kDisplayGain = 2.0f * kOutputGain;

    // UI thread: the filter base and the settings at their defaults.
    VorSh101Filter(IVorInstrument* instrument, const std::string& uid);
    ~VorSh101Filter() override;

    // Hz of cutoff value v: note 127 v + cutoffOffset on the default scale.
    float cutoffFrequency(float value) const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The voice class of the settings "oversample" and "cutoffApproximation".
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // A fresh two-step exact-sine kernel at the module's values, the raw Rez as r, the
    // two-pole output.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override;

    VorSh101FilterSettings& getSh101Settings() { return *sh101Settings; }

private:
    // Cutoff's text, range in Hz and the value of a frequency.
    std::string cutoffText(int index, float value);
    std::pair<float, float> cutoffRange(int index);
    float normalizedCutoff(int index, float value);

    std::unique_ptr<VorSh101FilterSettings> sh101Settings;
};

// The module's settings under "pluginSettings". Changed on the UI thread (under the
// instrument's processing suspension while voices run); read by voices on the audio thread.
class VorSh101Filter::VorSh101FilterSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kOversampleKey = "oversample";
    static constexpr const char* kCutoffOffsetKey = "cutoffOffset";
    static constexpr const char* kCutoffApproximationKey = "cutoffApproximation";
    static constexpr const char* kCutoffSmoothingTimeKey = "cutoffSmoothingTimeMs";
    static constexpr const char* kRezSmoothingTimeKey = "rezSmoothingTimeMs";
    static constexpr const char* kXfadeSmoothingTimeKey = "xfadeSmoothingTimeMs";
    static constexpr std::int64_t kDefaultOversample = 1;
    // 0, 1 and 2 run 1, 2 and 4 kernel steps per sample; stored values are held to these.
    static constexpr std::int64_t kMaxOversample = 2;
    static constexpr float kDefaultCutoffOffset = 12.0f;
    static constexpr float kDefaultCutoffSmoothingMs = 50.0f;
    static constexpr float kDefaultRezSmoothingMs = 20.0f;
    static constexpr float kDefaultXfadeSmoothingMs = 20.0f;

    VorSh101FilterSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present with its type; a negative or non-finite time
    // reads as 0 (no glide). Always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::int64_t oversample;
    bool cutoffApproximation;
    float cutoffOffset;
    float cutoffSmoothingTimeMs;
    float rezSmoothingTimeMs;
    float xfadeSmoothingTimeMs;
};

// One layer voice's stereo kernel with gliding cutoff, resonance and blend, the input noise
// and the dry/wet mix. Built with the pool on the UI thread; everything else on the audio thread.
template <typename K>
class alignas(32) VorSh101Filter::Voice : public VorPlugin::VorVoice {
public:
    using KernelType = K;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    void settingsChanged() override { clear(); }
    void applyGlobalModulations() override;
    void trigger() override;
    // Zeroes the kernel state, then refresh.
    void clear() override;

    // Glide poles from the settings, every glide jumps to its target, kernel coefficients.
    void refresh();

    ParameterSmoother cutoffSmoother;
    ParameterSmoother rezSmoother;
    ParameterSmoother blendSmoother;
    K filter;
    float noiseAmount = 0.0f;

private:
    VorSh101Filter& sh101() const { return *static_cast<VorSh101Filter*>(module); }
    template <bool Gliding>
    void renderSpan(float** inputs, float** outputs, int start, int length, float mix);
};

} // namespace Vor::Filter
