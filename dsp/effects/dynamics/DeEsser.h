#pragma once
// Tames sibilance: a crossover splits each channel, and the high band is held at a threshold
// while the low band passes. Runs on its owner's audio thread; the reduction read (id 5) may
// come from another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class DeEsser : public Z5Effect {
public:
    enum Parameter { kMode = 0, kFreq, kThresh, kPressure };
    static constexpr int kNumParameters = 4;
    static constexpr std::uint32_t kReductionId = 5;
    static constexpr int kOutputNormal = 1;
    static constexpr int kOutputKeyListen = 2;
    static constexpr float kNothingNew = 2.0f; // the reduction hold when nothing was reduced since the last read

    DeEsser(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // Id 5: the lowest gain since the last read (1 = no reduction), as one float.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    static const vqParameterTypeExp* typeTune();
    static const vqParameterTypeFloat* typePressure();

    float getCrossoverNorm() const { return crossoverNorm; }
    float getThresholdFactor() const { return thresholdFactor; }
    float getPressureGain() const { return pressureGain; }
    float getAttackCoef() const { return attackCoef; }
    float getReleaseCoef() const { return releaseCoef; }
    float getGain() const { return gain; }

private:
    int outputMode = kOutputNormal;
    float crossoverNorm = 0.0f;
    float appliedCrossover = -1.0f;
    float gain = 1.0f;
    float thresholdFactor = 1.0f;
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float pressureGain = 1.0f;
    CrossoverFilter crossovers[2];
    std::atomic<float> reductionValue{ 1.0f };
    std::atomic<float> reductionHold{ kNothingNew };
    float answer = 1.0f;
};

} // namespace Ysk::Z5M
