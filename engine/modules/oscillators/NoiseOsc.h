#pragma once
// Oscillator module of a layer playing coloured noise clocked by the played pitch (held
// or gliding between values) through a one-pole low-pass at twice the sample rate.
// Set up on the UI thread; voices run and take parameter changes on the audio thread.

#include "dsp/filters/OnePoleLowpass.h"
#include "dsp/oscillators/NoiseSource.h"
#include "engine/model/kinds/VorOsc.h"
#include "framework/voices/RandomStream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor::Osc {

class NoiseOsc : public VorOsc {
public:
    class NoiseOscSettings;
    class Voice;

    static constexpr const char* kTag = "@Noise";

    static constexpr int kTypeParameter = kNumOscParameters;
    static constexpr int kSmoothParameter = kTypeParameter + 1;
    static constexpr int kCutoffParameter = kTypeParameter + 2;
    static constexpr int kNumParameters = kTypeParameter + 3;

    static constexpr float kDefaultType = 0.0f;
    static constexpr float kDefaultSmooth = 0.0f;
    static constexpr float kDefaultCutoff = 1.0f;
    // "Type" is trunc(2 v): white, pink, brown.
    static constexpr float kTypeSteps = 2.0f;
    static constexpr int kNumTypeNames = 3;
    static constexpr float kSmoothThreshold = 0.5f;
    // Cutoff texts switch to kilohertz from this frequency.
    static constexpr float kKilohertz = 1000.0f;
    // The noise clock and the filter step twice per output sample.
    static constexpr int kStepsPerSample = 2;
    static constexpr float kMaxNoiseIncrement = 0.5f;

    // UI thread: the oscillator base, then the noise settings in its extension slot.
    NoiseOsc(IVorInstrument* instrument, const std::string& uid);
    ~NoiseOsc() override;

    // ---- Value arithmetic (pure; any thread).
    // The noise colour of v: trunc(2 v), unclamped (colours past 2 are silent).
    static std::int32_t noiseTypeOf(float value);
    // (max − min) v² + min, in Hz.
    static float cutoffFrequency(float value, float minCutoff, float maxCutoff);
    static std::string formatCutoff(float hertz);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    NoiseOscSettings& getNoiseSettings() { return *noiseSettings; }

    // Audio thread, at a voice's note-on: the identity of the note's random stream, from the
    // module's uid, the key and how many notes of that key the module started since the
    // instance was prepared; the same note of the same phrase draws the same noise.
    std::uint64_t takeNoteIdentity(int note);

private:
    static constexpr int kNumKeys = 128;

    // "Cutoff" in Hz or kHz within the settings' range.
    std::string cutoffText(int index, float value);

    std::unique_ptr<NoiseOscSettings> noiseSettings;
    std::array<std::uint32_t, kNumKeys> keyNoteOns {}; // audio thread
    std::uint64_t countedGeneration = 0;             // the instance generation they count in
};

// The cutoff range of "Cutoff", saved with the oscillator settings under "pluginSettings".
// UI thread; voices read it when they apply "Cutoff".
class NoiseOsc::NoiseOscSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMaxCutoff = 22000.0f;
    static constexpr float kDefaultMinCutoff = 1000.0f;
    static constexpr const char* kMaxCutoffKey = "maxCutoff";
    static constexpr const char* kMinCutoffKey = "minCutoff";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key that holds a number; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    float maxCutoff = kDefaultMaxCutoff;
    float minCutoff = kDefaultMinCutoff;
};

// One note of noise: the pitch-clocked source, its held values and the filter. Audio thread.
class NoiseOsc::Voice : public VorOsc::OscVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    void start() override;
    // The base's note-on; then the noise state, held values and clock start over (the filter runs on).
    void noteOn(int channel, int note, int velocity) override;
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setPitch(std::uint8_t note, float keytrackedNote) override { updateFrequency(keytrackedNote); }
    // The noise clock's step for the key-tracked note plus glide and bend.
    void updateFrequency(float keytrackedNote);

    bool smooth = false;
    Vudarar::Dsp::OnePoleLowpass filter;
    std::int32_t noiseType = Vudarar::Dsp::NoiseSource::kWhite;
    Vudarar::Dsp::NoiseSource noise;
    float current = 0.0f;
    float previous = 0.0f;
    float noisePhase = 0.0f;
    float noiseIncrement = 0.0f;
    // The note's own draws: its noise follows the phrase, not the order voices render in.
    Vudarar::RandomStream random;

private:
    template <bool Smooth>
    void renderSpan(float gainLeft, float gainRight, float* left, float* right, int length);
    void applyCutoff(float value);
};

} // namespace Vor::Osc
