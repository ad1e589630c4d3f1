#pragma once
// Worn-tape pitch vibrato: one modulated delay line per channel driven by a fast (flutter) and a
// slow (wow) wave-table LFO with drift, wandering depth, stereo offset and a cross-modulation
// path. The owner's audio thread; delays and reverbs embedding it call the per-sample forms.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/dynamics/Compressor.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class DoubleVibrato : public Z5Effect {
public:
    enum Parameter {
        kDepth = 0,
        kVary,
        kFastRate,
        kDrift,
        kStereo,
        kSlowRate,
        kCrossMod,
        kCrossModType,
        kMix,
        kBalance,
        kDepthOffset
    };
    static constexpr int kNumVisible = 10;
    static constexpr int kNumParameters = 11;
    static constexpr std::uint32_t kExternalRateId = 0x65786672; // 'exfr'
    static constexpr float kMaxSpanSeconds = 0.02f;
    static constexpr float kSpanUse = 0.999f;
    static constexpr float kFullSwingBelowHz = 6.0f; // the excursion shrinks by 6 / rate above
    static constexpr float kBypassBelowDepth = 0.05f;

    // A value moving to its target over a period along an S-shaped path: each sample adds the
    // increment weighted by a triangle over the period (weights averaging 1).
    struct TriangleRamp {
        float increment = 0.0f;
        std::int32_t countdown = 1;
        std::int32_t period = 1;

        // Counts down; true when the period ran out (the owner then calls restart).
        bool expired() { return --countdown <= 0; }
        // A new period towards target from current.
        void restart(std::int32_t newPeriod, float current, float target);
        float weightedIncrement() const;
    };

    DoubleVibrato(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // One stereo sample in place, without drift, vary, cross-modulation or mix.
    void processStereoSample(float& left, float& right);
    // The same with the fast LFO alone.
    void processStereoSampleFastOnly(float& left, float& right);

    static const vqParameterTypeFloat* typeFastRate();
    static const vqParameterTypeFloat* typeSlowRate();
    static const vqParameterTypeString* typeCrossModKinds();
    static const vqParameterTypeStyleMix* typeBalance();
    // The LFO's delay weight at a phase: max(0, T + 1), 0..2.
    static float lfoAt(const float* table, float phase);

    bool isExternalRate() const { return externalRate; }
    float getFastRateTarget() const { return fastTarget; }
    float getBypassTarget() const { return bypassTarget; }
    float getBypass() const { return bypass; }
    float getDepth() const { return depth; }
    float getMaxExcursion() const { return maxExcursion; }
    float getDelay(int channel) const { return delay[channel]; }
    float getFastPhase() const { return fastPhase; }
    float getSlowPhase() const { return slowPhase; }
    float getRateCoefficient() const { return rateSmoothing; }
    std::size_t getLineLength() const { return lines[0].size(); }

private:
    float readLine(int channel, float delaySamples) const;
    void writeInputs(float left, float right);
    void advanceWrite();
    void updateScales();
    void snapToTargets();
    void perSampleCommon(float& left, float& right, bool slowToo);

    Compressor compressor;
    const float* table = nullptr;
    std::vector<float> lines[2];
    std::int32_t writeIndex = 0;
    float lowPass[2] = {};
    float lowPassCoefficient = 0.0f;
    float fastTarget = 5.0f;
    float fastSmoothed = 5.0f;
    float fastDrifted = 5.0f;
    float slowTarget = 0.5f;
    float slowSmoothed = 0.5f;
    float slowDrifted = 0.5f;
    float stereoTarget = 0.0f;
    float stereoFast = 0.0f;
    float stereoSlow = 0.0f;
    float fastDrift = 0.0f;
    float slowDrift = 0.0f;
    float balanceTarget = 0.5f;
    float balance = 0.5f;
    float depthTarget = 0.0f;
    float depthOffset = 1.0f;
    float depth = 0.0f;
    float varyGain = 1.0f;
    float varyAmount = 0.0f;
    float bypassTarget = 0.0f;
    float bypass = 0.0f;
    float rateSmoothing = 0.0f;
    float fastScale = 0.0f;
    float slowScale = 0.0f;
    float fastPhase = 0.0f;
    float slowPhase = 0.0f;
    float gainATarget = 1.0f;
    float gainA = 1.0f;
    float gainBTarget = 0.0f;
    float gainB = 0.0f;
    bool difference = false;
    float mixTarget = 1.0f;
    float mix = 1.0f;
    float delay[2] = { 1.0f, 1.0f };
    float maxExcursion = 0.0f;
    std::int32_t fastCountdown = 1;
    std::int32_t slowCountdown = 1;
    TriangleRamp varyRamp;
    TriangleRamp depthRamp;
    bool externalRate = false;
};

} // namespace Ysk::Z5M
