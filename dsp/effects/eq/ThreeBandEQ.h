#pragma once
// Three-band tone equaliser: a low shelf, one peaking band, a high shelf and an output gain,
// gliding like FourBandEQ, with a hidden mono mode, a drawn curve of settable size and band
// markers for displays. Owned by the effect adapter, the patch host or a synth; its audio
// thread calls process and setParameter, one other thread may draw the curve.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/SnapshotHandOver.h"
#include "dsp/effects/eq/ToneEqCore.h"

namespace Ysk::Z5M {

class ThreeBandEQ : public Z5Effect {
public:
    enum Parameter { kLowGain, kLowFreq, kMidGain, kMidFreq, kMidQ, kHighGain, kHighFreq, kOutput, kMonoMode, kNumParameters };
    static constexpr int kNumVisible = kMonoMode;
    static constexpr std::uint32_t kCurvePointsId = 9;
    static constexpr std::uint32_t kCurveId = 10;
    static constexpr std::uint32_t kMarkersId = 11;
    static constexpr std::int32_t kDefaultCurvePoints = ToneEq::kMaxCurvePoints;

    enum Value { kLowCoefficient, kLowTerm, kMidA, kMidM, kMidD, kHighCoefficient, kHighTerm, kOutputGain, kNumValues };

    ThreeBandEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // Id 10 draws the curve from the settings setParameter last handed over.
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    // Mono mode reads out[0] and writes out[0] and out[1]; the inputs are not read.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    float getTarget(Value v) const { return glides[v].target; }
    float getCurrent(Value v) const { return glides[v].current; }
    bool isGliding() const { return gliding; }
    bool isMono() const { return mono; }

private:
    // Audio thread: hands the bands' current drawing to the curve reader.
    void publishDrawing();
    template <bool Mono>
    void run(const float* const* inputs, float* const* outputs, std::int64_t numFrames);

    LinearGlide glides[kNumValues];
    struct Channel {
        ToneEq::PeakState mid;
        ToneEq::ShelfState shelves;
    };
    Channel channels[2];
    bool mono = false;
    bool gliding = false;
    std::int32_t curvePoints = kDefaultCurvePoints;
    SnapshotHandOver<ToneEq::Drawing> drawings;
    float curve[ToneEq::kMaxCurvePoints] = {}; // the curve reader's own
    std::int32_t markers[6] = {};
};

} // namespace Ysk::Z5M
