/*
 * Extends the shared diffused echo with a free time, low cut, pan and width. setParameter turns
 * the added settings into fields that the core's MkII loop reads, then passes each index on to the
 * core. The free time enters through periodSamples, which the core calls whenever it places its
 * taps.
 */
#include "dsp/effects/delays/DiffusorDelayMKII.h"

#include "dsp/base/parameters/vqParameterRow.h"

namespace Ysk::Z5M {

namespace DiffusorDelayMKIIHelpers {

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<DiffusorDelayMKII::kNumParameters>({
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.4f),
        param("Delay").type(DiffuserDelayCore::typeDivisions()).byDefault(0.4f),
        param("Fdbk").named("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("HiDamp").named("High Damp").type(Z5Effect::typePercent()).byDefault(0.35f),
        param("Diffusion").type(Z5Effect::typePercent()).byDefault(0.4f),
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("LoCut").named("Low Cut").type(Z5Effect::typeLowFreq()),
        param("Pan").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace DiffusorDelayMKIIHelpers

const vqParameterTypeSquared* DiffusorDelayMKII::typeFreeTime()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 1.0f, 1000.0f);
    return &type;
}

DiffusorDelayMKII::DiffusorDelayMKII(vqDSP_Parent* parent, vqStreamInfo* info)
    : DiffuserDelayCore(parent, info, Variant { kMaxSeconds, kSpareFloats, true })
{
    // The order of adding matters: the synced copy must become variant 0 and the free one variant
    // 1, as kSyncVariant and kFreeVariant expect.
    vqParameterInfo time = DiffusorDelayMKIIHelpers::parameterInfoTable()[kTime];
    descriptors.addVariant(kTime, time);
    time.type = typeFreeTime();
    descriptors.addVariant(kTime, time);
    declareParameters(DiffusorDelayMKIIHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

double DiffusorDelayMKII::periodSamples() const
{
    if (sync)
        return DiffuserDelayCore::periodSamples();
    // Milliseconds to samples: a value of 0.5 means 250.75 ms, or about 12036 samples at 48 kHz.
    return static_cast<double>(typeFreeTime()->toPlain(values[kTime])) * getRateOrDefault() * 0.001;
}

void DiffusorDelayMKII::setParameter(int index, float value)
{
    const float v = value;
    switch (index) {
    case kSync:
        sync = v >= 0.5f;
        // sync is already updated, so updateTaps takes the right period, and the descriptor is
        // switched before the observer hears of it.
        descriptors.select(kTime, sync ? kSyncVariant : kFreeVariant);
        updateTaps();
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kTime, nullptr, 0, 0.0f);
        break;
    case kLowCut:
        lowCutCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / getRateOrDefault());
        break;
    case kPan:
        // Pan only turns down the far side: 0.5 leaves both gains at 1, while 0.75 gives left 0.5
        // and right 1.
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
