/*
 * Turns normalised parameter values into LFO settings and runs a phase through the chosen
 * waveform. setParameter() writes the shared settings, and each running state reads rate, length
 * and shape from them through its pointer, so those edits are heard at the next tick. The sync
 * flag and the fade are taken over in start() and copyFrom() instead. start() must come before the
 * other state methods, since it sets the pointer they follow, and the settings have to outlive the
 * state.
 */
#include "dsp/instruments/modernanalog/LfoModulator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/instruments/modernanalog/ModulatorRates.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace LfoModulatorHelpers {

// The polynomial in the sine case equals 21/64 at x = 0.5, so this factor brings the wave to 1 at
// p = 0.75 and to -1 at p = 0.25.
constexpr float kLfoSineScale = 64.0f / 21.0f;
constexpr double kLfoSecondsPerMinute = 60.0;

// The value types exist before any owner's parameter call (none is built on the audio thread).
[[maybe_unused]] const bool kTypesBuilt = (LfoModulator::rateType(), LfoModulator::modeType(),
                                                       LfoModulator::fadeType(), LfoModulator::shapeType(),
                                                       LfoModulator::divisionType(), true);

} // namespace LfoModulatorHelpers

float lfoShapeValue(int shape, float p)
{
    switch (shape) {
    case LfoModulator::kTriangle:
        return p < 0.5f ? 4.0f * p - 1.0f : 1.0f - 4.0f * (p - 0.5f);
    case LfoModulator::kSquare:
        return p < 0.5f ? -1.0f : 1.0f;
    case LfoModulator::kRampUp:
        return 2.0f * p - 1.0f;
    case LfoModulator::kRampDown:
        return 1.0f - 2.0f * p;
    default: {
        const float x = 2.0f * p - 1.0f;
        const float x2 = x * x;
        return LfoModulatorHelpers::kLfoSineScale * (x - 1.5f * x * x2 + 0.5f * x * x2 * x2);
    }
    }
}

const vqParameterTypeLfoRate* LfoModulator::rateType()
{
    static const vqParameterTypeLfoRate type("Hz", kRateMinHz, kRateMaxHz);
    return &type;
}

const vqParameterTypeString* LfoModulator::modeType()
{
    static const vqParameterTypeString type("Free|Beat-Sync|First Note|Note", -1);
    return &type;
}

const vqParameterTypePlimsyLFOFade* LfoModulator::fadeType()
{
    static const vqParameterTypePlimsyLFOFade type;
    return &type;
}

const vqParameterTypeString* LfoModulator::shapeType()
{
    static const vqParameterTypeString type("Sine|Triangle|Square|Ramp Up|Ramp Down", -1);
    return &type;
}

const vqParameterTypeString* LfoModulator::divisionType()
{
    static const vqParameterTypeString type(
        "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|1/32|1/64D|1/32T|1/64",
        -1);
    return &type;
}

float LfoModulator::divisionBeats(int step)
{
    const int s = std::clamp(step, 0, ModulatorRates::kLastDivision);
    // Steps run from long to short but the table ascends, hence the mirrored index: step 10
    // ("1/4") reads entry 12, which is 2.
    return ModulatorRates::kEighthLengths[ModulatorRates::kLastDivision - s];
}

void LfoModulator::setParameter(int index, float v)
{
    if (index < 0 || index >= kParameterCount)
        return;
    values[index] = v;
    switch (index) {
    case kSync:
        sync = v > 0.5f ? 1 : 0;
        [[fallthrough]];
    case kRate:
        // The same value is read both as Hz and as a division whatever the sync flag says, so
        // either reading is ready when a state needs it.
        rateHz = rateType()->toPlain(values[kRate]);
        syncLength = divisionBeats(divisionType()->toStep(values[kRate]));
        break;
    case kShape:
        shape = shapeType()->toStep(v);
        break;
    case kMode:
        mode = modeType()->toStep(v);
        break;
    case kFade:
        // Stays normalised, because ModulatorFade decides direction and length from its distance
        // to 0.5.
        fade = v;
        break;
    default:
        break;
    }
    ++changeCount;
}

const vqParameterType* LfoModulator::getParameterType(int index) const
{
    if (index != kRate)
        return nullptr;
    if (sync)
        return divisionType();
    return rateType();
}

float LfoModulatorState::start(const LfoModulator* lfo, bool randomPhase, bool withoutFade, float rate, float tempo,
                               double positionBeats)
{
    using namespace LfoModulatorHelpers;
    settings = lfo;
    tickRate = rate;
    noFade = withoutFade ? 1 : 0;
    tickPeriod = 1.0f / rate;
    rateMod = 1.0f;
    sync = lfo->sync;
    value = 0.0f;
    if (lfo->mode == LfoModulator::kBeatSync) {
        if (sync) {
            const double length = lfo->syncLength;
            // Position 5 with a length of 2 leaves 1 beat, so the phase starts at 0.5.
            phase = static_cast<float>(std::fmod(positionBeats, length) / length);
        } else {
            // Beats become seconds, then cycles: 4 beats at 120 BPM are 2 s, which at 0.6 Hz is
            // 1.2 cycles and phase 0.2.
            const double cycles = positionBeats / tempo * kLfoSecondsPerMinute * lfo->rateHz;
            phase = static_cast<float>(std::fmod(cycles, 1.0));
        }
        // A position before the song's start still lands in the cycle.
        if (phase < 0.0f)
            phase += 1.0f;
        // Rounding to float can give exactly 1, for instance when a tiny negative phase has 1
        // added, and that is the start of the next cycle.
        if (phase >= 1.0f)
            phase = 0.0f;
    } else if (lfo->mode == LfoModulator::kFree && randomPhase) {
        phase = randomUnipolar();
    } else {
        phase = 0.0f;
    }
    value = lfoShapeValue(lfo->shape, phase);
    changeCount = lfo->changeCount;
    fade.start(lfo->fade, noFade != 0, tickPeriod);
    return output();
}

float LfoModulatorState::copyFrom(const LfoModulatorState& other)
{
    *this = other;
    // The phase and rate modulation carry on from the other state, but sync is read afresh and an
    // earlier noFade is dropped, so the copy fades by the current setting.
    sync = settings->sync;
    noFade = 0;
    fade.start(settings->fade, false, tickPeriod);
    return output();
}

float LfoModulatorState::tick(double /*positionBeats*/, float tempo)
{
    // The song position matters at the start alone; from there tempo drives the phase. At 120 BPM
    // and a length of 2, a synced LFO makes one cycle per second.
    const float increment = sync ? tempo / 60.0f / settings->syncLength * tickPeriod * rateMod
                                 : settings->rateHz * tickPeriod * rateMod;
    fade.tick();
    phase += increment;
    // One wrap per tick; an increment above a whole cycle keeps only its fraction, so the
    // phase never leaves the cycle.
    if (phase >= 1.0f)
        phase -= std::floor(phase);
    value = lfoShapeValue(settings->shape, phase);
    return output();
}

void LfoModulatorState::setRateModulation(float m)
{
    // Synced rates move in table ratios, free ones continuously: m = 0.5 gives 6 against 17, and m
    // = -0.5 the inverses. start() puts the multiplier back to 1, so a modulation has to be set
    // after it.
    rateMod = settings->sync ? ModulatorRates::syncedRateModulation(m) : ModulatorRates::freeRateModulation(m);
}

} // namespace Ysk::Z5M
