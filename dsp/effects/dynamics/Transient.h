#pragma once
// Transient shaper: fast and slow envelopes of high-passed keys boost or soften attacks and
// lengthen or shorten sustain, then an output gain and an optional hard limit at full scale.
// Runs on its owner's audio thread; meter reads may come from another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/analog/MultichannelSvf.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <cstdint>

namespace Ysk::Z5M {

class Transient : public Z5Effect {
public:
    enum Parameter {
        kAttack = 0,
        kAttackLength,
        kSustain,
        kOutput,
        kLimit,
        kFastEnv,
        kSlowEnv,
        kSmooth,
        kHpFilterCutoff,
        kCurve,
        kSustainHpFilterCutoff
    };
    static constexpr int kNumVisible = 5;
    static constexpr int kNumParameters = 11;
    static constexpr std::uint32_t kLimitingId = fourCharCode("limt");

    Transient(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'rmet' gain change and 'limt' limiting, 'imtl', 'imtr', 'omtl', 'omtr' peaks: one float each.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // 0.00001..0.1 s: the envelope times.
    static const vqParameterTypeExp* typeEnvelopeTime();
    // 0..2000 Hz: the key filters' cutoffs.
    static const vqParameterTypeFloat* typeKeyCutoff();

    float getAttackAmount() const { return attackAmount; }
    float getCurve() const { return curve; }
    float getOutputGain() const { return outputGain; }
    const MultichannelSvf& attackKeyFilter() const { return attackKey; }
    const MultichannelSvf& sustainKeyFilter() const { return sustainKey; }

private:
    float attackAmount = 0.0f;
    bool softenAttack = false;
    float sustain = 0.5f;
    float sustainRamped = 0.5f;
    float fastEnvCoef = 1.0f;
    float slowEnvCoef = 1.0f;
    float smoothCoef = 1.0f;
    float attackShapeFast = 1.0f;
    float attackShapeSlow = 1.0f;
    float curve = 1.0f;
    float attackCutoffNorm = 0.0f;
    float sustainFast = 0.0f;
    float sustainSlow = 0.0f;
    float attackPeak = 1.0f;
    float sustainPeak = 1.0f;
    float attackFast = 0.0f;
    float attackSlow = 0.0f;
    float outputGain = 1.0f;
    float outputGainSmoothed = 1.0f;
    bool limitOn = true;
    MultichannelSvf attackKey;
    MultichannelSvf sustainKey;
    StereoDynamicsMeters meters; // its reduction hold is the gain change, boosts included
    GainReductionHold limiting;
    float answer = 0.0f;
};

} // namespace Ysk::Z5M
