#pragma once
// Places a stereo pair anywhere in a 5.1 field (width, left-right and front-rear position,
// centre level, divergence, manual and automatic rotation) and passes the other channels
// through; the front pair is also sent to the LFE. Gains are recomputed every control block
// and ramp linearly between. The owner's audio thread; the Rate descriptor from any thread.

#include "dsp/effects/utility/SurroundPanControl.h"
#include "dsp/effects/utility/SurroundPanner.h"

#include <cstdint>

namespace Ysk::Z5M {

class StereoSurroundPan : public SurroundPanner<StereoSurroundPan, SurroundChannels::kStereo> {
public:
    enum Parameter {
        kInputWidth = 0, kLeftRight, kFrontRear, kCentre, kDivergence, kRearOrder, kLfeLevel, kRotate, kAuto,
        kSync, kRate,
    };
    static constexpr int kNumParameters = 11;
    static constexpr int kPair = SurroundChannels::kStereo;
    static constexpr int kOutputs = SurroundPanControl::kSpeakers; // L, R, Ls, Rs, C
    static constexpr float kSpillShare = 0.5008f;
    static constexpr float kCurveRate = 6.2166061f; // E(1) ≈ 1
    static constexpr float kCurveDepth = 0.002f;
    static constexpr float kNearTurn = 0.004f;      // circle turn per % of position, front pans
    static constexpr float kFarTurn = 0.002f;       // rear pans

    StereoSurroundPan(vqDSP_Parent* parent, vqStreamInfo* info);

    // ((e^(6.2166061 x) − 1) × 0.002 + 1) × 0.5: 0.5 at 0, about 1 at 1.
    static float spreadCurve(float x);

private:
    friend class SurroundPanner<StereoSurroundPan, kPair>;

    void computeGains();
    void setOwnParameter(int index, float value);
    void clearOwnSettings();

    float width = 0.0f;
    float leftRight = 0.0f;
    float frontRear = 0.0f;
    float divergence = 0.0f;
};

} // namespace Ysk::Z5M
