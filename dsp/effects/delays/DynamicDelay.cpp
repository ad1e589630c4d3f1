/*
 * Builds on Delay by adding three envelope settings to its parameter table and passing it the
 * envelope that steers feedback and mix. setParameter lets Delay handle each value first, then
 * updates the envelope for the added indices.
 */
#include "dsp/effects/delays/DynamicDelay.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterRow.h"

namespace Ysk::Z5M {

namespace DynamicDelayHelpers {

const vqParameterInfo* parameterInfoTable()
{
    // The first eight rows must keep Delay's order from kMode to kHighCut. The envelope rows take
    // indices 8 to 10, which moves Mix to 11, so Delay has to be told its position through
    // kDynamicMix.
    static const auto table = parameterTable<DynamicDelay::kNumDynamicParameters>({
        param("Mode").type(Delay::typeModes()).flags(2),
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Time").named("Delay").type(Delay::typeSyncList()).byDefault(0.3532f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Ratio").type(Z5Effect::typeDelayRatio()).help("Balance of left and right delay times").byDefault(0.5f),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("EnvFbk").named("Env > Fbk").type(Z5Effect::typeBiPercent()).byDefault(0.25f),
        param("EnvMix").named("Env > Mix").type(Z5Effect::typeBiPercent()),
        param("EnvRate").named("Env Rate").type(DynamicDelay::typeEnvRate()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace DynamicDelayHelpers

const vqParameterTypeExp* DynamicDelay::typeEnvRate()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 1.0f);
    return &type;
}

DynamicDelay::DynamicDelay(vqDSP_Parent* parent, vqStreamInfo* info)
    : Delay(parent, info, DynamicDelayHelpers::parameterInfoTable(), kNumDynamicParameters, kDynamicMix, &envelope)
{
}

// Only the id counts: PTCC switches Sync off whatever the data holds, and other ids return false
// and change nothing.
bool DynamicDelay::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != fourCharCode("PTCC"))
        return false;
    setParameter(kSync, 0.0f);
    return true;
}

void DynamicDelay::setParameter(int index, float value)
{
    Delay::setParameter(index, value);
    switch (index) {
    case kEnvFbk:
        envelope.feedback.setAmount(value);
        break;
    case kEnvMix:
        envelope.mix.setAmount(value);
        break;
    case kEnvRate:
        // The rate setting is combined with the sample rate, so it has to be applied again when
        // that rate changes.
        envelope.setRate(value, getRateOrDefault());
        break;
    default:
        break;
    }
}

} // namespace Ysk::Z5M
