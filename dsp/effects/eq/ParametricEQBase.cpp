/*
 * Gives equalisers built on ParametricSections their parameter table, curve answers and prepare.
 * prepare encloses the pass over all stored values between beginPrepare and endPrepare, so they
 * take effect unsmoothed and the response is published once.
 */
#include "dsp/effects/eq/ParametricEQBase.h"

#include "dsp/effects/eq/CurveCount.h"


namespace Ysk::Z5M {

using ParametricEQBaseSections = ParametricSections;

ParametricEQBase::ParametricEQBase(vqDSP_Parent* parent, vqStreamInfo* info, bool surround) : Z5Effect(parent, info)
{
    ParametricEQBaseSections::addShapeVariants(descriptors, ParametricEQBaseSections::table(surround));
    declareParameters(ParametricEQBaseSections::table(surround), ParametricEQBaseSections::kNumParameters, ParametricEQBaseSections::kNumParameters);
    useInstanceDescriptors(descriptors);
}

bool ParametricEQBase::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    // The id is tested first, so other ids leave the point count alone.
    return id == kCurvePointsId && CurveCount::accept(data, size, curvePoints);
}

void* ParametricEQBase::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kCurvePointsId)
        return CurveCount::answer(&curvePoints, sizeof curvePoints, size);
    if (id == kCurveId)
        return answerCurve(curvePoints, size);
    return CurveCount::answer(nullptr, 0, size);
}

void* ParametricEQBase::answerCurve(std::int32_t points, std::int64_t* size)
{
    // computeCurve takes the last index, not a count: 512 points means indices 0 to 511.
    sections.computeCurve(curve, curveGrid, points - 1);
    return CurveCount::answer(curve, CurveCount::curveBytes(points), size);
}

bool ParametricEQBase::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Needs the current sample rate, so the base class prepares first.
    sections.beginPrepare(sampleRate);
    applyStoredValues(ParametricEQBaseSections::kNumParameters);
    sections.endPrepare();
    return true;
}

} // namespace Ysk::Z5M
