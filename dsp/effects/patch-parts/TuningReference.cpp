/*
 * Generates a tone and adds it equally to two output channels. setParameter turns the stored
 * values into a phase increment and a target gain; process advances the phase and lets the current
 * gain follow the target, so switching the tone fades it. prepare has to run first, since process
 * adds nothing before it.
 */
#include "dsp/effects/patch-parts/TuningReference.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <cmath>

namespace Ysk::Z5M {

namespace TuningReferenceHelpers {

constexpr float kConcertNote = 69.0f;

const vqParameterInfo* parameterInfoTable()
{
    // The rows must keep the order of the Parameter enum. The note default, 0.5433 × 127, is 69.0,
    // the concert note.
    static const auto table = parameterTable<TuningReference::kNumParameters>({
        param("Reference").type(TuningReference::typeReference()).byDefault(0.5f),
        param("Note").type(TuningReference::typeNote()).byDefault(0.5433f),
        param("Level").type(Z5Effect::typeLevel()).byDefault(0.5f),
        param("On").named("Tone").type(Z5Effect::typeOnOff()),
    });
    return table.data();
}

} // namespace TuningReferenceHelpers

const vqParameterTypeInt* TuningReference::typeReference()
{
    static const vqParameterTypeInt type("%d", "Hz", 400, 80, 10);
    return &type;
}

const vqParameterTypeNote* TuningReference::typeNote()
{
    static const vqParameterTypeNote type("%s%d", 0, 127);
    return &type;
}

TuningReference::TuningReference(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(TuningReferenceHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

bool TuningReference::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kFeedbackLimitId)
        return false;
    // Goes through setParameter, so only the target gain drops and the tone fades out in process.
    // The data and size are not looked at.
    setParameter(kOn, 0.0f);
    return true;
}

void TuningReference::setParameter(int index, float value)
{
    // Comes first because the cases below read the stored values.
    Z5Effect::setParameter(index, value);
    switch (index) {
    case kReference:
    case kNote: {
        const auto reference = static_cast<float>(typeReference()->toStep(values[kReference]));
        const auto note = static_cast<float>(typeNote()->toStep(values[kNote]));
        frequency = reference * std::exp((note - TuningReferenceHelpers::kConcertNote) * semitoneLog);
        // The phase spans -1 to 1, two units per period: 440 Hz at 48 kHz gives 0.0183, which
        // stays cubic.
        phaseIncrement = frequency * 2.0f / getRateOrDefault();
        break;
    }
    case kLevel:
    case kOn: {
        const float level = values[kLevel];
        // Squared level: 0.5 gives 1.3 × 0.25 = 0.325.
        targetGain = values[kOn] >= 0.5f ? kLevelScale * level * level : 0.0f;
        break;
    }
    default:
        break;
    }
}

bool TuningReference::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numVisible);
    currentGain = 0.0f;
    phase = 0.0f;
    prepared = true;
    return true;
}

void TuningReference::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                              std::int64_t offset)
{
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    // Testing the sum keeps a fade-out running once the target is 0, and lets a fade-in start from
    // a current gain of 0.
    if (!prepared || out == nullptr || targetGain + currentGain < kSilentGain) {
        // Nothing added: the outputs hold what they held, silence when the input was silent.
        if (flags != nullptr)
            *flags = inputSilent ? (*flags | ProcessFlags::kOutputSilent) : (*flags & ~ProcessFlags::kOutputSilent);
        return;
    }
    // An increment of 0.07 gives 0.5, which the mix below turns into a sine share of 1.5 × 0.5 =
    // 0.75.
    const float crossfade = phaseIncrement > kSineAbove ? 1.0f : (phaseIncrement - kCubicBelow) * kCrossfadeScale;
    const bool cubicOnly = phaseIncrement < kCubicBelow;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        phase += phaseIncrement;
        if (phase > 1.0f)
            phase -= 2.0f * std::floor((phase + 1.0f) * 0.5f); // one wrap also above Nyquist
        // Zero at -1, 0 and 1 like the sine, so the two blend in phase.
        const float cubic = phase - phase * phase * phase;
        float s = 0.0f;
        if (cubicOnly)
            s = cubic * currentGain;
        else
            s = ((kSinePeak * std::sin(DspMath::kPi * phase) - cubic) * (2.0f - crossfade) * crossfade + cubic) * currentGain;
        // Covers a fraction of the remaining distance per sample, which avoids a click when the
        // target jumps.
        currentGain += (targetGain - currentGain) * rampStep;
        out[0][i] += s;
        out[1][i] += s;
    }
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M
