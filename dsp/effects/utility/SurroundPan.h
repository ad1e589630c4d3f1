#pragma once
// Repositions a five-channel bed (L, R, Ls, Rs, C) on the speaker circle: divergences that keep
// each group focused or spread it, the front pair folded towards the centre, a centre level, a
// manual rotation and an automatic one driven by a free or song-locked LFO, and a send of the
// front pair to the LFE. Gains are recomputed every control block and ramp linearly between.
// The owner's audio thread; the Rate descriptor may be read from any thread.

#include "dsp/effects/utility/SurroundPanControl.h"
#include "dsp/effects/utility/SurroundPanner.h"

#include <cstdint>

namespace Ysk::Z5M {

class SurroundPan : public SurroundPanner<SurroundPan, SurroundPanControl::kSpeakers> {
public:
    enum Parameter {
        kLrcMix = 0, kFrontDivergence, kRearDivergence, kFrontRearDivergence, kCentre, kMasterDivergence,
        kRearOrder, kLfeLevel, kRotate, kAuto, kSync, kRate,
    };
    static constexpr int kNumParameters = 12;
    static constexpr int kBed = SurroundPanControl::kSpeakers; // L, R, Ls, Rs, C
    static constexpr float kCentreFold = 0.333332f;
    static constexpr float kSpillShare = 0.5008f;
    static constexpr float kEvenShare = 0.2f; // every path at Master Divergence 0

    SurroundPan(vqDSP_Parent* parent, vqStreamInfo* info);

private:
    friend class SurroundPanner<SurroundPan, kBed>;

    void computeGains();
    void setOwnParameter(int index, float value);
    void clearOwnSettings();

    float mix = 0.0f;
    float frontDivergence = 0.0f;
    float rearDivergence = 0.0f;
    float frontRearDivergence = 0.0f;
    float masterDivergence = 0.0f;
};

} // namespace Ysk::Z5M
