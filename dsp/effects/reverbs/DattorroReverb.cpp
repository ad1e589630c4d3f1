#include "dsp/effects/reverbs/DattorroReverb.h"

#include "dsp/effects/reverbs/PlateParameters.h"

namespace Ysk::Z5M {

namespace {

const vqParameterInfo* dattorroReverbParameterTable()
{
    static const vqParameterInfo table[DattorroReverb::kNumParameters] = {
        PLATE_SHARED_PARAMETERS,
        { "OctaveMix", "Octaves", Z5Effect::typePercent(), nullptr, 7, 0, 0.25f, 0 },
        { "OctaveMode", "Octaves Mode", DattorroReverb::typeOctaveModes(), nullptr, 8, 0, 0.0f, 0 },
        { "OctaveFeedback", "Octaves Feedback", Z5Effect::typeBiPercent(), nullptr, 9, 0, 0.5f, 0 },
        PLATE_MODULATION_PARAMETERS(10),
    };
    return table;
}

} // namespace

const vqParameterTypeString* DattorroReverb::typeOctaveModes()
{
    static const vqParameterTypeString type("Once|Infinite", -1);
    return &type;
}

DattorroReverb::DattorroReverb(vqDSP_Parent* parent, vqStreamInfo* info)
    : PlateReverbCore(parent, info,
                      Layout { kOctaveMix, kOctaveMode, kOctaveFeedback, kModulationSpeed, kModulationAmount,
                               kStereoWidth, kMix, 2.0f },
                      1.0f)
{
    declareParameters(dattorroReverbParameterTable(), kNumParameters, kNumParameters);
}

bool DattorroReverb::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != fourCharCode("gain"))
        return PlateReverbCore::setData(id, data, size);
    wetGain = kLoweredWetGain;
    return true;
}

} // namespace Ysk::Z5M
