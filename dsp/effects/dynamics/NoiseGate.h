#pragma once
// Stereo noise gate with hysteresis (it closes 6 dB below where it opens), hold, a linear
// attack and a release down to a depth floor, and an optional denoise low-pass whose cutoff
// follows six band detectors. Runs on its owner's audio thread; its meters may be read from another.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <cstdint>

namespace Ysk::Z5M {

class NoiseGate : public Z5Effect {
public:
    enum Parameter { kThreshold = 0, kAttack, kHold, kRelease, kDepth, kDenoise, kDenoiseThreshold };
    static constexpr int kNumParameters = 7;
    static constexpr int kBands = 6;
    static constexpr float kHysteresisDb = 6.0f;
    static constexpr float kOpenCutoff = 22000.0f;  // no band quiet
    static constexpr float kClosedCutoff = 362.0f;  // every band quiet
    static constexpr float kClosingBase = 0.0005f;
    static constexpr float kOpeningBase = 0.02f;
    static constexpr float kReferenceRate = 44100.0f;
    static constexpr std::uint32_t kGateMeterId = fourCharCode("gmet");

    static const vqParameterTypeFloat* typeThreshold();
    static const vqParameterTypeExp* typeAttack();
    static const vqParameterTypeFloat* typeHold();
    static const vqParameterTypeExp* typeRelease();
    static const vqParameterTypeFloat* typeDepth();

    NoiseGate(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'gmet' (gate gain), 'imtl', 'imtr', 'omtl', 'omtr': one float each.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // The hold countdown after one frame: it stops at −1, where the hold is over.
    static std::int32_t nextHoldCount(std::int32_t count) { return count < 0 ? -1 : count - 1; }

    float getGain() const { return gain; }
    float getCutoff() const { return cutoff; }
    float getCutoffTarget() const { return cutoffTarget; }
    std::int32_t getHoldSamples() const { return holdSamples; }
    std::int32_t getHoldCounter() const { return holdCounter; }
    float getOpenThreshold() const { return openThreshold; }
    float getCloseThreshold() const { return closeThreshold; }
    float getDepthFloor() const { return depthFloor; }
    float getBandEnvelope(int band) const { return bands[band].envelope; }

private:
    struct Band {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        float fast = 0.0f, slow = 0.0f;
        float envelope = 0.0f;
    };

    void designBands();
    void clearDenoise();
    // The cutoff target for the mid sample m; updates the bands it reaches.
    float detect(float m);
    void restAfterSilence();

    float openThreshold = 0.0f, closeThreshold = 0.0f, activeThreshold = 0.0f;
    float depthFloor = 0.0f, attackStep = 1.0f, releaseFactor = 0.0f;
    std::int32_t holdSamples = 0, holdCounter = 0;
    float gain = 1.0f;
    Band bands[kBands];
    float lowpassState[2] = {};
    float denoiseThreshold = 0.0f, denoiseThresholdSet = 0.0f;
    bool denoiseOn = false, denoiseApplied = false;
    float cutoffTarget = kOpenCutoff, cutoff = kOpenCutoff;
    float cutoffCoef = 0.0f, closingCoef = 0.0f, openingCoef = 0.0f;
    StereoDynamicsMeters meters; // the reduction hold is the gate-gain hold
    float gateAnswer = 0.0f;
};

} // namespace Ysk::Z5M
