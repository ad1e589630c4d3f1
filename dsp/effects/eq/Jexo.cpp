#include "dsp/effects/eq/Jexo.h"

#include "dsp/base/parameters/NormalizedValue.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <cstring>

namespace Ysk::Z5M {

namespace {

using JexoSections = ParametricSections;

const vqParameterInfo* jexoTable()
{
    static const auto table = parameterTable<Jexo::kNumParameters>({
        param("JexoLow").named("Low").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("JexoHi").named("High").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace

Jexo::Jexo(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), inner(std::make_unique<ParametricEQ>(nullptr, info))
{
    declareParameters(jexoTable(), kNumParameters, kNumParameters);
    inner->setParameter(JexoSections::kLowFreq, kLowFreq);
    inner->setParameter(JexoSections::kHighFreq, kHighFreq);
    inner->setParameter(JexoSections::kLowMidIn, 0.0f);
    inner->setParameter(JexoSections::kHighMidIn, 0.0f);
}

Jexo::~Jexo() = default;

bool Jexo::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kLowFreqId && id != kHighFreqId)
        return false;
    if (data != nullptr && size == static_cast<std::int64_t>(sizeof(float))) {
        float v = 0.0f;
        std::memcpy(&v, data, sizeof v);
        // Normalised like every parameter value: held to 0..1, a NaN changes nothing.
        float normalized = 0.0f;
        if (toNormalizedValue(v, normalized))
            inner->setParameter(id == kLowFreqId ? JexoSections::kLowFreq : JexoSections::kHighFreq, normalized);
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
    vqDSP::setParameter(index, value);
    inner->setParameter(index == kLow ? JexoSections::kLowGain : JexoSections::kHighGain, value);
}

} // namespace Ysk::Z5M
