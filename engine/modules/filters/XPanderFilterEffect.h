#pragma once
// The multimode filter module: a stereo four-pole ladder whose output mixes its input and
// stage outputs by one of twelve modes, morphed towards a second mode, with gliding cutoff,
// resonance, morph and dry/wet. Its settings pick one of eighteen voice classes (ladder rate,
// cutoff warp, saturator). Set up on the UI thread; voices run on the audio thread.

#include "dsp/filters/XPanderFilter.h"
#include "dsp/oscillators/VSimd.h"
#include "engine/modules/filters/VorFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor {

class XPanderFilterEffect : public VorFilter {
public:
    class VorXPanderFilterSettings;
    class VoiceInfo;
    template <typename K>
    class Voice;
    class PassThroughVoice;
    template <int O, int A, int B>
    using Kernel = Vudarar::Dsp::XPanderFilter<O, A, B, Vudarar::Dsp::Float2>;

    static constexpr const char* kTag = "@XPANDF";

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRezParameter = kCutoffParameter + 1;
    static constexpr int kModeParameter = kCutoffParameter + 2;
    static constexpr int kSecondModeParameter = kCutoffParameter + 3;
    static constexpr int kMorphParameter = kCutoffParameter + 4;
    static constexpr int kNumParameters = kCutoffParameter + 5;
    static constexpr float kDefaultCutoff = 0.5f;
    static constexpr float kDefaultRez = 0.5f;
    static constexpr float kDefaultMode = 0.0f;
    static constexpr float kDefaultMorph = 0.0f;
    // Cutoff value v is note v × kCutoffNotes on the default scale, at most kMaxCutoffHz.
    static constexpr float kCutoffNotes = 134.0f;
    static constexpr float kMaxCutoffHz = 18000.0f;
    // Voices hold the normalised cutoff at this; the response display at kDisplayMaxCutoff.
    static constexpr float kMaxNormalisedCutoff = 0.49f;
    static constexpr float kDisplayMaxCutoff = 0.499f;

    // UI thread: the filter base and the settings at their defaults.
    XPanderFilterEffect(IVorInstrument* instrument, const std::string& uid);
    ~XPanderFilterEffect() override;

    // Hz of cutoff value v on the default scale, at most kMaxCutoffHz.
    static float cutoffFrequency(float value);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override { return false; }
    float getDryWetDezipperTime() override;
    // The voice class of "oversample", "cutoffApproximationMode" and "distortionModel"; a
    // negative "oversample" gets voices that pass the signal. Never on the audio thread.
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // At the module rate, one ladder step per sample, the exact warp and saturator 0.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override;

    VorXPanderFilterSettings& getXPanderSettings() { return *xpanderSettings; }

private:
    // Cutoff's text, range in Hz (up to kMaxCutoffHz) and the value of a frequency: the note
    // of min(hz, kMaxCutoffHz) over kCutoffNotes, held to 0 … 1.
    static std::string cutoffText(float value);
    static std::pair<float, float> cutoffRange(VorPlugin& module, int index);
    static float normalizedCutoff(VorPlugin& module, int index, float value);

    std::unique_ptr<VorXPanderFilterSettings> xpanderSettings;
};

// The module's settings under "pluginSettings". Replaced on the UI thread (under the
// instrument's processing suspension while voices run); read by voices through atomics.
class XPanderFilterEffect::VorXPanderFilterSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kCutoffApproximationModeKey = "cutoffApproximationMode";
    static constexpr const char* kLegacyCutoffApproximationKey = "cutoffApproximation";
    static constexpr const char* kCutoffSmoothingTimeKey = "cutoffSmoothingTimeMs";
    static constexpr const char* kRezSmoothingTimeKey = "rezSmoothingTimeMs";
    static constexpr const char* kMorphSmoothingTimeKey = "morphSmoothingTimeMs";
    static constexpr const char* kDryWetSmoothingTimeKey = "dryWetSmoothingTimeMs";
    static constexpr const char* kDistortionModelKey = "distortionModel";
    static constexpr const char* kOversampleKey = "oversample";
    static constexpr std::int64_t kDefaultCutoffApproximationMode = 0;
    // The legacy flag: true is the Padé warp, false the exact tangent.
    static constexpr std::int64_t kLegacyApproximateMode = 0;
    static constexpr std::int64_t kLegacyExactMode = 2;
    static constexpr float kDefaultCutoffSmoothingMs = 50.0f;
    static constexpr float kDefaultRezSmoothingMs = 20.0f;
    static constexpr float kDefaultMorphSmoothingMs = 20.0f;
    static constexpr float kDefaultDryWetSmoothingMs = 20.0f;
    static constexpr std::int64_t kDefaultDistortionModel = 0;
    static constexpr std::int64_t kDefaultOversample = 1;
    // 0 and 1 run the ladder twice per sample, 2 four times; larger values are stored as 2.
    static constexpr std::int64_t kMaxOversample = 2;

    VorXPanderFilterSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key of the right type; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    // The kernel arguments the values choose: 0 → 0, 1 → 1, anything else → 2.
    static int variantOf(std::int64_t value);
    // A time that is negative or not finite glides no more than a time of 0.
    static float smoothingTime(float ms);

    std::atomic<std::int64_t> cutoffApproximationMode;
    std::atomic<float> cutoffSmoothingTimeMs;
    std::atomic<float> rezSmoothingTimeMs;
    std::atomic<float> morphSmoothingTimeMs;
    std::atomic<float> dryWetSmoothingTimeMs;
    std::atomic<std::int64_t> distortionModel;
    std::atomic<std::int64_t> oversample;
};

// What a voice tells tests and tools: its kernel variant and the block routine of its last span.
class XPanderFilterEffect::VoiceInfo {
public:
    enum class Routine { None, AllMoving, CutoffAndMorph, CutoffAndDryWet, Cutoff, MorphAndDryWet, Morph, Steady };
    struct Variant {
        int oversample;
        int warp;
        int saturator;
    };

    virtual ~VoiceInfo() = default;
    virtual Variant getVariant() const = 0;
    virtual Routine getLastRoutine() const = 0;
};

// The voice of a negative "oversample": the signal passes unfiltered. Audio thread.
class XPanderFilterEffect::PassThroughVoice : public VorPlugin::VorVoice, public VoiceInfo {
public:
    explicit PassThroughVoice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    Variant getVariant() const override { return { 0, 0, 0 }; }
    Routine getLastRoutine() const override { return Routine::None; }
};

} // namespace Vor

#include "engine/modules/filters/XPanderFilterVoice.h"
