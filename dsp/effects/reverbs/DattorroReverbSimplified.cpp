/*
 * Sets up the plate without octaves by handing the core a parameter table, a layout and a wet
 * gain; the processing is the core's.
 */
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/reverbs/PlateParameters.h"

namespace Ysk::Z5M {

namespace DattorroReverbSimplifiedHelpers {

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<DattorroReverbSimplified::kNumParameters>({
        PLATE_SHARED_PARAMETERS,
        PLATE_MODULATION_PARAMETERS,
    });
    return table.data();
}

} // namespace DattorroReverbSimplifiedHelpers

// The three -1 entries stand where DattorroReverb passes its octave indexes, since this table has
// no such rows.
DattorroReverbSimplified::DattorroReverbSimplified(vqDSP_Parent* parent, vqStreamInfo* info)
    : PlateReverbCore(parent, info,
                      Layout { -1, -1, -1, kModulationSpeed, kModulationAmount, kStereoWidth, kMix, 1.0f }, kWetGain)
{
    declareParameters(DattorroReverbSimplifiedHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

} // namespace Ysk::Z5M
