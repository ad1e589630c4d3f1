/*
 * Sets up the octave version of the shared plate: it supplies the parameter table, tells the core
 * through a Layout at which index each extra parameter sits, and leaves the sound processing to
 * PlateReverbCore.
 */
#include "dsp/effects/reverbs/DattorroReverb.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/reverbs/PlateParameters.h"

namespace Ysk::Z5M {

namespace DattorroReverbHelpers {

const vqParameterInfo* parameterInfoTable()
{
    // Row order must match the Parameter enum: the shared block fills indexes 0 to 6, the octave
    // rows 7 to 9 and the modulation block 10 to 13.
    static const auto table = parameterTable<DattorroReverb::kNumParameters>({
        PLATE_SHARED_PARAMETERS,
        param("OctaveMix").named("Octaves").type(Z5Effect::typePercent()).byDefault(0.25f),
        param("OctaveMode").named("Octaves Mode").type(DattorroReverb::typeOctaveModes()),
        param("OctaveFeedback").named("Octaves Feedback").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        PLATE_MODULATION_PARAMETERS,
    });
    return table.data();
}

} // namespace DattorroReverbHelpers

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
    declareParameters(DattorroReverbHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

bool DattorroReverb::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != fourCharCode("gain"))
        return PlateReverbCore::setData(id, data, size);
    // This goes one way only: no id handled here restores the gain.
    wetGain = kLoweredWetGain;
    return true;
}

} // namespace Ysk::Z5M
