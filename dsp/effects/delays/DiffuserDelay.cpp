/*
 * Sets up the tempo-synced diffused echo by handing DiffuserDelayCore a buffer length, no spare
 * floats and the classic branch of its loop, then declaring five parameters.
 */
#include "dsp/effects/delays/DiffuserDelay.h"

#include "dsp/base/parameters/vqParameterRow.h"

namespace Ysk::Z5M {

namespace DiffuserDelayHelpers {

const vqParameterInfo* parameterInfoTable()
{
    // Row order is the parameter index: it must follow SharedParameter, because the core's
    // setParameter switches on those positions.
    static const auto table = parameterTable<DiffuserDelay::kNumParameters>({
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.4f),
        param("Delay").named("Time").type(DiffuserDelayCore::typeDivisions()).byDefault(0.4f),
        param("Fdbk").named("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("HiDamp").named("High Damp").type(Z5Effect::typePercent()).byDefault(0.35f),
        param("Diffusion").type(Z5Effect::typePercent()).byDefault(0.4f),
    });
    return table.data();
}

} // namespace DiffuserDelayHelpers

DiffuserDelay::DiffuserDelay(vqDSP_Parent* parent, vqStreamInfo* info)
    : DiffuserDelayCore(parent, info, Variant { kMaxSeconds, 0, false })
{
    declareParameters(DiffuserDelayHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

} // namespace Ysk::Z5M
