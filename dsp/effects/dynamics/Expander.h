#pragma once
// Stereo downward expander: below the threshold the gain falls as a power of the level ratio,
// down to a range floor. Runs on its owner's audio thread; its meters may be read from another.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class Expander : public Z5Effect {
public:
    enum Parameter { kThreshold = 0, kRatio = 1, kRange = 2, kAttack = 3, kRelease = 4, kOutput = 5 };
    static constexpr int kNumParameters = 6;

    // Shows 1 / (1 - 0.99 v) as "1:n"; reads "1:r" or "r" back as (1 - 1/r) x 1.010101.
    class vqParameterTypeExpanderRatio : public vqParameterTypeFloat {
    public:
        static constexpr float kWholeAbove = 0.906f;
        vqParameterTypeExpanderRatio();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
    };
    static const vqParameterTypeExpanderRatio* typeRatio();

    Expander(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'rmet', 'imtl', 'imtr', 'omtl', 'omtr': one float each.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    float getExpansionExponent() const { return exponent.target; }
    float getRangeFloor() const { return rangeFloor.target; }
    float getOutputGain() const { return outputGain; }

private:
    void snapGlides();

    LinearGlide threshold;
    LinearGlide exponent;
    LinearGlide rangeFloor{1.0f, 1.0f};
    float attackCoef = 1.0f;
    float releaseCoef = 0.0f;
    float envelope = 0.0f;
    float outputGain = 1.0f;
    float outputGainSmoothed = 1.0f;
    StereoDynamicsMeters meters;
};

} // namespace Ysk::Z5M
