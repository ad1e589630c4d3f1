#include "dsp/effects/delays/DiffusorDelayMKII.h"

namespace Ysk::Z5M {

namespace {

const vqParameterInfo* diffusorDelayMKIIParameterTable()
{
    static const vqParameterInfo table[DiffusorDelayMKII::kNumParameters] = {
        { "Mix", "Mix", Z5Effect::typePercent(), nullptr, 0, 0, 0.4f, 0 },
        { "Delay", "Delay", DiffuserDelayCore::typeDivisions(), nullptr, 1, 0, 0.4f, 0 },
        { "Fdbk", "Feedback", Z5Effect::typePercent(), nullptr, 2, 0, 0.5f, 0 },
        { "HiDamp", "High Damp", Z5Effect::typePercent(), nullptr, 3, 0, 0.35f, 0 },
        { "Diffusion", "Diffusion", Z5Effect::typePercent(), nullptr, 4, 0, 0.4f, 0 },
        { "Sync", "Sync", Z5Effect::typeOnOff(), nullptr, 5, 0, 1.0f, 0 },
        { "LoCut", "Low Cut", Z5Effect::typeLowFreq(), nullptr, 6, 0, 0.0f, 0 },
        { "Pan", "Pan", Z5Effect::typeBiPercent(), nullptr, 7, 0, 0.5f, 0 },
        { "Width", "Width", Z5Effect::typePercent(), nullptr, 8, 0, 1.0f, 0 },
    };
    return table;
}

} // namespace

const vqParameterTypeSquared* DiffusorDelayMKII::typeFreeTime()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 1.0f, 1000.0f);
    return &type;
}

DiffusorDelayMKII::DiffusorDelayMKII(vqDSP_Parent* parent, vqStreamInfo* info)
    : DiffuserDelayCore(parent, info, Variant { kMaxSeconds, kSpareFloats, true })
{
    vqParameterInfo time = diffusorDelayMKIIParameterTable()[kTime];
    descriptors.addVariant(kTime, time);
    time.type = typeFreeTime();
    descriptors.addVariant(kTime, time);
    declareParameters(diffusorDelayMKIIParameterTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

double DiffusorDelayMKII::periodSamples() const
{
    if (sync)
        return DiffuserDelayCore::periodSamples();
    return static_cast<double>(typeFreeTime()->toPlain(values[kTime])) * getRateOrDefault() * 0.001;
}

void DiffusorDelayMKII::setParameter(int index, float value)
{
    const float v = value;
    switch (index) {
    case kSync:
        sync = v >= 0.5f;
        descriptors.select(kTime, sync ? kSyncVariant : kFreeVariant);
        updateTaps();
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kTime, nullptr, 0, 0.0f);
        break;
    case kLowCut:
        lowCutCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / getRateOrDefault());
        break;
    case kPan:
        panTarget[0] = v <= 0.5f ? 1.0f : 1.0f - 2.0f * (v - 0.5f);
        panTarget[1] = v <= 0.5f ? 2.0f * v : 1.0f;
        break;
    case kWidth:
        width = v;
        break;
    default:
        break;
    }
    DiffuserDelayCore::setParameter(index, value);
}

} // namespace Ysk::Z5M
