#pragma once
// The two-zero high-pass module: an FIR with its zero pair at radius r and angle 2π f,
// no glide. Set up on the UI thread; voices run on the audio thread.

#include "engine/modules/filters/TwoPoleDesign.h"
#include "engine/modules/filters/VorFilter.h"

#include <memory>
#include <string>

namespace Vor {

class TwoZeroesHighpassEffect : public VorFilter {
public:
    class Voice;

    static constexpr const char* kTag = "@2ZHP";

    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRadiusParameter = kCutoffParameter + 1;
    static constexpr int kNumParameters = kCutoffParameter + 2;
    static constexpr float kDefaultCutoff = TwoPoleDesign::kDefaultCutoff;
    static constexpr float kDefaultRadius = TwoPoleDesign::kDefaultRadius;

    // UI thread: the filter base.
    TwoZeroesHighpassEffect(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int) override { return false; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // The three taps 1, −2 c r and r², then zeros.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override;
};

// One layer voice's zero pair per channel and the shared coefficients. Built with the pool
// on the UI thread; everything else on the audio thread.
class TwoZeroesHighpassEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    // Zeroes the memories; the coefficients stay.
    void clear() override;

    // The last two (offset) inputs: x1 (left, right), x2 (left, right).
    float x1[2] = {};
    float x2[2] = {};
    float r = 0.0f;
    float c = 1.0f;
    float b1 = 0.0f;
    float r2 = 0.0f;
};

} // namespace Vor
