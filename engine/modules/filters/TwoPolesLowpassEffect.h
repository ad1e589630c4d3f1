#pragma once
// The two-pole resonant low-pass module: a pole pair at radius r and angle 2π f with a
// soft-clipped output, no glide. Set up on the UI thread; voices run on the audio thread.

#include "engine/modules/filters/TwoPoleDesign.h"
#include "engine/modules/filters/VorFilter.h"

#include <memory>
#include <string>

namespace Vor {

class TwoPolesLowpassEffect : public VorFilter {
public:
    class Voice;

    static constexpr const char* kTag = "@2PLP";

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRadiusParameter = kCutoffParameter + 1;
    static constexpr int kNumParameters = kCutoffParameter + 2;
    static constexpr float kDefaultCutoff = TwoPoleDesign::kDefaultCutoff;
    static constexpr float kDefaultRadius = TwoPoleDesign::kDefaultRadius;
    // The soft clip y (1 − kClipCurve y²) reaches ±1 with zero slope at ±kClipLimit.
    static constexpr float kClipCurve = 0.14814815f;
    static constexpr float kClipLimit = 1.5f;

    // UI thread: the filter base.
    TwoPolesLowpassEffect(IVorInstrument* instrument, const std::string& uid);

    // ---- Value arithmetic (pure; any thread).
    // r = v (2 − v).
    static float radiusOf(float value) { return value * (2.0f - value); }
    static float softClip(float y)
    {
        if (y > kClipLimit)
            return 1.0f;
        if (y < -kClipLimit)
            return -1.0f;
        return y * (1.0f - kClipCurve * y * y);
    }

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int) override { return false; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // The clipped recursion driven by a unit impulse, from zero memories.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override;
};

// One layer voice's pole pair per channel and the shared coefficients. Built with the pool
// on the UI thread; everything else on the audio thread.
class TwoPolesLowpassEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    // Zeroes the memories; the coefficients stay.
    void clear() override;

    // The last two clipped outputs: y1 (left, right), y2 (left, right).
    float y1[2] = {};
    float y2[2] = {};
    float r = 0.0f;
    float c = 1.0f;
    float b1 = 0.0f;
    float r2 = 0.0f;
};

} // namespace Vor
