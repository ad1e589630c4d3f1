/*
 * Holds the parameters, tuning constants and running state of a tape-style level modulator.
 * Several values exist in stages: a target written by setParameter, for the two rates a randomly
 * drifted copy, and a working value that process moves gradually. The getters return this state
 * directly, with no lock, so they belong on the thread that runs the effect.
 */
#pragma once
// Worn-tape level wobble: a fast and a slow wave-table LFO with random rate drift, a wandering
// depth, a stereo phase offset and random dropouts. The owner's audio thread (the lo-fi
// multi-effect embeds one and forwards its parameters).

#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class VolumeMods : public Z5Effect {
public:
    enum Parameter {
        kDepth = 0,
        kVary,
        kFastRate,
        kSlowRate,
        kBalance,
        kFastDrift,
        kSlowDrift,
        kStereo,
        kDropouts,
        kDepthOffset
    };
    // Leaves out kDepthOffset, which has to stay last in the enum to remain the hidden one.
    static constexpr int kNumVisible = 9;
    static constexpr int kNumParameters = 10;
    static constexpr float kDepthPower = 1.5f;
    static constexpr float kVaryScale = 0.8f;
    static constexpr float kDriftScale = 1.6f;   // octaves at the extreme draw
    static constexpr float kStereoScale = 0.5f;  // cycles of offset at full Stereo
    // Compared with the raw Stereo setting, not with the scaled phase offset.
    static constexpr float kIndependentDropoutsAbove = 0.5f;
    static constexpr float kRateSmoothingHz = 10.0f;
    static constexpr float kDropoutSmoothingHz = 20.0f;
    static constexpr float kStartPhase = 0.75f;

    VolumeMods(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeFloat* typeFastRate();
    static const vqParameterTypeFloat* typeSlowRate();
    static const vqParameterTypeStyleMix* typeBalance();

    float getDepthTarget() const { return depthTarget; }
    float getDropoutAmountTarget() const { return dropoutAmountTarget; }
    float getDropoutLengthBase() const { return dropoutLengthBase; }
    float getDropoutLengthRange() const { return dropoutLengthRange; }
    float getDropoutIntervalBase() const { return dropoutIntervalBase; }
    float getDropoutIntervalRange() const { return dropoutIntervalRange; }
    // The channel must be 0 or 1; it is not checked. The result is the number of frames left in
    // the dropout, 0 when none is running.
    std::int32_t getDropoutCounter(int channel) const { return dropoutCounter[channel]; }
    float getFastDriftedRate() const { return fastDrifted; }
    float getSlowDriftedRate() const { return slowDrifted; }

private:
    void drawDropouts();

    const float* table = nullptr;
    float fastTarget = 5.0f;
    float fastSmoothed = 5.0f;
    float fastDrifted = 5.0f;
    float slowTarget = 0.5f;
    float slowSmoothed = 0.5f;
    float slowDrifted = 0.5f;
    float stereoTarget = 0.0f; // cycles, both LFOs
    float stereoFast = 0.0f;
    float stereoSlow = 0.0f;
    // The unscaled setting, kept for the choice between shared and separate dropout lengths.
    float stereo = 0.0f;
    float fastDrift = 0.0f;
    float slowDrift = 0.0f;
    float balanceTarget = 0.5f;
    float balance = 0.5f;
    float depthOffset = 1.0f;
    float depthTarget = 0.0f;
    float depth = 0.0f;
    float varyAmount = 0.0f;
    // Strength of both wobbles, not a gain on the signal: at 0 they would have no effect.
    float varyGain = 1.0f;
    float varyIncrement = 0.0f;
    float dropoutLengthBase = 0.0f;
    float dropoutLengthRange = 0.0f;
    // Seconds, like the range below and the two length values above; drawDropouts converts them to
    // frames.
    float dropoutIntervalBase = 0.0f;
    float dropoutIntervalRange = 0.0f;
    float dropoutAmountTarget = 1.0f;
    float dropoutAmount = 1.0f;
    // Smoothed towards 0 during a dropout and back to 1 after it, which rounds the edges.
    float dropoutGain[2] = { 1.0f, 1.0f };
    std::int32_t dropoutCounter[2] = {};
    float fastPhase = kStartPhase;
    float slowPhase = kStartPhase;
    float fastIncrement = 0.0f;
    float slowIncrement = 0.0f;
    std::int32_t fastCountdown = 1;
    std::int32_t slowCountdown = 1;
    std::int32_t varyCountdown = 1;
    // Frames until the next dropout, counted only while both dropout counters are 0.
    std::int32_t intervalCountdown = 1;
    float rateSmoothing = 0.0f;
    float dropoutSmoothing = 0.0f;
};

} // namespace Ysk::Z5M
