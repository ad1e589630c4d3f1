#include "dsp/effects/eq/SurroundParametricEQ.h"

#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Ysk::Z5M {

using P = ParametricSections;

SurroundParametricEQ::SurroundParametricEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    P::addShapeVariants(descriptors, P::table(true));
    declareParameters(P::table(true), P::kNumParameters, P::kNumParameters);
}

bool SurroundParametricEQ::setData(std::uint32_t id, const void* data, std::int64_t)
{
    if (id != kCurvePointsId || data == nullptr)
        return false;
    std::int32_t n = 0;
    std::memcpy(&n, data, sizeof n);
    if (n < 1 || n > ParametricSections::kMaxCurvePoints)
        return false;
    curvePoints = n;
    return true;
}

void* SurroundParametricEQ::getData(std::uint32_t id, std::int64_t* size)
{
    std::int64_t answered = 0;
    void* result = nullptr;
    if (id == kCurvePointsId) {
        result = &curvePoints;
        answered = sizeof curvePoints;
    } else if (id == kCurveId) {
        sections.computeCurve(curve, curveGrid, curvePoints - 1);
        result = curve;
        answered = 4 * (static_cast<std::int64_t>(curvePoints) - 1);
    }
    if (size != nullptr)
        *size = answered;
    return result;
}

bool SurroundParametricEQ::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    sections.beginPrepare(sampleRate);
    for (int i = 0; i < P::kNumParameters; ++i)
        setParameter(i, getParameter(i));
    sections.endPrepare();
    std::fill(std::begin(curve), std::end(curve), 0.0f);
    return true;
}

void SurroundParametricEQ::setParameter(int index, float value)
{
    if (index < 0 || index >= P::kNumParameters)
        return;
    values[index] = value;
    P::selectShape(descriptors, index, values.get());
    sections.apply(index, values.get(), descriptors, EqValueTypes::frequency40To8000());
    vqDSP::setParameter(index, value);
}

const vqParameterInfo* SurroundParametricEQ::getParameterInfo(int index)
{
    if (const vqParameterInfo* own = descriptors.find(index))
        return own;
    return vqDSP::getParameterInfo(index);
}

void SurroundParametricEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                   std::int64_t offset)
{
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    if (silenceTailSkips(flags, numFrames, sections.hasPendingWork()))
        return;
    if (inputSilent)
        *flags |= ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
    const int n = static_cast<int>(std::max<std::int64_t>(numFrames, 0));
    const float* inputs[kChannels];
    float* outputs[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        inputs[c] = in[c] + offset;
        outputs[c] = out[c] + offset;
    }
    sections.gain.processFiveChannels(inputs, outputs, n);
    for (EQBand& band : sections.bands)
        band.processFiveChannels(outputs, n);
}

} // namespace Ysk::Z5M
