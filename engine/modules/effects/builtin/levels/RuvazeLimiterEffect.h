#pragma once
// A peak limiter: a detector follows the mono sum's level, and above the threshold both
// channels are scaled by threshold / level; "Dry/Wet" unsmoothed. Set up on the UI thread;
// its voices run on the audio thread.

#include "dsp/effects/kernels/RuvazePeakDetectors.h"
#include "engine/model/kinds/VorEffect.h"

#include <memory>
#include <string>

namespace Vor {

class RuvazeLimiterEffect : public VorEffect {
public:
    class Voice;

    static constexpr const char* kTag = "@VLLMT";
    static constexpr int kAttack = 5;
    static constexpr int kRelease = 6;
    static constexpr int kThreshold = 7;
    static constexpr int kNumParameters = 8;
    static constexpr float kDefaultAttack = 1.0f;
    static constexpr float kDefaultRelease = 1.0f;
    static constexpr float kDefaultThreshold = 0.9375f;
    static constexpr float kThresholdRangeDb = 24.0f;

    // τa = 9v + 1 ms, τr = 95v + 5 ms.
    static float attackMsOf(float value) { return 9.0f * value + 1.0f; }
    static float releaseMsOf(float value) { return 95.0f * value + 5.0f; }
    // Its detector, released within 100 ms, holds nothing of the sound after the ring-out hold.
    std::int64_t getSilenceHoldFrames() override
    {
        return EffectSilenceSleep::ringOutFrames(static_cast<double>(getSampleRate()));
    }
    static float thresholdDbOf(float value) { return (value - 1.0f) * kThresholdRangeDb; }
    // θ = e^((v − 1) × 24 × ln10/20).
    static float thresholdOf(float value);
    // Below 20 ms "{:.1f} ms", below 1 s "{:.0f} ms", else "{:.2f} s".
    static std::string formatTime(float seconds);

    // UI thread.
    RuvazeLimiterEffect(IVorInstrument* instrument, const std::string& uid);

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    // The texts of Attack and Release (times) and Threshold (dB).
    static std::string attackText(float value);
    static std::string releaseText(float value);
    static std::string thresholdText(float value);
};

// Audio thread. Its clear starts the detector afresh at the module's rate, so a voice taken
// from the pool does not carry an earlier note's envelope.
class RuvazeLimiterEffect::Voice : public VorPlugin::VorVoice {
public:
    static constexpr float kInitialThreshold = 0.8413f;

    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void clear() override;

    const Ruvaze::LinPeakDetector<float>& getDetector() const { return detector; }
    float getThreshold() const { return threshold; }

private:
    Ruvaze::LinPeakDetector<float> detector;
    float threshold = kInitialThreshold;
};

} // namespace Vor
