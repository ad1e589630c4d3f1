/*
 * Maps two knobs onto the low and high gains of an inner ParametricEQ, which does all the audio
 * work. The constructor sets both band frequencies and switches the two mid bands off; from then
 * on setParameter passes knob values on and setData can move either frequency.
 */
#include "dsp/effects/eq/Jexo.h"

#include "dsp/base/parameters/NormalizedValue.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <cstring>

namespace Ysk::Z5M {

namespace JexoHelpers {

using Sections = ParametricSections;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Jexo::kNumParameters>({
        param("JexoLow").named("Low").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("JexoHi").named("High").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace JexoHelpers

Jexo::Jexo(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), inner(std::make_unique<ParametricEQ>(nullptr, info))
{
    using namespace JexoHelpers;
    declareParameters(parameterInfoTable(), kNumParameters, kNumParameters);
    inner->setParameter(Sections::kLowFreq, kLowFreq);
    inner->setParameter(Sections::kHighFreq, kHighFreq);
    inner->setParameter(Sections::kLowMidIn, 0.0f);
    inner->setParameter(Sections::kHighMidIn, 0.0f);
}

Jexo::~Jexo() = default;

bool Jexo::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    using namespace JexoHelpers;
    // Other ids are refused. A known id answers true even when the payload is null, of the wrong
    // size or NaN; the frequency then stays as it was.
    if (id != kLowFreqId && id != kHighFreqId)
        return false;
    if (data != nullptr && size == static_cast<std::int64_t>(sizeof(float))) {
        float v = 0.0f;
        // Copied as bytes, since a void pointer promises no float alignment.
        std::memcpy(&v, data, sizeof v);
        // Normalised like every parameter value: held to 0..1, a NaN changes nothing.
        float normalized = 0.0f;
        if (toNormalizedValue(v, normalized))
            inner->setParameter(id == kLowFreqId ? Sections::kLowFreq : Sections::kHighFreq, normalized);
    }
    return true;
}

bool Jexo::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    inner->prepare(info);
    return true;
}

void Jexo::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    inner->process(in, out, numFrames, flags, offset);
}

void Jexo::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    // Both modules store the same normalised value: 0.5 is the default of the knob and of the
    // inner gain row.
    vqDSP::setParameter(index, value);
    inner->setParameter(index == kLow ? JexoHelpers::Sections::kLowGain : JexoHelpers::Sections::kHighGain, value);
}

} // namespace Ysk::Z5M
