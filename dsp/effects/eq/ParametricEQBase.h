#pragma once
// What the stereo and the five-channel parametric equalisers share as modules: the parameter
// table with per-instance gain and Q descriptors, the sections, the prepare that applies every
// parameter at once, and the curve answers. Derived modules run on their owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/eq/ParametricSections.h"

namespace Ysk::Z5M {

class ParametricEQBase : public Z5Effect {
public:
    static constexpr std::uint32_t kCurvePointsId = 26;
    static constexpr std::uint32_t kCurveId = 27;
    static constexpr int kDefaultCurvePoints = ParametricSections::kMaxCurvePoints;

    // Id 26: the curve point count, 1..512; anything else is refused.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // Id 26: the count; id 27: the response curve (4 × (count − 1) bytes); others: none. The
    // curve is drawn from the settings setParameter last handed over, so one thread other than
    // the audio thread may ask for it while parameters change.
    void* getData(std::uint32_t id, std::int64_t* size) override;
    // Every parameter applied at once, without glides.
    bool prepare(vqStreamInfo* info) override;

    const ParametricSections& getSections() const { return sections; }
    // Frequencies of the last computed curve, as fractions of Nyquist.
    const float* getCurveGrid() const { return curveGrid; }

protected:
    ParametricEQBase(vqDSP_Parent* parent, vqStreamInfo* info, bool surround);

    // Curve reader: draws `points` values into the curve and answers it as getData does.
    void* answerCurve(std::int32_t points, std::int64_t* size);

    InstanceDescriptors descriptors;
    ParametricSections sections;
    std::int32_t curvePoints = kDefaultCurvePoints;
    float curve[ParametricSections::kMaxCurvePoints] = {};
    float curveGrid[ParametricSections::kMaxCurvePoints] = {};
};

} // namespace Ysk::Z5M
