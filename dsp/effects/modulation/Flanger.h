#pragma once
// Stereo flanger: a short modulated delay per channel with a saturating feedback loop and a low
// cut inside it, a triangle-to-sine LFO with a right-channel offset, a free or song-locked
// synced rate and a Trigger that restarts the sweep. The owner's audio thread; the Rate
// descriptor may be read from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class Flanger : public Z5Effect {
public:
    enum Parameter {
        kTrigger = 0, kSync, kRate, kDepth, kPreDelay, kFeedback, kInvert, kLowCut, kLfoWave, kLfoPhase, kMix
    };
    static constexpr int kNumParameters = 11;
    static constexpr std::uint32_t kFeedbackLimitId = fourCharCode("Z5zz");
    static constexpr float kFeedbackLimit = 3.0f;
    static constexpr float kLineSeconds = 0.04f;
    static constexpr int kGuard = 4;

    Flanger(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'Z5zz' holds the feedback within ±kFeedbackLimit.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool isParameterInfoDynamic(int index) override { return index == kRate; }

    // The synced list of the Rate parameter.
    static const vqParameterTypeString* typeDivisions();

    const DelayBuffer& getLine() const { return line; }
    float getDepthTarget() const { return depth.target; }
    float getPreDelayTarget() const { return preDelay.target; }
    float getFeedbackTarget() const { return feedback.target; }
    float getWetTarget() const { return wet.target; }
    float getDryTarget() const { return dry.target; }
    float getLowCutCoefficient() const { return lowCutCoefficient; }
    float getLfoPhase() const { return phase; }
    float getLfoIncrement() const { return increment; }
    float getTriggerEnvelope() const { return triggerEnvelope; }
    bool isTriggerLatched() const { return triggerLatch; }

private:
    void updateGains();
    void updateIncrement();
    double syncedPhase() const;
    float lfoShape(float p) const;
    float readTaps(std::int32_t base, float delay) const;

    InstanceDescriptors descriptors;
    DelayBuffer line;
    std::int32_t writePos = 2;
    bool syncOn = false;
    float syncSpeed = 0.0f; // twice the cycles per beat
    float increment = 0.0f;
    float phase = 0.0f;
    LinearGlide wet, dry, preDelay, depth, feedback, offsetPhase, wave;
    float wetStateLeft = 0.0f;
    float wetStateRight = 0.0f;
    float lowCutLeft = 0.0f;
    float lowCutRight = 0.0f;
    float lowCutCoefficient = 0.0f;
    bool triggerPressed = false;
    bool triggerLatch = false;
    float triggerEnvelope = 0.0f;
    bool changed = false;
};

} // namespace Ysk::Z5M
