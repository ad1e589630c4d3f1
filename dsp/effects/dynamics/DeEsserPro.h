#pragma once
// Split-band de-esser with a 5 ms look-ahead: a fourth-order detector measures the sibilance,
// and the held, linearly recovering reduction acts on the delayed signal above a suppression
// low-pass. Made by the patch host only; runs on its owner's audio thread, meter reads may come
// from another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class DeEsserPro : public Z5Effect {
public:
    enum Parameter { kDetectFreq = 0, kDetectMode, kAudition, kThreshold, kSuppression, kSupprFreq, kAtt, kRel, kLevel };
    static constexpr int kNumParameters = 9;
    static constexpr std::uint32_t kSibilanceId = fourCharCode("envF");
    static constexpr float kLookAheadSeconds = 0.005f;
    static constexpr float kHoldSeconds = 0.025f;

    DeEsserPro(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'rmet' reduction, 'omtl' / 'omtr' output peaks, 'envF' sibilance: one float each.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    static const vqParameterTypeSquared* typeDetectFreq();
    static const vqParameterTypeString* typeDetectMode();
    static const vqParameterTypeFloat* typeSuppression();
    static const vqParameterTypeSquared* typeSupprFreq();
    static const vqParameterTypeFloat* typeAttack();
    static const vqParameterTypeFloat* typeRelease();
    static const vqParameterTypedB* typeLevel();

    float getDetectFreq() const { return detectFreq; }
    float getSupprFreq() const { return supprFreq; }
    float getSuppressionFloor() const { return suppressionFloor; }
    float getHeldGain() const { return heldGain; }
    std::int32_t getDelaySamples() const { return delaySamples; }
    std::int32_t getHoldSamples() const { return holdSamples; }
    const Biquad& detector() const { return detectorA; }
    const Biquad& suppressionLowpass() const { return supprLowpass; }

private:
    void designDetector(bool reset);

    std::vector<float> delayLines[2];
    std::int32_t writePosition = 0;
    std::int32_t delaySamples = 0;
    float envelopes[4] = {}; // detector left, right, body left, right
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float sibilanceMax = 0.0f;
    float bodyMax = 0.0f;
    float gain = 1.0f;
    Biquad detectorA;
    Biquad detectorB;
    Biquad bodyLowpass;
    Biquad supprLowpass;
    float heldGain = 1.0f;
    std::int32_t holdCounter = 0;
    std::int32_t holdSamples = 1;
    float recoveryStep = 1.0f;
    float detectFreq = 3400.0f;
    float supprFreq = 1000.0f;
    float thresholdLin = 1.0f;
    float thresholdDb = 0.0f;
    float suppressionFloor = 1.0f;
    float levelTarget = 1.0f;
    float levelRamped = 1.0f;
    bool bandpassMode = false;
    bool audition = false;
    StereoDynamicsMeters meters; // the output peaks and the reduction
    PeakHold sibilance;
    float answer = 0.0f;
};

} // namespace Ysk::Z5M
