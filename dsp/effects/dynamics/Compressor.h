#pragma once
// Feed-forward stereo compressor with Peak, RMS and Opto detection, a knee that morphs between
// five curve shapes, a side-chain tilt and a gain-reduction meter. A module of its own, and a
// member of other modules that drive it per sample; every call runs on the owner's audio
// thread except the meter read, which may come from another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <cstdint>

namespace Ysk::Z5M {

class Compressor : public Z5Effect {
public:
    enum Parameter {
        kMode = 0,
        kKnee = 1,
        kThreshold = 2,
        kRatio = 3,
        kAttack = 4,
        kRelease = 5,
        kLowSens = 6,
        kHighSens = 7,
        kOutput = 8,
        kPunch = 9,
        kAdapt = 10,
        kAdaptRate = 11,
    };
    static constexpr int kNumVisible = 9;
    static constexpr int kNumParameters = 12;
    enum Mode { kPeak = 0, kRms = 1, kOpto = 2 };

    static constexpr int kKneeRows = 5;
    static constexpr int kKneePoints = 17;
    static constexpr int kGainTableSize = 32;
    static constexpr std::uint32_t kKneeCurveId = 13;
    static constexpr std::uint32_t kKneeCurveTag = fourCharCode("KNEE");
    // Output levels in dB for the input points -18, -15 .. +30 dB around the threshold; row 2
    // is the hard knee.
    static const float kKneeTable[kKneeRows][kKneePoints];

    // Shows 1 / (1 - 0.99 v) as "n:1"; reads a ratio r back as (1 - 1/r) x 1.010101.
    class vqParameterTypeCompressorRatio : public vqParameterTypeFloat {
    public:
        static constexpr float kWholeAbove = 0.906f; // from here the ratio shows without decimals
        vqParameterTypeCompressorRatio();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
        // The normalised value of a ratio r: 0 below 1, 1 above 100.
        static float fromRatio(float r);
    };

    static const vqParameterTypeCompressorRatio* typeRatio();
    // -12..12 dB side-chain sensitivities and the -20..20 dB output, shared with other modules.
    static const vqParameterTypeCutBoost* typeSensitivity();
    static const vqParameterTypeCutBoost* typeOutputGain();
    // Attack 10 us..100 ms and release 10 ms..10 s, shared with the Expander.
    static const vqParameterTypeExp* typeAttack();
    static const vqParameterTypeExp* typeRelease();

    Compressor(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'KNEE' or 13: the 17-point curve in dB (68 bytes); 'rmet': the gain-reduction meter.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // Owner calls; none runs the side-chain tilt or touches the flags. prepare must have run.
    // In place; detector on the pair; output gain unsmoothed.
    void processStereoSample(float* left, float* right);
    // In place; detector on the key pair; output gain smoothed as in process.
    void processStereoSampleKeyed(float* left, float* right, float keyLeft, float keyRight);
    // Mono; answers the compressed sample; output gain unsmoothed.
    float processSample(float sample);
    // Fixes the output gain for good; Output changes are ignored afterwards.
    void setFixedOutputGain(float gain);

    // For tests and owners that show the state.
    float getGain() const { return gain; }
    float getOutputGain() const { return outputGain; }
    const float* getGainTable() const { return gainTable; }
    const float* getKneeCurve() const { return kneeCurve; }
    float getThresholdFactor() const { return thresholdFactor; }

private:
    void rebuildCurve();
    void updateThreshold();
    // The gain computer for one detector power; answers the new gain.
    float computeGain(float power);
    float targetGain(float x) const;

    bool opto = false;
    bool sideChainActive = false;
    float gainTable[kGainTableSize] = {};
    float kneeCurve[kKneePoints] = {};
    float lowStateLeft = 0.0f;
    float lowStateRight = 0.0f;
    float lowCoef = 0.0f;
    float lowAmount = 0.0f;
    float highStateLeft = 0.0f;
    float highStateRight = 0.0f;
    float highCoef = 0.0f;
    float highAmount = 0.0f;
    float thresholdFactor = 0.0f;
    float powerAverage = 0.0f;
    float detectorCoef = 1.0f;
    float envelope = 0.0f;
    float punchCoef = 0.0f;
    float attackCoef = 1.0f;
    float releaseCoef = 0.0f;
    float adaptAmount = 0.0f;
    float adaptRateCoef = 0.0f;
    float adaptiveLevel = 0.0f;
    float gain = 1.0f;
    float outputGain = 1.0f;
    float outputGainSmoothed = 1.0f;
    bool outputLocked = false;
    GainReductionHold meterHold;
    float meterValue = 0.0f;
};

} // namespace Ysk::Z5M
