#pragma once
// What the four-line and the five-line reverb tanks share: their allpass lines, the settings
// (density, room size, three decays, crossovers, ambience), the feedback crossovers and the
// change fade that hides density and room-size changes. Held by value inside a tank; setters and
// blocks run on the owner's audio thread and never allocate.

#include "dsp/effects/reverbs/engines/AllpassDiffuserChain.h"
#include "dsp/effects/reverbs/engines/TankFilters.h"

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

template <int Lines>
class AllpassTankBase {
public:
    static constexpr int kLines = Lines;
    static constexpr float kMinRate = 32000.0f;
    static constexpr float kReferenceRate = 48000.0f;
    static constexpr float kInvReferenceRate = 2.0833333e-5f;
    static constexpr float kLoopGain = 0.7f;
    static constexpr float kDefaultDecay = 0.5f;
    static constexpr float kDefaultLowCrossover = 0.01f;
    static constexpr float kDefaultHighCrossover = 0.9f;
    static constexpr float kFadeRateScale = 89.37601f; // per second: about 20 ms to reach 0
    static constexpr float kFadeFloor = -0.2f;
    static constexpr float kFadeOutOffset = 0.00001f;
    static constexpr float kFadeOutScale = 0.99999f;
    static constexpr float kFadeInOffset = 1.0f;
    static constexpr float kFadeInScale = -0.99999f;
    static constexpr float kStageGains[AllpassDiffuserChain::kStages] = { 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f };

    // Public: an owner that re-applies all its settings at once clears it around the setters.
    bool fadeChanges = true;

    // Density and room size 0..1: at once while fadeChanges is false, else behind a change fade.
    void setDensity(float d)
    {
        densityTarget = d;
        if (fadeChanges)
            ++changeCount;
        else
            applyDensity(d);
    }
    void setRoomSize(float s)
    {
        roomSizeTarget = s;
        if (fadeChanges)
            ++changeCount;
        else
            applyRoomSize(s);
    }
    void setDecayTime(float t)
    {
        decayTime = t;
        updateWeights();
    }
    void setLowDecayTime(float t)
    {
        lowDecayTime = t;
        updateWeights();
    }
    void setHighDecayTime(float t)
    {
        highDecayTime = t;
        updateWeights();
    }
    // f: the crossover frequency over half the sample rate.
    void setLowCrossover(float f) { lowpass.setCutoff(f); }
    void setHighCrossover(float f) { highpass.setCutoff(f); }
    // 0: the stage-3 taps only; 1: the line outputs only.
    void setAmbience(float a)
    {
        tapMix = mixCurve(a);
        lineMix = mixCurve(1.0f - a);
    }

    // h(x) = 1 − 1.35 x² + 0.35 x³, the crossfade curve of early/late and ambience mixes.
    static float mixCurve(float x) { return 1.0f - x * x * (1.35f - 0.35f * x); } // exact 1 and 0 at the ends

    float getSampleRate() const { return sampleRate; }
    float getDensity() const { return density; }
    float getRoomSize() const { return roomSize; }
    float getMidGain() const { return midGain; }
    float getLowGain() const { return lowGain; }
    float getHighGain() const { return highGain; }
    float getTapMix() const { return tapMix; }
    float getLineMix() const { return lineMix; }
    float getFadeGain() const { return fadeGain; }
    float getFadePosition() const { return fadePosition; }
    bool isFading() const { return fading; }
    bool isFadingIn() const { return fadingIn; }
    std::uint32_t getChangeCount() const { return changeCount; }
    std::uint32_t getAppliedCount() const { return appliedCount; }
    const AllpassDiffuserChain& line(int k) const { return lines[k]; }
    float getLineOutput(int k) const { return lineOutputs[k]; }

    // Empties the lines, the line outputs and the crossover states, so that nothing of the
    // tail is left to feed back; settings and the fade state stay.
    void silence()
    {
        clearLines();
        for (float& o : lineOutputs)
            o = 0.0f;
        lowpass.reset();
        highpass.reset();
    }
    float getLowpassA() const { return lowpass.getA(); }
    float getLowpassB() const { return lowpass.getB(); }
    float getHighpassA() const { return highpass.getA(); }
    float getHighpassB() const { return highpass.getB(); }

protected:
    using TapBases = int[Lines][AllpassDiffuserChain::kStages];

    AllpassTankBase(const int* lineBases, const TapBases* tapBases) : lineBases(lineBases), tapBases(tapBases) {}

