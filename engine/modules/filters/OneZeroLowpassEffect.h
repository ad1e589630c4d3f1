#pragma once
// The cheapest filter module: a first-order RC-style low-pass, high-pass or band-pass
// (high-pass then low-pass) with an optional cutoff glide. Set up on the UI thread;
// voices run on the audio thread.

#include "engine/modules/filters/FilterControls.h"
#include "engine/modules/filters/VorFilter.h"

#include <memory>
#include <string>

namespace Vor {

class OneZeroLowpassEffect : public VorFilter {
public:
    class OneZeroLowpassSettings;
    class Voice;

    static constexpr const char* kTag = "@RCSMPL";

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kModeParameter = kCutoffParameter + 1;
    static constexpr int kNumParameters = kCutoffParameter + 2;
    static constexpr float kDefaultCutoff = 0.5f;
    static constexpr float kDefaultMode = 0.0f;

    enum Mode { LowPass = 0, HighPass = 1, BandPass = 2 };
    static constexpr int kNumModes = 3;
    // The cutoff is note 127 v on the default scale times this.
    static constexpr float kCutoffFactor = 1.75f;
    // The coefficient curve a(x) = ((kCurve3 x − kCurve2) x + kCurve1) x.
    static constexpr float kCurve3 = 1.448f;
    static constexpr float kCurve2 = 3.482f;
    static constexpr float kCurve1 = 2.897f;
    // Added on channel 0 (and mono) and removed on channel 1, so decays round to 0.
    static constexpr float kDenormalOffset = 1e-24f;

    // UI thread: the filter base and the settings at their defaults.
    OneZeroLowpassEffect(IVorInstrument* instrument, const std::string& uid);
    ~OneZeroLowpassEffect() override;

    // ---- Value arithmetic (pure; any thread).
    static float coefficientOf(float normalisedCutoff);
    // Hz of cutoff value v.
    static float cutoffFrequency(float value);

    int getNumParameters() override { return kNumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefault(int index) override;
    bool isParameterBipolar(int index) override { return false; }
    std::string getParameterDisplay(int index, float value) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Leaves the buffer as it was for a mode outside 0 … 2.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override;

    OneZeroLowpassSettings& getOneZeroSettings() { return *oneZeroSettings; }

private:
    std::unique_ptr<OneZeroLowpassSettings> oneZeroSettings;
};

// The module's settings under "pluginSettings". Changed on the UI thread (under the
// instrument's processing suspension while voices run); read by voices on the audio thread.
class OneZeroLowpassEffect::OneZeroLowpassSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kMonoInputKey = "monoInput";
    static constexpr const char* kCutoffSmoothingTimeKey = "cutoffSmoothingTimeMs";

    OneZeroLowpassSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present with its type; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool monoInput;
    float cutoffSmoothingTimeMs;
};

// One layer voice's filter states with the gliding cutoff. Built with the pool on the UI
// thread; everything else on the audio thread.
class OneZeroLowpassEffect::Voice : public VorPlugin::VorVoice {
public:
    static constexpr float kInitialCoefficient = 0.52925f;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    void settingsChanged() override { clear(); }
    void applyGlobalModulations() override;
    void trigger() override;
    // Zeroes the states, then the settle step.
    void clear() override;

    // The glide factor from the module's settings; the cutoff jumps to its target.
    void settleStep();

    float coefficient = kInitialCoefficient;
    float previousInput[2] = {};
    float lowState[2] = {};
    float highState[2] = {};
    Vor::Filter::ParameterSmoother cutoff;
    int mode = LowPass;

private:
    OneZeroLowpassEffect& effect() const { return *static_cast<OneZeroLowpassEffect*>(module); }
    template <int M, bool Mono, bool Settled>
    void renderSpan(float** inputs, float** outputs, int start, int length, float mix);
    template <int M>
    void renderMode(float** inputs, float** outputs, int start, int length, float mix, bool mono);
};

} // namespace Vor
