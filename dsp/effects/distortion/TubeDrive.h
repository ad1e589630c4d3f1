#pragma once
// Stereo valve-style drive: pre-emphasis shelf, input gain, fixed bias, a hard limit at ±2, an
// odd fifth-order shaper, DC removal, output gain and the matching de-emphasis. The owner's
// audio thread.

#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class TubeDrive : public Z5Effect {
public:
    enum Parameter { kDrive = 0, kHeadroom, kSaturation, kOutput };
    static constexpr int kNumParameters = 4;
    static constexpr float kBias = 0.22f;
    static constexpr float kLimit = 2.0f;
    static constexpr float kRestingDc = -0.21891f; // the shaper's output for the bias alone
    static constexpr float kDcHz = 250.0f;
    static constexpr float kShaperPeak = 1.273248f;

    TubeDrive(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // The limited shaper: u held to ±2 (also for NaN and infinities), then u + u³(0.002914 u² − 0.1025).
    static float shape(float u);

    float getInputGainTarget() const { return inputGainTarget; }
    float getOutputGainTarget() const { return outputGainTarget; }
    float getEmphasisTarget() const { return emphasisTarget; }
    float getDeEmphasisTarget() const { return deEmphasisTarget; }

private:
    float emphasisState[2] = {};
    float dcState[2] = {};
    float deEmphasisState[2] = {};
    float emphasisTarget = 0.0f, emphasis = 0.0f;
    float deEmphasisTarget = 0.0f, deEmphasis = 0.0f;
    float inputGainTarget = 0.0f, inputGain = 0.0f;
    float outputGainTarget = 0.0f, outputGain = 0.0f;
    float dcCoefficient = 0.0f;
    float headroomFactor = 0.0f;
    float outputScale = 0.0f;
};

} // namespace Ysk::Z5M
