#pragma once
// The per-voice envelope generator over a shared EnvelopeParams block. The voice starts it at
// note-on, ticks it once per sample, refreshes it once per block and releases it at note-off,
// all on the audio thread; nothing allocates.

#include "dsp/blocks/modulation/EnvelopeParams.h"

#include <cstdint>

namespace Ysk::Z5M {

class EnvelopeState {
public:
    // Curvature below this |c| is drawn as a straight line.
    static constexpr float kLinearCurveBelow = 0.05f;
    // ln(1e-4): an exponential segment ends 80 dB into its approach.
    static constexpr float kCurveLog = -9.2103405f;
    // A length under one sample is taken as this.
    static constexpr float kShortestLength = 0.999f;

    EnvelopeState() { reset(); }

    void reset();
    // Returns the first output (the start level scaled by the velocity factor).
    float start(EnvelopeParams* params, float velocity, float key);
    void setStage(int stage);
    void setIgnoreRelease() { ignoreRelease = 1; }
    void release(bool force);
    // A legato restart after a release: the attack runs again from the present level (0 when
    // the envelope had ended), without the start delay. Nothing when it was never started.
    void restart();
    void refresh();
    void forceRefresh() { --snapshot; }

    float tick()
    {
        if (delayCounter < delayLength) {
            delayCounter += 1.0f;
            return 0.0f;
        }
        x = x * m + increment;
        if (x < 0.0f) {
            if (stage == EnvelopeParams::kSlope)
                x = 0.0f;
            else
                setStage(stage + 1);
        }
        return target + x * offset;
    }

    float output() const { return target + x * offset; }
    int getStage() const { return stage; }
    bool isOff() const { return stage >= EnvelopeParams::kOff; }
    float getVelocityFactor() const { return velocityFactor; }
    float getGate() const { return gate; }

    // Added to the time values of stages 0..5 (the slope stage uses the decay offset).
    float timeOffsets[EnvelopeParams::kStageCount] = {};

private:
    float velocityFactorFor(float velocity) const;
    float stageTime(int stage);
    float sustainTarget() const;
    float holdTime() const;
    void setUpSegment(float current, float length, float curve, bool attack);
    void setRate(float length, float curve);
    void turnOff();
    // The current value for a stage change: x taken as at least 0.
    float settledValue() const;

    float gate = 0.0f;
    float x = 1.0f;
    float m = 1.0f;
    float increment = 0.0f;
    float target = 0.0f;
    float offset = 0.0f;
    float delayCounter = 0.0f;
    float delayLength = 0.0f;
    float velocityFactor = 0.0f;
    float keyTimeFactor = 0.0f;
    float velocityModulation = 0.0f;
    float keyPosition = 0.0f;
    float startValue = 0.0f;
    std::int32_t ignoreRelease = 0;
    std::int32_t stage = EnvelopeParams::kOff;
    EnvelopeParams* params = nullptr;
    std::int32_t snapshot = 0;
};

} // namespace Ysk::Z5M
