#pragma once
// Flanger after a short analogue delay: a triangle-swept delay smoothed by a slow one-pole, mono
// feedback through a band-pass clipped at the Headroom level, a DC block, and an input gain that
// drops as feedback rises. The owner's audio thread only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class VintageFlanger : public Z5Effect {
public:
    enum Parameter { kRate = 0, kDepth, kFeedback, kHeadroom, kMix };
    static constexpr int kNumParameters = 5;
    static constexpr std::uint32_t kFeedbackLimitId = fourCharCode("Z5zz");
    static constexpr float kFeedbackLimit = 0.85f;
    static constexpr float kLineSeconds = 0.015f;
    static constexpr int kGuard = 2;
    // The band-pass coefficient is 16000 / rate, held at its 44.1 kHz value below that rate:
    // larger coefficients raise the band-pass's peak until the feedback loop runs away.
    static constexpr float kMaxBandPassCoefficient = 16000.0f / 44100.0f;

    // extendedFeedback lets Feedback reach 1.135 (the adapter and the part factory pass true).
    VintageFlanger(vqDSP_Parent* parent, vqStreamInfo* info, bool extendedFeedback);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'Z5zz' lowers the feedback to kFeedbackLimit.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;

    static const vqParameterTypeExp* typeRate();
    static const vqParameterTypeFloat* typeHeadroom();

    const DelayBuffer& getLine() const { return line; }
    float getFeedbackAmount() const { return feedbackAmount; }
    float getInputGainTarget() const { return inputGain.target; }
    float getHeadroomLevel() const { return headroomLevel; }
    float getBandPassCoefficient() const { return bandPassCoefficient; }
    float getSlowCoefficient() const { return slowCoefficient; }

private:
    float delayTarget() const;

    bool extended;
    DelayBuffer line;
    std::int32_t writePos = 1;
    float phase = 0.0f;
    float increment = 0.0f;
    float baseDelay = 0.0f;
    float sweep = 0.0f;
    float smoothedDelay = 0.0f;
    float feedbackAmount = 0.0f;
    LinearGlide inputGain, mix;
    float headroomLevel = 0.0f;
    float band = 0.0f;
    float low = 0.0f;
    float bandPassCoefficient = 0.0f;
    float dcState = 0.0f;
    float slowCoefficient = 0.0f;
};

} // namespace Ysk::Z5M
