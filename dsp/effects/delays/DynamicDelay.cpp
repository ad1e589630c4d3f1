#include "dsp/effects/delays/DynamicDelay.h"

#include "dsp/base/FourCharCode.h"

namespace Ysk::Z5M {

namespace {

const vqParameterInfo* dynamicDelayTable()
{
    static const vqParameterInfo table[DynamicDelay::kNumDynamicParameters] = {
        { "Mode", "Mode", Delay::typeModes(), nullptr, 0, 0, 0.0f, 2 },
        { "Sync", "Sync", Z5Effect::typeOnOff(), nullptr, 1, 0, 1.0f, 0 },
        { "Time", "Delay", Delay::typeSyncList(), nullptr, 2, 0, 0.3532f, 0 },
        { "Feedback", "Feedback", Z5Effect::typePercent(), nullptr, 3, 0, 0.5f, 0 },
        { "Ratio", "Ratio", Z5Effect::typeDelayRatio(), "Balance of left and right delay times", 4, 0, 0.5f, 0 },
        { "Width", "Width", Z5Effect::typePercent(), nullptr, 5, 0, 1.0f, 0 },
        { "LowCut", "Low Cut", Z5Effect::typeLowFreq(), nullptr, 6, 0, 0.0f, 0 },
        { "HighCut", "High Cut", Z5Effect::typeHighFreq(), nullptr, 7, 0, 1.0f, 0 },
        { "EnvFbk", "Env > Fbk", Z5Effect::typeBiPercent(), nullptr, 8, 0, 0.25f, 0 },
        { "EnvMix", "Env > Mix", Z5Effect::typeBiPercent(), nullptr, 9, 0, 0.0f, 0 },
        { "EnvRate", "Env Rate", DynamicDelay::typeEnvRate(), nullptr, 10, 0, 0.5f, 0 },
        { "Mix", "Mix", Z5Effect::typePercent(), nullptr, 11, 0, 0.5f, 0 },
    };
    return table;
}

} // namespace

const vqParameterTypeExp* DynamicDelay::typeEnvRate()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 1.0f);
    return &type;
}

DynamicDelay::DynamicDelay(vqDSP_Parent* parent, vqStreamInfo* info)
    : Delay(parent, info, dynamicDelayTable(), kNumDynamicParameters, kDynamicMix, &envelope)
{
}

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
        envelope.setRate(value, getRateOrDefault());
        break;
    default:
        break;
    }
}

} // namespace Ysk::Z5M
