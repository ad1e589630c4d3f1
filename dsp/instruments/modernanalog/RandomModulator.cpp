/*
 * Produces stepped random values and shapes them with drift, decay, smoothing and a fade.
 * setParameter() converts normalised values into shared settings, which the running states follow
 * through a pointer set by start(). In tick(), the held value decays and the output glides toward
 * it; then a phase or the song position decides whether a step is due. A step draws a new held
 * value and drifts the step rate or length, so its effect is heard from the following tick on.
 */
#include "dsp/instruments/modernanalog/RandomModulator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/instruments/modernanalog/ModulatorRates.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace RandomModulatorHelpers {

constexpr float kRandomMsPerSecond = 1000.0f;
constexpr float kRandomSecondsPerMinute = 60.0f;
// Drift depth per step: Time and Sync take 4 × drift, Beat-Sync 2 × drift.
constexpr float kRandomFreeDriftDepth = 4.0f;
constexpr float kRandomBeatDriftDepth = 2.0f;
// Beat-Sync step lengths by the drift multiplier.
constexpr float kRandomQuadrupleAbove = 3.0f;
constexpr float kRandomDoubleAbove = 1.5f;
constexpr float kRandomQuarterBelow = 0.33f;
constexpr float kRandomHalfBelow = 0.666f;

// The comma expression calls each type function during static initialisation, so their local
// statics exist by then and later calls just return an address.
[[maybe_unused]] const bool kTypesBuilt = (RandomModulator::modeType(), RandomModulator::polarityType(),
                                                          RandomModulator::fadeType(), RandomModulator::divisionType(),
                                                          RandomModulator::timeType(), true);

} // namespace RandomModulatorHelpers

const vqParameterTypeString* RandomModulator::modeType()
{
    static const vqParameterTypeString type("Time|Sync|Beat-Sync|Note", -1);
    return &type;
}

const vqParameterTypeString* RandomModulator::polarityType()
{
    static const vqParameterTypeString type("Bipolar|Up|Down", -1);
    return &type;
}

const vqParameterTypePlimsyLFOFade* RandomModulator::fadeType()
{
    static const vqParameterTypePlimsyLFOFade type;
    return &type;
}

const vqParameterTypeString* RandomModulator::divisionType()
{
    static const vqParameterTypeString type(
        "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|1/32|1/64D|1/32T|1/64",
        -1);
    return &type;
}

const vqParameterTypeExp* RandomModulator::timeType()
{
    static const vqParameterTypeExp type("", "%.0f ms", kSlowestMs, kFastestMs);
    return &type;
}

float RandomModulator::divisionBeats(int step)
{
    const int s = std::clamp(step, 0, ModulatorRates::kLastDivision);
    // The table counts eighth notes and a beat is two of them, so step 10 ("1/4") reads 2 and
    // gives 1 beat.
    return ModulatorRates::kEighthLengths[ModulatorRates::kLastDivision - s] * 0.5f;
}

void RandomModulator::setParameter(int index, float v)
{
    if (index < 0 || index >= kParameterCount)
        return;
    values[index] = v;
    switch (index) {
    case kMode:
        mode = modeType()->toStep(v);
        break;
    case kPolarity:
        polarity = polarityType()->toStep(v);
        break;
    case kRate:
        // Both readings of the rate are kept up to date, so a mode change needs no new rate call.
        noteBeats = divisionBeats(divisionType()->toStep(v));
        rateMs = timeType()->toPlain(v);
        ++rateChangeCount;
        break;
    case kDrift:
        drift = v;
        break;
    case kDecay:
        // The cubic falls as v rises: 0 gives 50 Hz, 0.5 gives 6.25 Hz and 1 gives 0 Hz, which
        // takeDecay() treats as no decay.
        decayHz = rateHzForValue(v);
        break;
    case kFade:
        fade = v;
        break;
    case kSmooth:
        smoothHz = rateHzForValue(v);
        break;
    default:
        break;
    }
    ++changeCount;
}

const vqParameterType* RandomModulator::getParameterType(int index) const
{
    if (index != kRate)
        return nullptr;
    // The answer depends on the current mode, so it has to be asked for again after a mode change.
    if (mode == kSync || mode == kBeatSync)
        return divisionType();
    return timeType();
}

void RandomModulatorState::draw()
{
    switch (settings->polarity) {
    case RandomModulator::kBipolar:
        lastRandom = randomBipolar();
        break;
    case RandomModulator::kUp:
        lastRandom = randomUnipolar();
        break;
    case RandomModulator::kDown:
        lastRandom = -randomUnipolar();
        break;
    default:
        break;
    }
    // The decay works on held and leaves lastRandom alone, so with a polarity outside the three
    // cases the previous draw comes back at full size.
    held = lastRandom;
}

void RandomModulatorState::applyDrift(float r, float depth)
{
    const float d = settings->drift * depth * r;
    // Multiplying for positive r and dividing otherwise makes equal draws opposite in ratio. With
    // drift 1, depth 4 and a multiplier of 1, r = 0.5 gives 3 and r = -0.5 gives 1/3; the pull
    // toward 1 below turns these into 2.5 and 0.5.
    driftMul = r > 0.0f ? (1.0f + d) * driftMul : driftMul / (1.0f - d);
    driftMul = std::clamp(driftMul * kDriftKeep + (1.0f - kDriftKeep), kDriftMin, kDriftMax);
}