    // Sizes the lines (reusing storage of unchanged size) and restores every default setting.
    void resize(float rate)
    {
        sampleRate = std::max(kMinRate, rate);
        const float scale = sampleRate / kReferenceRate;
        for (int k = 0; k < Lines; ++k)
            lines[k].setLength(static_cast<int>(static_cast<float>(lineBases[k]) * scale) + 2);
        density = densityTarget = 1.0f;
        roomSize = roomSizeTarget = 1.0f;
        applyDensity(1.0f);
        applyRoomSize(1.0f);
        decayTime = lowDecayTime = highDecayTime = kDefaultDecay;
        updateWeights();
        setAmbience(0.5f);
        lowpass.setCutoff(kDefaultLowCrossover);
        highpass.setCutoff(kDefaultHighCrossover);
        fadeRate = kFadeRateScale / sampleRate;
        fading = fadingIn = false;
        changeCount = appliedCount = 0;
        fadePosition = fadeGain = fadeOffset = fadeScale = 0.0f;
        for (float& o : lineOutputs)
            o = 0.0f;
        fadeChanges = true;
    }

    void clearLines()
    {
        for (auto& l : lines)
            l.clear();
        fadeGain = fadeOffset = fadeScale = 0.0f;
    }

    // Advances the fade position by one sample and answers the gain of that sample.
    float nextFadeGain()
    {
        fadePosition = std::max(0.0f, fadePosition + (kFadeFloor - fadePosition) * fadeRate);
        fadeGain = fadePosition * fadeScale + fadeOffset;
        return fadeGain;
    }

    // One line's feedback from the mixed line outputs m, through the crossovers.
    float feedback(int k, float m)
    {
        const float low = lowpass.run(k, m);
        const float high = highpass.run(k, m);
        return midGain * m + lowGain * low + highGain * high;
    }

    // After each block: the fade machine moves on and tiny filter states are flushed.
    void finishBlock()
    {
        if (fading && fadePosition == 0.0f) {
            if (!fadingIn) {
                appliedCount = changeCount;
                applyDensity(densityTarget);
                applyRoomSize(roomSizeTarget);
                fadePosition = 1.0f;
                fadeOffset = kFadeInOffset;
                fadeScale = kFadeInScale;
                fadingIn = true;
            } else {
                fading = fadingIn = false;
            }
        } else if (!fading && changeCount != appliedCount) {
            fading = true;
            fadingIn = false;
            fadePosition = 1.0f;
            fadeOffset = kFadeOutOffset;
            fadeScale = kFadeOutScale;
        }
        lowpass.flushTiny();
        highpass.flushTiny();
    }

    AllpassDiffuserChain lines[Lines];
    float lineOutputs[Lines] = {};
    float tapMix = 0.70625f;
    float lineMix = 0.70625f;
    bool fading = false;

private:
    void applyDensity(float d)
    {
        density = d;
        for (auto& l : lines)
            for (int s = 0; s < AllpassDiffuserChain::kStages; ++s)
                l.setCoefficient(s, d * kStageGains[s]);
    }

    void applyRoomSize(float s)
    {
        roomSize = s;
        const float scale = (0.99f * s + 0.01f) * sampleRate * kInvReferenceRate;
        for (int k = 0; k < Lines; ++k)
            for (int stage = 0; stage < AllpassDiffuserChain::kStages; ++stage) {
                const float samples = static_cast<float>((*tapBases)[k][stage]) * scale;
                // Compared in floating point, so that no setting (nor NaN) overflows the conversion.
                const int whole = samples < 1e9f ? static_cast<int>(samples) : 1000000000;
                lines[k].setTapSamples(stage, 1 + std::max(whole, 0));
            }
    }

    void updateWeights()
    {
        midGain = kLoopGain * decayTime;
        lowGain = bandWeight(lowDecayTime);
        highGain = bandWeight(highDecayTime);
    }

    float bandWeight(float bandDecay) const
    {
        const float other = bandDecay > 0.5f ? 1.0f - decayTime : decayTime;
        return kLoopGain * 2.0f * (bandDecay - 0.5f) * other;
    }

    const int* lineBases;
    const TapBases* tapBases;
    TankCrossoverBlock<Lines, false> lowpass;
    TankCrossoverBlock<Lines, true> highpass;
    float sampleRate = kMinRate;
    float density = 1.0f;
    float densityTarget = 1.0f;
    float roomSize = 1.0f;
    float roomSizeTarget = 1.0f;
    float decayTime = kDefaultDecay;
    float lowDecayTime = kDefaultDecay;
    float highDecayTime = kDefaultDecay;
    float midGain = 0.35f;
    float lowGain = 0.0f;
    float highGain = 0.0f;
    float fadeGain = 0.0f;
    float fadeOffset = 0.0f;
    float fadeScale = 0.0f;
    float fadePosition = 0.0f;
    float fadeRate = 0.0f;
    bool fadingIn = false;
    std::uint32_t changeCount = 0;
    std::uint32_t appliedCount = 0;
};

} // namespace Ysk::Z5M
