#include "dsp/effects/delays/DiffuserDelay.h"

namespace Ysk::Z5M {

namespace {

const vqParameterInfo* diffuserDelayParameterTable()
{
    static const vqParameterInfo table[DiffuserDelay::kNumParameters] = {
        { "Mix", "Mix", Z5Effect::typePercent(), nullptr, 0, 0, 0.4f, 0 },
        { "Delay", "Time", DiffuserDelayCore::typeDivisions(), nullptr, 1, 0, 0.4f, 0 },
        { "Fdbk", "Feedback", Z5Effect::typePercent(), nullptr, 2, 0, 0.5f, 0 },
        { "HiDamp", "High Damp", Z5Effect::typePercent(), nullptr, 3, 0, 0.35f, 0 },
        { "Diffusion", "Diffusion", Z5Effect::typePercent(), nullptr, 4, 0, 0.4f, 0 },
    };
    return table;
}

} // namespace

DiffuserDelay::DiffuserDelay(vqDSP_Parent* parent, vqStreamInfo* info)
    : DiffuserDelayCore(parent, info, Variant { kMaxSeconds, 0, false })
{
    declareParameters(diffuserDelayParameterTable(), kNumParameters, kNumParameters);
}

} // namespace Ysk::Z5M
