#pragma once
// Level and width of each channel group of a 5.1 stream (L, R, Ls, Rs, C, LFE), with switches
// that fold the rear pair, the centre and the LFE into the front pair, and an output trim.
// Channels the stream record lacks read as silence and are not written. The owner's audio thread.

#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class SurroundDownmix : public Z5Effect {
public:
    enum Parameter {
        kLevelL = 0, kLevelR, kWidthLR, kLevelLs, kLevelRs, kWidthLsRs,
        kDownmixLsRs, kLevelC, kDownmixC, kLevelLfe, kDownmixLfe, kOutput,
    };
    static constexpr int kNumParameters = 12;
    static constexpr float kOutputDecades = 4.605f; // e^((v − ½) × 4.605): −20..+20 dB

    SurroundDownmix(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeFloat* typeWidth();
    static const vqParameterTypeCutBoost* typeOutput();

    bool isChanging() const { return changed; }

private:
    // The smoothed values, in the order the ramps run.
    enum Smoothed { kGainL = 0, kGainR, kFrontWidth, kGainLs, kGainRs, kRearWidth, kGainC, kGainLfe, kNumSmoothed };

    static int smoothedOfLevel(int index);

    float target[kNumSmoothed] = {};
    float current[kNumSmoothed] = {};
    float outputGain = 1.0f;
    bool rearDownmix = false;
    bool centreDownmix = false;
    bool lfeDownmix = false;
    bool changed = false;
};

} // namespace Ysk::Z5M
