#pragma once
// Reference-tone source of the patch host: adds a steady tone of a chosen note, tuned to a
// chosen concert A, onto what its outputs hold. The patch's audio thread.

#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class TuningReference : public Z5Effect {
public:
    enum Parameter { kReference = 0, kNote, kLevel, kOn };
    static constexpr int kNumParameters = 4;
    static constexpr std::uint32_t kFeedbackLimitId = fourCharCode("Z5zz");
    static constexpr float kLevelScale = 1.3f;
    static constexpr float kSinePeak = 0.385f;       // the cubic's peak, which the sine takes over
    static constexpr float kCubicBelow = 0.02f;      // phase increments below this stay cubic
    static constexpr float kSineAbove = 0.12f;       // and above this are a pure sine
    static constexpr float kCrossfadeScale = 10.0f;  // 1 / (kSineAbove − kCubicBelow)
    static constexpr float kSilentGain = 1e-8f;

    TuningReference(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    float getFrequency() const { return frequency; }
    float getCurrentGain() const { return currentGain; }
    float getTargetGain() const { return targetGain; }

    static const vqParameterTypeInt* typeReference();
    static const vqParameterTypeNote* typeNote();

private:
    float frequency = 440.0f;
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    float targetGain = 0.0f;
    float currentGain = 0.0f;
};

} // namespace Ysk::Z5M
