#pragma once
// Stereo phaser with four models of vintage units (sweep range, LFO curve, stage layout and
// feedback law per model); the right channel follows at a phase offset or at its own rate.
// Coefficients every 64 frames, interpolated per frame. The owner's audio thread; the Offset
// descriptor may be read from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>

namespace Ysk::Z5M {

class VintagePhaser : public Z5Effect {
public:
    enum Parameter { kRate = 0, kDepth, kFeedback, kOffset, kOffsetType, kModel, kMix };
    static constexpr int kNumParameters = 7;
    enum Model { kVibe = 0, kStone, kNinety, kTron };
    static constexpr int kControlPeriod = 64;
    static constexpr int kTronStages = 6;
    // The swept frequency stays below this part of the sample rate, where every stage is stable.
    static constexpr float kMaxSweepPart = 0.3f;

    VintagePhaser(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool isParameterInfoDynamic(int index) override { return index == kOffset; }

    static const vqParameterTypeExp* typeRate();
    static const vqParameterTypeExp* typeRatePercent();
    static const vqParameterTypeString* typeOffsetTypes();
    static const vqParameterTypeString* typeModels();

    int getModel() const { return model; }
    int getControlPeriod() const { return kControlPeriod; }
    // The swept range in Hz: the lowest and the highest break frequency.
    float getLowestHz() const;
    float getHighestHz() const;
    // The feedback the model uses at the current Feedback setting.
    float getModelFeedback() const;

private:
    struct Channel {
        float c1 = 0.0f, c1Step = 0.0f;
        float c2 = 0.0f, c2Step = 0.0f;
        float feedbackState = 0.0f;
        float stages[kTronStages] = {};
        float lowCut = 0.0f;
    };
    void controlStep();
    void setCoefficients(Channel& c, float p) const;
    float lfoValue(float p) const;
    float processChannel(Channel& c, float input, float fb, float wet, float dry) const;

    InstanceDescriptors descriptors;
    int model = kNinety;
    bool rateMode = false;
    int countdown = 1;
    float increment = 0.0f;
    float phase = 0.0f;
    float rightPhase = 0.0f;
    float rightIncrement = 0.0f;
    float offsetTarget = 0.0f;
    float offsetCurrent = 0.0f;
    float lo = 0.0f, hi = 0.0f;
    float top = 0.0f, span = 0.0f, range = 0.0f;
    float feedbackA = 0.0f, feedbackB = 0.0f;
    float currentA = 0.0f, currentB = 0.0f;
    float mixValue = 0.5f;
    float wet = 0.0f, dry = 1.0f;
    float lowCutCoefficient = 0.0f;
    float maxOmega = 0.0f;
    Channel left, right;
};

} // namespace Ysk::Z5M
