#pragma once
// Stereo phaser: chains of first-order all-pass stages whose break frequency an LFO sweeps
// exponentially, with feedback through a low cut, 2 to 8 poles, a right-channel offset and a
// free or song-locked synced rate. The owner's audio thread; the Rate descriptor may be read
// from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class Phaser : public Z5Effect {
public:
    enum Parameter { kSync = 0, kRate, kDepth, kFeedback, kLowCut, kCentre, kPoles, kLfoWave, kOffset, kMix };
    static constexpr int kNumParameters = 10;
    static constexpr int kMaxStates = 10;
    // The swept frequency stays below this part of the sample rate, where every stage is stable.
    static constexpr float kMaxSweepPart = 0.3f;

    Phaser(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool isParameterInfoDynamic(int index) override { return index == kRate; }

    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeExp* typeCentre();
    static const vqParameterTypeString* typePoles();

    int getControlPeriod() const { return controlPeriod; }
    int getPoleCount() const { return 2 * (poleChoice + 1); }
    float getFeedbackTarget() const { return feedback.target; }
    float getLfoPhase() const { return phase; }
    float getLfoIncrement() const { return increment; }

private:
    struct Channel {
        float coefficient = 0.0f;
        float coefficientStep = 0.0f;
        float feedbackSample = 0.0f;
        float states[kMaxStates] = {};
        float lowCut = 0.0f;
    };
    void controlStep(float blockIncrement);
    float coefficientFor(float p) const;
    double syncedPhase() const;
    float processChannel(Channel& c, float input, float mix) const;

    InstanceDescriptors descriptors;
    bool syncOn = false;
    float syncSpeed = 0.0f;     // twice the cycles per beat
    float syncPhaseTerm = 0.0f; // the Rate value × syncSpeed, while synced
    int controlPeriod = 16;
    float invControlPeriod = 1.0f / 16.0f;
    int countdown = 1;
    int poleChoice = 2;
    LinearGlide wet, dry, mix, feedback;
    float increment = 0.0f;
    float phase = 0.0f;
    float bottom = 0.0f;
    float span = 0.0f;
    float wave = 0.0f;
    LinearGlide offsetPhase;
    float lowCutCoefficient = 0.0f;
    float maxOmega = 0.0f;
    Channel left, right;
};

} // namespace Ysk::Z5M
