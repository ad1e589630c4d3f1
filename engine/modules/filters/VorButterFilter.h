#pragma once
// The resonant 12 dB and 24 dB Butterworth filter modules: one module class with its
// settings and one voice template over N biquad sections, resonance also driving a soft
// saturator and the input level. Set up on the UI thread; voices run on the audio thread.

#include "dsp/filters/ButterFilter.h"
#include "engine/modules/filters/VorFilter.h"

#include <memory>
#include <string>
#include <utility>

namespace Vor::VorButterFilter {

class Engine : public VorFilter {
public:
    class ButterFilterSettings;
    template <typename F>
    class Voice;

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRezParameter = kCutoffParameter + 1;
    static constexpr int kHighPassParameter = kCutoffParameter + 2;
    static constexpr int kNumParameters = kCutoffParameter + 3;

    static constexpr float kDefaultCutoff = 0.5f;
    static constexpr float kDefaultRez = 0.5f;
    static constexpr float kDefaultHighPass = 0.0f;
    // Without "midiTuning" the mapped cutoff is this much higher.
    static constexpr float kUntunedFactor = 1.75f;
    // Input gain 1 − kInputCut × s⁴; saturation faded in by s.
    static constexpr float kInputCut = 0.2f;
    static constexpr float kClip = 1.0f;
    // The resonance glide is a one pole at 100 Hz.
    static constexpr float kResonanceGlideSeconds = 0.010000001f;

    // UI thread: the filter base and the settings at their defaults.
    Engine(IVorInstrument* instrument, const std::string& uid);
    ~Engine() override;

    // Hz of cutoff value v: note 127 v + offset on the default scale, times the tuning factor.
    float mappedCutoff(float value) const;
    // The inverse: the value whose mapped cutoff is `hertz`.
    float cutoffValueOf(float hertz) const;
    float cutoffFactor() const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool changesResponse(int index) override;

    ButterFilterSettings& getButterSettings() { return *butterSettings; }

protected:
    // The impulse response of N fresh sections to the module's values.
    template <int N>
    void computeResponse(float* samples);

private:
    // Cutoff's text, range in Hz and the value of a frequency.
    std::string cutoffText(int index, float value);
    std::pair<float, float> cutoffRange(int index);
    float normalizedCutoff(int index, float value);

    std::unique_ptr<ButterFilterSettings> butterSettings;
};

// The module's settings under "pluginSettings". Changed on the UI thread (under the
// instrument's processing suspension while voices run); read by voices on the audio thread.
class Engine::ButterFilterSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kMidiTuningKey = "midiTuning";
    static constexpr const char* kCutoffOffsetKey = "cutoffOffset";
    static constexpr const char* kApproximateCutoffKey = "approximateCutoff";
    static constexpr const char* kMonoInputKey = "monoInput";
    static constexpr bool kDefaultMidiTuning = true;
    static constexpr float kDefaultCutoffOffset = 12.0f;
    // A program stored without settings maps its cutoff untuned and without the offset.
    static constexpr bool kUnsetMidiTuning = false;
    static constexpr float kUnsetCutoffOffset = 0.0f;

    // The defaults: tuned, kDefaultCutoffOffset, exact sine, stereo.
    ButterFilterSettings();

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present with its type; always true.
    bool setState(const picojson::value& value) override;
    // A program without settings: untuned, no offset, exact sine, stereo.
    void resetToDefaults() override;

    bool midiTuning;
    float cutoffOffset;
    bool approximateCutoff;
    bool monoInput;
};

// One layer voice's filter: N sections per channel, the resonance glide, the saturator
// and the dry/wet mix. Built with the pool on the UI thread; everything else on the audio thread.
template <typename F>
class Engine::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    void setSampleRate(float rate) override;
    void applyGlobalModulations() override;
    void trigger() override;
    void clear() override;

    // Clears the sections, keeps the coefficients, recomputes them and the glide pole for `rate`.
    void prepare(float rate);

    F filter;
    bool coefficientsDirty = true;
    float smoothedResonance = 0.0f;
    float smoothingCoefficient = 0.0f;

private:
    Engine& engine() const { return *static_cast<Engine*>(module); }
    void updateCoefficients(float resonance);
    // After a start: the resonance glide starts from the voice's own "Rez".
    void afterStart();
    template <bool Mono>
    void renderSpan(float** inputs, float** outputs, int start, int length, float mix, float resonance);
};

class ButterFilter12 : public Engine {
public:
    using FilterVoice = Voice<Vudarar::Dsp::ButterFilter<float, float, 1>>;
    static constexpr const char* kTag = "@TRF0";

    ButterFilter12(IVorInstrument* instrument, const std::string& uid) : Engine(instrument, uid) {}

    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    void computeImpulseResponse(float* samples) override;
};

class ButterFilter24 : public Engine {
public:
    using FilterVoice = Voice<Vudarar::Dsp::ButterFilter<float, float, 2>>;
    static constexpr const char* kTag = "@TRF";

    ButterFilter24(IVorInstrument* instrument, const std::string& uid) : Engine(instrument, uid) {}

    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    void computeImpulseResponse(float* samples) override;
};

} // namespace Vor::VorButterFilter
