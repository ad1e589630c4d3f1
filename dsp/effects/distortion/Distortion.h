#pragma once
// Drive stage: pre-shaping filter, drive with a DC bias, slew-dependent level limiter, hard clip
// with anti-derivative anti-aliasing, optional "Soft" or "Wrap" polynomial, DC removal, one-pole
// high cut and dry/wet mix, on the summed input or in true stereo. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/SignedAmount.h"

#include <cstdint>

namespace Ysk::Z5M {

class Distortion : public Z5Effect {
public:
    enum Parameter { kMode = 0, kPreShape, kDrive, kHeadroom, kBias, kHighCut, kOutput, kStereo, kMix };
    static constexpr int kNumParameters = 9;
    static constexpr float kThreshold = 0.25f;
    static constexpr float kModeScale = 220.0f;

    Distortion(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // The polynomial of "Soft" and "Wrap" with mode amount k: (y + k y³(0.5 y² − 0.1)) (1 + 0.006 k).
    static float shape(float y, float k);
    static const vqParameterTypeString* typeModes();

    float getDriveTarget() const { return driveTarget; }
    float getOutputTarget() const { return outputTarget; }
    float getHighCutTarget() const { return highCutTarget; }
    // Times the polynomial ran since prepare.
    std::uint64_t getShapeCount() const { return shapeCount; }

private:
    struct Channel {
        SignedAmount clip;
        float preA = 0.0f, preB = 0.0f;
        float slew = 0.0f, previous = 0.0f;
        float dc = 0.0f, lowpass = 0.0f;
        float bias = 0.0f, drive = 0.0f;
    };
    float runChannel(Channel& ch, float x, bool shaping);

    bool dirty = false;
    bool presetPending = false;
    bool stereo = false;
    float mixTarget = 0.0f, mix = 0.0f;
    float preShapeTarget = 0.0f, preShape = 0.0f;
    float biasTarget = 0.0f;
    float driveTarget = 0.0f;
    float modeTarget = 0.0f, mode = 0.0f;
    float outputTarget = 0.0f, output = 0.0f;
    float highCutTarget = 0.0f, highCut = 0.0f;
    float preCoefficient = 0.0f;
    float slewCoefficient = 0.0f;
    float slewScale = 0.0f;
    float dcCoefficient = 0.0f;
    Channel channels[2];
    std::uint64_t shapeCount = 0;
};

} // namespace Ysk::Z5M
