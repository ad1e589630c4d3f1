#pragma once
// The OTA-style multimode filter module: two state-variable stages with band feedback,
// low-, high- or band-pass at 12 or 24 dB, gliding cutoff and resonance, and six voice
// classes by oversampling and sine method. Set up on the UI thread; voices run on the audio thread.

#include "dsp/filters/DualSvfWithFeedback.h"
#include "engine/modules/filters/FilterControls.h"
#include "engine/modules/filters/VorFilter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor::Filter {

class VorOtaFilter : public VorFilter {
public:
    class VorOtaFilterSettings;
    template <typename K>
    class Voice;

    static constexpr const char* kTag = "@OTAF";

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRezParameter = kCutoffParameter + 1;
    static constexpr int kTwelveDbParameter = kCutoffParameter + 2;
    static constexpr int kModeParameter = kCutoffParameter + 3;
    static constexpr int kNumParameters = kCutoffParameter + 4;
    static constexpr float kDefaultCutoff = 0.5f;
    static constexpr float kDefaultRez = 0.5f;
    static constexpr float kDefaultTwelveDb = 0.0f;
    static constexpr float kDefaultMode = 0.0f;
    static constexpr int kNumModes = 3;
    // At 24 dB the voices scale the resonance by this.
    static constexpr float kTwentyFourDbRezScale = 0.7f;

    // UI thread: the filter base and the settings at their defaults.
    VorOtaFilter(IVorInstrument* instrument, const std::string& uid);
    ~VorOtaFilter() override;

    // Hz of cutoff value v: note 127 v + cutoffOffset on the default scale.
    float cutoffFrequency(float value) const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The voice class of the settings "oversample" and "cutoffApproximation".
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // A fresh four-step polynomial kernel at the module's values; zeros for an unknown mode.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override;

    VorOtaFilterSettings& getOtaSettings() { return *otaSettings; }

private:
    // Cutoff's text, range in Hz and the value of a frequency.
    std::string cutoffText(int index, float value);
    std::pair<float, float> cutoffRange(int index);
    float normalizedCutoff(int index, float value);

    std::unique_ptr<VorOtaFilterSettings> otaSettings;
};

// The module's settings under "pluginSettings". Changed on the UI thread (under the
// instrument's processing suspension while voices run); read by voices on the audio thread.
class VorOtaFilter::VorOtaFilterSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kMonoInputKey = "monoInput";
    static constexpr const char* kOversampleKey = "oversample";
    static constexpr const char* kCutoffOffsetKey = "cutoffOffset";
    static constexpr const char* kCutoffApproximationKey = "cutoffApproximation";
    static constexpr const char* kCutoffSmoothingTimeKey = "cutoffSmoothingTimeMs";
    static constexpr const char* kRezSmoothingTimeKey = "rezSmoothingTimeMs";
    static constexpr std::int64_t kDefaultOversample = 1;
    // 0, 1 and 2 run 1, 2 and 4 kernel steps per sample; stored values are held to these.
    static constexpr std::int64_t kMaxOversample = 2;
    static constexpr float kDefaultCutoffOffset = 12.0f;
    static constexpr float kDefaultCutoffSmoothingMs = 50.0f;
    static constexpr float kDefaultRezSmoothingMs = 20.0f;

    VorOtaFilterSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present with its type; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool monoInput;
    std::int64_t oversample;
    bool cutoffApproximation;
    float cutoffOffset;
    float cutoffSmoothingTimeMs;
    float rezSmoothingTimeMs;
};

// One layer voice's kernel with gliding cutoff and resonance and the dry/wet mix.
// Built with the pool on the UI thread; everything else on the audio thread.
template <typename K>
class VorOtaFilter::Voice : public VorPlugin::VorVoice {
public:
    using Kernel = K;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    // False (the voice ends) for a mode outside 0 … 2.
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    void settingsChanged() override { clear(); }
    void applyGlobalModulations() override;
    void trigger() override;
    // Takes "monoInput", zeroes the kernel, then updateCoefficients.
    void clear() override;

    // Glide factors from the settings, both glides jump to their targets, kernel coefficients.
    void updateCoefficients();

    ParameterSmoother cutoffSmoother;
    ParameterSmoother rezSmoother;
    K filter;
    bool monoInput = false;
    bool is12dB = false;

private:
    VorOtaFilter& ota() const { return *static_cast<VorOtaFilter*>(module); }
    template <int M, bool Twelve, bool Mono>
    void renderKernel(float** inputs, float** outputs, int start, int length, float mix);
    template <int M, bool Twelve>
    void renderFamily(float** inputs, float** outputs, int start, int length, float mix);
};

} // namespace Vor::Filter
