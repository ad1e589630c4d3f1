#pragma once
// One delay ring of 2 s holding ten allpass stages in series with geometric delays, early
// damping after the first stage and a movable sign-alternating tap: a unit of the algorithmic
// reverb's tail network. Held by value by its owner; setters and process run on its audio thread.

#include "dsp/filters/sections/Biquad.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class TappedAllpassCascade {
public:
    static constexpr int kStages = 10;
    static constexpr float kRingSeconds = 2.0f;
    static constexpr float kSpreadExponent = 1.0f / 13.0f;
    static constexpr float kMaxHighCut = 20000.0f;
    static constexpr float kOpeningSpan = 10000.0f; // Hz above kMaxHighCut to a flat response
    static constexpr float kDefaultLowCut = 100.0f;
    static constexpr int kDefaultTapStage = 5;
    // A spread at or beyond these ends is held just inside them.
    static constexpr float kMinSpread = 1e-6f;
    static constexpr float kMaxSpread = 0.999999f;

    // The two damping filters as a cascade designs them, for a loop computed away from it.
    struct Damping {
        Biquad lowpass;
        Biquad highpass;
        void design(float rate, float lowCutHz, float highCutHz);
        float magnitude(float f) const { return lowpass.getMagnitude(f) * highpass.getMagnitude(f); }
    };

    TappedAllpassCascade() = default;

    // Sizes the ring for 2 s + 1 sample at rate (reallocated only when the size changes), empties
    // it and designs the damping filters afresh; setLength must follow.
    void setSampleRate(float rate);
    // Places the ten stages so that their delays add up to seconds (held to the ring), stage 0's
    // being spread^(9/13) of it. The ring keeps its contents.
    void setLength(float seconds, float spread);
    // Stage 0 gets first, each further stage the previous plus (last − first) / 10.
    void setCoefficientRange(float first, float last);
    // Low-pass after stage 0; from 20000 Hz up it is opened towards flat, fully at 30000 Hz.
    void setHighCut(float hz);
    void setLowCut(float hz);
    // Stage floor(x) and the next one, blended by the fraction; held to stages 0..9.
    void setTapPosition(float x);
    // Magnitude of the two damping filters at f cycles per sample.
    float loopMagnitude(float f) const;

    // One sample: the chain's end and the moving tap.
    void process(float x, float* end, float* tap)
    {
        float* r = ring.data();
        const float c0 = coefficients[0];
        const float v = r[stageIndex[0]] - c0 * x;
        r[writeIndex] = c0 * v + x;
        float previous = lowCutFilter.processFirstOrder(highCutFilter.processFirstOrder(v));
        stageOutputs[0] = previous;
        for (int k = 1; k < kStages; ++k) {
            const float ck = coefficients[k];
            const float s = r[stageIndex[k]] - ck * previous;
            r[stageIndex[k - 1]] = ck * s + previous;
            stageOutputs[k] = s;
            previous = s;
        }
        step(writeIndex);
        for (std::int32_t& index : stageIndex)
            step(index);
        *end = previous;
        *tap = (1.0f - tapFraction) * signOf(tapStage) * stageOutputs[tapStage] +
               tapFraction * signOf(tapNext) * stageOutputs[tapNext];
    }

    std::int32_t getRingLength() const { return ringLength; }
    // Samples from the write index to stage k's read position.
    std::int32_t getStageOffset(int k) const;
    float getCoefficient(int k) const { return coefficients[k]; }
    float getStageOutput(int k) const { return stageOutputs[k]; }
    float getHighCut() const { return highCut; }
    float getHighCutOpening() const { return highCutOpening; }
    const Biquad& getHighCutFilter() const { return highCutFilter; }
    const Biquad& getLowCutFilter() const { return lowCutFilter; }

private:
    // Stages of even index are tapped with their sign inverted.
    static float signOf(int k) { return (k & 1) != 0 ? 1.0f : -1.0f; }
    void step(std::int32_t& index) const
    {
        if (--index < 0)
            index = lastIndex;
    }
    void designHighCut(bool reset);

    Biquad highCutFilter;
    Biquad lowCutFilter;
    std::vector<float> ring;
    std::int32_t ringLength = 0;
    std::int32_t lastIndex = 0;
    std::int32_t writeIndex = 0;
    std::int32_t stageIndex[kStages] = {};
    float lowCut = kDefaultLowCut;
    float highCut = kMaxHighCut;
    float highCutOpening = 0.0f;
    float sampleRate = 0.0f;
    int tapStage = kDefaultTapStage;
    int tapNext = kDefaultTapStage + 1;
    float tapFraction = 0.0f;
    float coefficients[kStages] = {};
    float stageOutputs[kStages] = {};
};

} // namespace Ysk::Z5M
