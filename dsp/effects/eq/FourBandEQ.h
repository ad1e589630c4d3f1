#pragma once
// Light stereo tone equaliser: two peaking bands, low and high shelves, a first-order high cut
// and low cut that are always in circuit, and an output gain, every coefficient gliding per
// sample; draws an approximate response curve. An inner module of the reverb and synth chains
// that own it; their audio thread calls process and setParameter, one other thread may draw the curve.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/SnapshotHandOver.h"
#include "dsp/effects/eq/ToneEqCore.h"

namespace Ysk::Z5M {

class FourBandEQ : public Z5Effect {
public:
    enum Parameter {
        kLowGain, kLowFreq, kMidGain, kMidFreq, kMidQ, kHiMidGain, kHiMidFreq, kHiMidQ,
        kHighGain, kHighFreq, kLowCut, kHighCut, kOutput, kNumParameters
    };
    static constexpr std::uint32_t kCurvePointsId = 14;
    static constexpr std::uint32_t kCurveId = 15;
    static constexpr std::uint32_t kCurveCodeId = fourCharCode("eqcv");
    static constexpr std::int32_t kCurvePoints = ToneEq::kMaxCurvePoints;

    // The gliding values, in the order of their targets.
    enum Value {
        kLowCoefficient, kLowTerm, kMidA, kMidM, kMidD, kHiMidA, kHiMidM, kHiMidD,
        kHighCoefficient, kHighTerm, kOutputGain, kLowCutCoefficient, kHighCutCoefficient, kNumValues
    };

    FourBandEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    // Ids 15 and 'eqcv' draw the curve from the settings setParameter last handed over.
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    float getTarget(Value v) const { return glides[v].target; }
    float getCurrent(Value v) const { return glides[v].current; }
    bool isGliding() const { return gliding; }

private:
    // What the curve shows: the bands' drawing and the two cuts' one-pole coefficients.
    struct CurveSettings {
        ToneEq::Drawing drawing;
        float lowCutCoefficient = 0.0f;
        float highCutCoefficient = 1.0f;
    };
    // Audio thread: hands the current settings to the curve reader.
    void publishCurveSettings();
    // Curve reader: draws the newest settings handed over.
    void drawCurve();

    LinearGlide glides[kNumValues];
    struct Channel {
        ToneEq::PeakState mid, hiMid;
        ToneEq::ShelfState shelves;
        float highCut = 0.0f;
        float lowCut = 0.0f;
    };
    Channel channels[2];
    bool gliding = false;
    std::int32_t curvePoints = kCurvePoints;
    SnapshotHandOver<CurveSettings> curveSettings;
    float curve[ToneEq::kMaxCurvePoints] = {}; // the curve reader's own
};

} // namespace Ysk::Z5M
