#pragma once
// The animated reverb's network: eight modulated allpass chains in a sum-and-difference feedback
// mix, whose delays a slow S-curve modulator lengthens and shortens, with a fade that hides
// diffusion and size changes. Held by value by AnimatedReverb and run on its audio thread.

#include "dsp/effects/reverbs/engines/ModulatedAllpassChain.h"
#include "dsp/effects/reverbs/engines/TankFilters.h"

#include <cstdint>

namespace Ysk::Z5M {

class AnimatedReverbTank {
public:
    static constexpr int kChains = 8;
    static constexpr int kRoutingRows = 9;
    static constexpr float kMinRate = 32000.0f;
    static constexpr float kReferenceRate = 48000.0f;
    static constexpr float kMaxModulationAtReference = 1200.0f; // 25 ms of headroom at 48 kHz
    static constexpr float kOutputScale = 0.71f;
    static constexpr float kLoopGain = 0.7f;
    static constexpr float kDepthGlidePerSample = 0.1f;
    static constexpr float kFadeRateScale = 89.37601f; // per second: about 20 ms to reach 0
    static constexpr float kFadeTarget = -0.2f;
    static constexpr float kFadeOutOffset = 1e-5f;
    static constexpr float kFadeOutSlope = 0.99999f;
    static constexpr float kFadeInOffset = 1.0f;
    static constexpr float kFadeInSlope = -0.99999f;
    static constexpr float kTapSmoothingHz = 10.0f;
    static constexpr float kDefaultLowCutoff = 0.01f;
    static constexpr float kDefaultHighCutoff = 0.9f;

    AnimatedReverbTank();
    AnimatedReverbTank(const AnimatedReverbTank&) = delete;
    AnimatedReverbTank& operator=(const AnimatedReverbTank&) = delete;

    // Re-initialises everything for the rate (at least 32000); the only call that allocates.
    void setSampleRate(float rate);
    // Diffusion and size 0..1: at once before the first block after setSampleRate, afterwards
    // behind the retune fade.
    void setDiffusion(float d);
    void setSize(float s);
    // 0: end-of-chain taps only; 1: mid-chain taps only.
    void setTapBalance(float b);
    void setFeedback(float v);
    void setLowTilt(float v);
    void setHighTilt(float v);
    // Cutoffs as fractions of half the rate.
    void setLowpassCutoff(float v);
    void setHighpassCutoff(float v);
    // rate in Hz (> 0), depth 0..1; taken at the modulator's cycle boundaries.
    void setModulation(float rate, float depth);
    void setModulationRouting(int row) { routing = row < 0 ? 0 : (row >= kRoutingRows ? kRoutingRows - 1 : row); }
    // Silences the network and restarts the modulator with the requested modulation.
    void clear();
    // Replaces both buffers with the reverb of their content. With `endsPeriod` the frames close
    // the owner's control period: a pending retune steps on, the loop filters are flushed and the
    // tap gains settle (an owner that calls per period passes true every time).
    void process(float* left, float* right, std::int64_t frames, bool endsPeriod = true);

    // The curve both tap weights follow: f(v) = 0.35 v³ − 1.35 v² + 1.
    static float tapWeight(float v) { return 1.0f - v * v * (1.35f - 0.35f * v); }
    // Which offset chain k takes in routing row r: 0 none, 1 the modulation, 2 the inverse.
    static int routingEntry(int row, int chain);

    float getSampleRate() const { return sampleRate; }
    int getMaxModulation() const { return maxModulation; }
    const ModulatedAllpassChain& chain(int k) const { return chains[k]; }
    float getDiffusion() const { return diffusion; }
    float getSize() const { return size; }
    float getFeedbackGain() const { return flatGain; }
    float getLowTiltGain() const { return lowGain; }
    float getHighTiltGain() const { return highGain; }
    float getLowpassA() const { return lowpass1.getA(); }
    float getLowpassB() const { return lowpass1.getB(); }
    float getHighpassA() const { return highpass1.getA(); }
    float getHighpassB() const { return highpass1.getB(); }
    float getMidTapTarget() const { return midTapTarget; }
    float getEndTapTarget() const { return endTapTarget; }
    float getModOffset() const { return modOffset; }
    int getModDepth() const { return modDepth; }
    float getSmoothedDepth() const { return smoothedDepth; }
    float getModIncrement() const { return modIncrement; }
    // The offset chain k read with in the last frame.
    float getChainOffset(int k) const { return lastOffsets[k]; }
    float getFadeGain() const { return fadeGain; }
    bool isFading() const { return fading; }
    bool isFadingOut() const { return fadingOut; }
    bool hasPendingChange() const { return changeCount != appliedCount; }
    std::int64_t allocatedFloats() const;

private:
    void applyDiffusion();
    void applySize();
    void updateFeedbackGains();
    void stepModulator();
    void finishBlock();

    using Lowpass = TankCrossoverBlock<4, false>;
    using Highpass = TankCrossoverBlock<4, true>;

    float sampleRate = kMinRate;
    float diffusion = 1.0f;
    float diffusionTarget = 1.0f;
    float size = 1.0f;
    float sizeTarget = 1.0f;
    float feedback = 0.5f;
    float lowTilt = 0.5f;
    float highTilt = 0.5f;
    float fadeGain = 0.0f;
    float fadeOffset = 0.0f;
    float fadeSlope = 0.0f;
    float flatGain = 0.35f;
    float lowGain = 0.0f;
    float highGain = 0.0f;
    float midTapTarget = 0.70625f;
    float endTapTarget = 0.70625f;
    float midTapGain = 0.70625f;
    float endTapGain = 0.70625f;
    bool fading = false;
    bool ready = false;
    bool fadingOut = false;
    std::int32_t changeCount = 0;
    std::int32_t appliedCount = 0;
    float fadeRamp = 0.0f;
    float fadeCoefficient = 0.0f;
    float tapSmoothing = 0.0f;
    float modOffset = 0.0f;
    float modSlope = 0.0f;
    float modSlopeMagnitude = 0.0f;
    float pendingSlope = 0.0f;
    std::int32_t pendingDepth = 0;
    std::int32_t modDepth = 0;
    float smoothedDepth = 0.0f;
    float modPhase = 0.0f;
    float pendingIncrement = 0.0f;
    float modIncrement = 0.0f;
    int maxModulation = 0;
    int routing = 7;
    ModulatedAllpassChain chains[kChains];
    Lowpass lowpass1, lowpass2;
    Highpass highpass1, highpass2;
    float chainOutput[kChains] = {};
    float lastOffsets[kChains] = {};
};

} // namespace Ysk::Z5M