void RandomModulatorState::takeSmoother()
{
    // Keeps the setting as it is, without the floor, because tick() compares it with the settings
    // to notice a change. The floor goes into the coefficient, so a setting of 0 Hz still glides.
    smoothHz = settings->smoothHz;
    smoothCoef = smoothHz > kUnsmoothedAboveHz
                     ? 1.0f
                     : ModulatorRates::smootherCoefficient((smoothHz + kSmootherFloorHz) * tickPeriod);
}

void RandomModulatorState::takeDecay()
{
    decayHz = settings->decayHz;
    // At 10 Hz and 1000 ticks per second the coefficient is about 0.061, so held keeps about 0.939
    // of its size per tick.
    decayMul = decayHz < kStillDecayHz ? 1.0f : 1.0f - ModulatorRates::smootherCoefficient(decayHz * tickPeriod);
}

float RandomModulatorState::start(const RandomModulator* source, bool withoutFade, float rate, float tempo)
{
    using namespace RandomModulatorHelpers;
    settings = source;
    tickRate = rate;
    tickPeriod = 1.0f / rate;
    phase = 0.0f;
    rateMod = 1.0f;
    noFade = withoutFade ? 1 : 0;
    rateChangeCount = source->rateChangeCount;
    mode = source->mode;
    beatsPerTick = tempo / (tickRate * kRandomSecondsPerMinute);
    phaseInc = kRandomMsPerSecond * tickPeriod / source->rateMs;
    // This call and the next use tickPeriod, so they must follow its assignment above.
    takeSmoother();
    takeDecay();
    draw();
    // The first output takes the draw at once instead of gliding up from an old value.
    value = held;
    driftMul = 1.0f;
    beatLengthMul = 1.0f;
    stepBeats = source->noteBeats;
    fade.start(source->fade, noFade != 0, tickPeriod);
    return output();
}

float RandomModulatorState::tick(double positionBeats, float tempo)
{
    using namespace RandomModulatorHelpers;
    mode = settings->mode;
    fade.tick();
    // In Note mode the value drawn by start() stands for the whole run, and the fade alone still
    // moves.
    if (mode == RandomModulator::kNote)
        return output();
    rateChangeCount = settings->rateChangeCount;
    // A higher rate modulation shortens the step, while beatLengthMul carries the length chosen by
    // the last drift.
    stepBeats = settings->noteBeats * beatLengthMul / rateMod;
    beatsPerTick = tempo / (tickRate * kRandomSecondsPerMinute);
    if (mode == RandomModulator::kTime)
        phaseInc = rateMod * driftMul * tickPeriod * kRandomMsPerSecond / settings->rateMs;
    else if (mode == RandomModulator::kSync)
        phaseInc = rateMod * driftMul * beatsPerTick / settings->noteBeats;
    else
        phaseInc = 0.0f;
    if (settings->smoothHz != smoothHz)
        takeSmoother();
    if (settings->decayHz != decayHz)
        takeDecay();
    held *= decayMul;
    // Runs after the decay, so the output follows the already reduced target; a coefficient of 1
    // lands on it at once.
    value += (held - value) * smoothCoef;

    if (mode == RandomModulator::kBeatSync) {
        const double length = stepBeats;
        // A step is due when the last tick's span of beats crosses a multiple of the length. With
        // length 1 and 0.002 beats per tick, position 4.001 looks back to 3.999, so 3 becomes 4
        // and a draw follows.
        const double before = std::trunc((positionBeats - beatsPerTick) / length);
        const double now = std::trunc(positionBeats / length);
        if (before != now) {
            draw();
            applyDrift(randomBipolar(), kRandomBeatDriftDepth);
            // Here a large multiplier lengthens the step, whereas in Time and Sync it speeds the
            // phase up. Factors of two keep the lengths in simple ratios to the note: 2.5 doubles
            // it and 0.5 halves it.
            if (driftMul > kRandomQuadrupleAbove)
                beatLengthMul = 4.0f;
            else if (driftMul > kRandomDoubleAbove)
                beatLengthMul = 2.0f;
            else if (driftMul < kRandomQuarterBelow)
                beatLengthMul = 0.25f;
            else if (driftMul < kRandomHalfBelow)
                beatLengthMul = 0.5f;
            else
                beatLengthMul = 1.0f;
            stepBeats = beatLengthMul * settings->noteBeats;
        }
        return output();
    }

    phase += phaseInc;
    if (phase > 1.0f) {
        draw();
        applyDrift(randomBipolar(), kRandomFreeDriftDepth);
        // Subtracting 1 rather than zeroing keeps the overshoot, so steps don't fall behind the
        // set rate.
        phase -= 1.0f;
        if (mode == RandomModulator::kTime) {
            phaseInc = driftMul * tickPeriod * kRandomMsPerSecond / settings->rateMs;
        } else {
            // Rounds the drift to a whole multiple or whole fraction of the note rate: 2.5 becomes
            // 3 and 0.4 becomes 1/3. The rounded value is also where the next drift begins.
            driftMul = driftMul >= 1.0f ? std::round(driftMul) : 1.0f / std::round(1.0f / driftMul);
            phaseInc = driftMul * beatsPerTick / settings->noteBeats;
        }
    }
    return output();
}

float RandomModulatorState::copyFrom(const RandomModulatorState& other)
{
    *this = other;
    // The fade continues from the other state's level; nothing is restarted or drawn.
    return output();
}

void RandomModulatorState::setRateModulation(float m)
{
    const std::int32_t current = settings->mode;
    // Reads the mode from the settings, so start() must have set the pointer; it also resets the
    // multiplier to 1.
    rateMod = current == RandomModulator::kSync || current == RandomModulator::kBeatSync
                  ? ModulatorRates::syncedRateModulation(m)
                  : ModulatorRates::freeRateModulation(m);
}

} // namespace Ysk::Z5M
