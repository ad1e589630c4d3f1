#pragma once
// Repositions a five-channel bed (L, R, Ls, Rs, C) on the speaker circle: divergences that keep
// each group focused or spread it, the front pair folded towards the centre, a centre level, a
// manual rotation and an automatic one driven by a free or song-locked LFO, and a send of the
// front pair to the LFE. Gains are recomputed every control block and ramp linearly between.
// The owner's audio thread; the Rate descriptor may be read from any thread.

#include "dsp/blocks/InstanceDescriptors.h"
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
    static constexpr float kLfeScale = 2.0f;  // LFE send = 2 v²

    SurroundPan(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kRate; }

private:
    friend class SurroundPanner<SurroundPan, kBed>;

    void computeGains();

    InstanceDescriptors descriptors;
    float mix = 0.0f;
    float frontDivergence = 0.0f;
    float rearDivergence = 0.0f;
    float frontRearDivergence = 0.0f;
    float centreLevel = 0.0f;
    float masterDivergence = 0.0f;
    bool swapRear = false;
    float rotate = 0.0f;
};

} // namespace Ysk::Z5M
