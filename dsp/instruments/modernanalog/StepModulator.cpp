/*
 * Turns a row of timed segments into a control signal with one value per control tick. A
 * StepModulator holds the settings, which setParameter converts from normalised values into beats,
 * milliseconds, speeds and step numbers. A StepModulatorState points at such a record and keeps
 * its own position, speed and smoother. The settings hold no link to the states: they raise change
 * counters, and tick compares these with its own copies, so an edit reaches a running state on its
 * next tick. start must come before tick, because it sets the settings pointer, the tick rate and
 * the first increment.
 */
#include "dsp/instruments/modernanalog/StepModulator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/instruments/modernanalog/ModulatorRates.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace StepModulatorHelpers {

// At x = 1 stepEase has h = 0.5 and its polynomial sums to 0.5 - 0.1875 + 0.015625 = 21/64, so
// this factor brings the end of the curve to 1.
constexpr float kStepEaseScale = 64.0f / 21.0f;
constexpr float kStepPulseWidth = 0.125f;
constexpr float kStepWidePulseWidth = 0.25f;
constexpr float kStepMsPerSecond = 1000.0f;
constexpr float kStepSecondsPerMinute = 60.0f;
constexpr float kStepDriftDepth = 2.0f;
constexpr int kStepSpeedGridCount = 21;
// Must stay in ascending order, because quantiseSpeed stops at the first entry above its input.
constexpr float kStepSpeedGrid[kStepSpeedGridCount] = { 1.0f / 32.0f, 1.0f / 24.0f, 1.0f / 16.0f, 1.0f / 12.0f,
                                                        1.0f / 8.0f,  1.0f / 6.0f,  1.0f / 4.0f,  1.0f / 3.0f,
                                                        1.0f / 2.0f,  1.0f / 1.5f,  1.0f,         1.5f,
                                                        2.0f,         3.0f,         4.0f,         6.0f,
                                                        8.0f,         12.0f,        16.0f,        24.0f,
                                                        32.0f };

// The ease curve: 0 at 0, 1 at 1, steep at the start and flat at the end.
float stepEase(float x)
{
    const float h = 0.5f * x;
    const float h2 = h * h;
    return kStepEaseScale * (h - 1.5f * h * h2 + 0.5f * h * h2 * h2);
}

// Calling the getters here builds their function-local type objects during static initialisation,
// so a later call on the audio thread does not have to construct one.
[[maybe_unused]] const bool kTypesBuilt =
    (StepModulator::firstPresetType(), StepModulator::secondPresetType(), StepModulator::continuousSpeedType(),
     StepModulator::steppedSpeedType(), StepModulator::triggerModeType(), StepModulator::loopModeType(),
     StepModulator::fadeType(), StepModulator::divisionType(), StepModulator::timeType(), StepModulator::shapeType(),
     StepModulator::stepCountType(), true);

} // namespace StepModulatorHelpers

// A step stores its shape as an index into the list of shapeType, so the cases must keep that
// list's order. Shapes 3 to 20 come in threes with the ranges 0..1, -1..0 and -1..1.
float stepShapeValue(int shape, float x)
{
    using namespace StepModulatorHelpers;
    switch (shape) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return -1.0f;
    case 3: return x;
    case 4: return x - 1.0f;
    case 5: return 2.0f * x - 1.0f;
    case 6: return 1.0f - x;
    case 7: return -x;
    case 8: return 1.0f - 2.0f * x;
    case 9: return stepEase(x);
    case 10: return stepEase(x) - 1.0f;
    case 11: return 2.0f * stepEase(x) - 1.0f;
    case 12: return stepEase(1.0f - x);
    case 13: return stepEase(1.0f - x) - 1.0f;
    case 14: return 2.0f * stepEase(1.0f - x) - 1.0f;
    case 15: return 1.0f - stepEase(x);
    case 16: return -stepEase(x);
    case 17: return 1.0f - 2.0f * stepEase(x);
    case 18: return 1.0f - stepEase(1.0f - x);
    case 19: return -stepEase(1.0f - x);
    case 20: return 1.0f - 2.0f * stepEase(1.0f - x);
    // The pulse tests are strict, so at x = 0.125 this shape has already dropped to 0.
    case 21: return x < kStepPulseWidth ? 1.0f : 0.0f;
    case 22: return x < kStepPulseWidth ? 1.0f : -1.0f;
    case 23: return x < kStepPulseWidth ? -1.0f : 0.0f;
    case 24: return x < kStepPulseWidth ? -1.0f : 1.0f;
    case 25: return x < kStepWidePulseWidth ? 1.0f : 0.0f;
    case 26: return x < kStepWidePulseWidth ? 1.0f : -1.0f;
    case 27: return x < kStepWidePulseWidth ? -1.0f : 0.0f;
    case 28: return x < kStepWidePulseWidth ? -1.0f : 1.0f;
    default: return 0.0f;
    }
}

const vqParameterTypeString* StepModulator::firstPresetType()
{
    static const vqParameterTypeString type("Custom|Triangle|Square|Sine|Pump|Ramp Up|Ramp Down|Pulse Up|Pulse Down|"
                                            "User A|User B|User C|User D|User E|User F|User G|User H",
                                            -1);
    return &type;
}

const vqParameterTypeString* StepModulator::secondPresetType()
{
    static const vqParameterTypeString type(
        "Custom|A|B|C|D|E|F|G|H|User A|User B|User C|User D|User E|User F|User G|User H", -1);
    return &type;
}

const vqParameterTypeLFORateMod* StepModulator::continuousSpeedType()
{
    static const vqParameterTypeLFORateMod type(true);
    return &type;
}

const vqParameterTypeLFORateMod* StepModulator::steppedSpeedType()
{
    static const vqParameterTypeLFORateMod type(false);
    return &type;
}

const vqParameterTypeString* StepModulator::triggerModeType()
{
    static const vqParameterTypeString type("Free|Beat-Sync|First Note|Note", -1);
    return &type;
}

const vqParameterTypeString* StepModulator::loopModeType()
{
    static const vqParameterTypeString type("Off|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|Held|Inf", -1);
    return &type;
}

const vqParameterTypePlimsyLFOFade* StepModulator::fadeType()
{
    static const vqParameterTypePlimsyLFOFade type;
    return &type;
}

const vqParameterTypeString* StepModulator::divisionType()
{
    static const vqParameterTypeString type(
        "1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4",
        -1);
    return &type;
}

const vqParameterTypeFloat* StepModulator::timeType()
{
    static const vqParameterTypeFloat type("", "%.0f ms", kShortestMs, kLongestMs);
    return &type;
}

const vqParameterTypeString* StepModulator::shapeType()
{
    static const vqParameterTypeString type(
        "ZERO|CNST Hi|CNST Lo|UP Hi|UP Lo|UP Full|DOWN Hi|DOWN Lo|DOWN Full|S1 Hi|S1 Lo|S1 Full|S2 Hi|S2 Lo|S2 Full|"
        "S3 Hi|S3 Lo|S3 Full|S4 Hi|S4 Lo|S4 Full|PULS Hi|PLS Hi Fl|PULS Lo|PLS Lo Fl|PLS2 Hi|PLS2 Hi Fl|PLS2 Lo|"
        "PLS2 Lo Fl",
        -1);
    return &type;
}

const vqParameterTypeInt* StepModulator::stepCountType()
{
    static const vqParameterTypeInt type("%d", "", 1, kMaxSteps - 1, 1);
    return &type;
}

// Halving turns a table entry in eighth notes into beats, so an entry of 1 gives 0.5. The clamp
// keeps a step outside the list inside the table.
float StepModulator::divisionBeats(int step)
{
    return ModulatorRates::kEighthLengths[std::clamp(step, 0, ModulatorRates::kLastDivision)] * 0.5f;
}

// The last grid entry not above x wins: 1.7 gives 1.5. The initial 1 also remains when x is not a
// number, since the first comparison then fails.
float StepModulator::quantiseSpeed(float x)
{
    float chosen = 1.0f;
    for (float s : StepModulatorHelpers::kStepSpeedGrid) {
        if (s <= x)
            chosen = s;
        else
            break;
    }
    return chosen;
}

void StepModulator::setParameter(int index, float v)
{
    if (index < 0 || index >= kParameterCount)
        return;
    values[index] = v;
    // From here on rows alternate between length and shape: row 12 is the length of step 0 and row
    // 43 the shape of step 15.
    if (index >= kFirstStepLength) {
        Step& s = steps[(index - kFirstStepLength) / 2];
        if ((index - kFirstStepLength) % 2 != 0) {
            s.shape = shapeType()->toStep(v);
        } else {
            // Both readings of the knob are kept, so switching sync needs no new lengths; 0.5
            // gives 505 ms. Lengths enter takeTotals, hence the layout count.
            s.beats = divisionBeats(divisionType()->toStep(v));
            s.ms = kShortestMs + (kLongestMs - kShortestMs) * v;
            ++layoutChangeCount;
        }
        ++changeCount;
        return;
    }
    switch (index) {
    case kSync:
        sync = v > 0.5f ? 1 : 0;
        break;
    case kSpeed:
        speed = speedCont ? continuousSpeedType()->toPlain(v) : steppedSpeedType()->toPlain(v);
        ++speedChangeCount;
        ++layoutChangeCount;
        break;
    case kSpeedCont:
        speedCont = v > 0.5f ? 1 : 0;
        // The stored knob position is converted again, because the two speed types read it on
        // different scales.
        speed = speedCont ? continuousSpeedType()->toPlain(values[kSpeed]) : steppedSpeedType()->toPlain(values[kSpeed]);
        ++speedChangeCount;
        ++layoutChangeCount;
        ++changeCount;
        break;
    case kSpeedDrift:
        speedDrift = v;
        break;
    case kTriggerMode:
        triggerMode = triggerModeType()->toStep(v);
        break;
    case kSmooth:
        // The cube spreads out the low frequencies: 0 gives 50 Hz, 0.5 gives 6.25 Hz and 1 gives 0
        // Hz.
        smoothHz = kMaxSmoothHz * (1.0f - v) * (1.0f - v) * (1.0f - v);
        break;
    case kFade:
        fade = v;
        break;
    case kNumSteps:
        numSteps = stepCountType()->toStep(v);
        break;
    case kLoopMode:
        loopMode = loopModeType()->toStep(v);
        break;
    case kLoopStart:
        loopStart = stepCountType()->toStep(v);
        break;
    case kLoopEnd:
        loopEnd = stepCountType()->toStep(v);
        // takeTotals sums the steps up to loopEnd, so a new end changes the cycle length; numSteps
        // and loopStart do not enter that sum.
        ++layoutChangeCount;
        break;
    default:
        break;
    }
    ++changeCount;
}

const vqParameterType* StepModulator::getParameterType(int index, bool firstPresetList) const
{
    if (index == kPreset)
        return firstPresetList ? static_cast<const vqParameterType*>(firstPresetType()) : secondPresetType();
    if (index == kSpeed)
        return speedCont ? continuousSpeedType() : steppedSpeedType();
    if (index >= kFirstStepLength && index < kParameterCount && (index - kFirstStepLength) % 2 == 0)
        return sync ? static_cast<const vqParameterType*>(divisionType()) : timeType();
    return nullptr;
}

// Measures one pass of the steps before loopEnd at the set speed, without drift or rate
// modulation. Four steps of 0.5 beat at speed 2 give 1 beat. start needs this for its Beat-Sync
// position.
void StepModulatorState::takeTotals()
{
    totalBeats = 0.0f;
    totalMs = 0.0f;
    const int end = std::clamp(static_cast<int>(settings->loopEnd), 0, StepModulator::kMaxSteps);
    for (int i = 0; i < end; ++i) {
        totalBeats += settings->steps[i].beats / settings->speed;
        totalMs += settings->steps[i].ms / settings->speed;
    }
}

void StepModulatorState::takeSmoother()
{
    const float hz = settings->smoothHz;
    // The coefficient is worked out from cycles per tick. The added floor keeps the smoother
    // moving when the knob gives 0 Hz, and a coefficient of 1 makes it jump straight to the
    // target.
    smoothCoef = hz > kUnsmoothedAboveHz ? 1.0f : ModulatorRates::smootherCoefficient((hz + kSmootherFloorHz) * tickPeriod);
}

// The clamp comes before the grid, so drift and rate modulation together stay within 0.02..50, and
// a stepped speed still lands on a grid value.
float StepModulatorState::effectiveSpeed() const
{
    const float x = std::clamp(speedEff * rateMod, kSpeedMin, kSpeedMax);
    return settings->speedCont ? x : StepModulator::quantiseSpeed(x);
}

// Gives the share of a step covered in one tick. At 120 beats per minute, 1000 ticks per second
// and speed 1, a step of 0.5 beat gets 0.002 / 0.5 = 0.004, or 250 ticks.
float StepModulatorState::incrementFor(float x, int forStep) const
{
    using namespace StepModulatorHelpers;
    const StepModulator::Step& s = settings->steps[std::clamp(forStep, 0, StepModulator::kMaxSteps - 1)];
    if (sync)
        return x * (tempo / (kStepSecondsPerMinute * tickRate)) / s.beats;
    return x * tickPeriod * kStepMsPerSecond / s.ms;
}

float StepModulatorState::start(const StepModulator* source, bool randomStart, bool withoutFade, float rate,
                                float startTempo, double positionBeats)
{
    using namespace StepModulatorHelpers;
    settings = source;
    released = 0;
    finished = 0;
    rateModChanged = 0;
    noFade = withoutFade ? 1 : 0;
    tickRate = rate;
    tickPeriod = 1.0f / rate;
    tempo = startTempo;
    // The state keeps its own copy, so switching sync does not change how a running state measures
    // its steps until it is started again.
    sync = source->sync;
    loopCount = 0;
    smoothed = 0.0f;
    takeTotals();

    const int lastLoopStep = std::clamp(static_cast<int>(source->loopEnd), 1, StepModulator::kMaxSteps);
    step = 0;
    stepPhase = 0.0f;
    if (source->triggerMode == StepModulator::kFree && randomStart) {
        const int first = std::clamp(static_cast<int>(source->loopStart), 1, lastLoopStep);
        const float u1 = randomUnipolar();
        const float u2 = randomUnipolar();
        // Picks a step inside the loop: with loopStart 2, loopEnd 4 and u1 = 0.5 this is int(1.5)
        // + 2 - 1 = 2, counted from 0. The minimum covers a draw of 1.
        step = std::min(static_cast<int>(static_cast<float>(lastLoopStep - first + 1) * u1) + first - 1,
                        lastLoopStep - 1);
        stepPhase = u2;
    } else if (source->triggerMode == StepModulator::kBeatSync) {
        const double total = sync ? totalBeats : totalMs;
        double p = sync ? positionBeats : positionBeats / startTempo * kStepSecondsPerMinute * kStepMsPerSecond;
        // Folds the position into one cycle. With four steps of 0.5 beat, position 5.25 becomes
        // 1.25, which the loop below finds in step 2 at phase 0.5.
        p = std::fmod(p, total);
        if (p < 0.0)
            p += total;
        double stepStart = 0.0;
        // Stands if rounding leaves p at or past the summed lengths, so the loop finds no step.
        step = lastLoopStep - 1;
        for (int i = 0; i < lastLoopStep; ++i) {
            const double length = (sync ? source->steps[i].beats : source->steps[i].ms) / source->speed;
            if (stepStart + length > p) {
                step = i;
                stepPhase = static_cast<float>((p - stepStart) / length);
                break;
            }
            stepStart += length;
        }
    }
    stepInc = incrementFor(source->speed, step);
    takeSmoother();
    smoothed += (stepShapeValue(source->steps[step].shape, stepPhase) - smoothed) * smoothCoef;
    // Taking the counters now keeps the first tick from treating the present settings as a change.
    changeCount = source->changeCount;
    speedChangeCount = source->speedChangeCount;
    layoutChangeCount = source->layoutChangeCount;
    speedEff = source->speed;
    rateMod = 1.0f;
    fade.start(source->fade, noFade != 0, tickPeriod);
    return output();
}

void StepModulatorState::resume()
{
    released = 0;
    // Only a Held loop that has run out starts over; in the other cases clearing the release flag
    // is enough.
    if (finished == 0 || settings == nullptr || settings->loopMode != StepModulator::kLoopHeld)
        return;
    finished = 0;
    const int lastLoopStep = std::clamp(static_cast<int>(settings->loopEnd), 1, StepModulator::kMaxSteps);
    step = std::clamp(static_cast<int>(settings->loopStart), 1, lastLoopStep) - 1;
    stepPhase = 0.0f;
    stepInc = incrementFor(effectiveSpeed(), step);
}

float StepModulatorState::tick(float tickTempo)
{
    tempo = tickTempo;
    if (layoutChangeCount != settings->layoutChangeCount) {
        layoutChangeCount = settings->layoutChangeCount;
        takeTotals();
    }
    fade.tick();
    // A finished state holds its last smoothed value, while the fade above still advances.
    if (finished)
        return output();

    const int current = std::clamp(static_cast<int>(step), 0, StepModulator::kMaxSteps - 1);
    smoothed += (stepShapeValue(settings->steps[current].shape, stepPhase) - smoothed) * smoothCoef;
    stepPhase += stepInc;
    if (stepPhase > 1.0f) {
        ++step;
        const float r = randomBipolar();
        const float d = StepModulatorHelpers::kStepDriftDepth * settings->speedDrift * r;
        // Equal draws up and down are equal ratios: with drift 0.25, r = 0.5 multiplies the speed
        // by 1.25 and r = -0.5 divides it by 1.25. The next line pulls a quarter of the way back
        // to the set speed, so drift cannot run off.
        speedEff = r > 0.0f ? (1.0f + d) * speedEff : speedEff / (1.0f - d);
        speedEff = kDriftKeep * speedEff + (1.0f - kDriftKeep) * settings->speed;
        const float x = effectiveSpeed();

        const std::int32_t loops = settings->loopMode;
        const bool loopAgain = loops == StepModulator::kLoopInf || (loops == StepModulator::kLoopHeld && !released)
                               || (loops >= 1 && loops < StepModulator::kLoopHeld
                                   && loopCount < static_cast<std::uint32_t>(loops));
        // step counts from 0 and loopEnd from 1, so step >= loopEnd means the loop's last step has
        // just ended.
        if (loopAgain && step >= settings->loopEnd) {
            step = settings->loopStart - 1;
            ++loopCount;
        }
        if (step >= settings->numSteps || step < 0 || step >= StepModulator::kMaxSteps) {
            finished = 1;
        } else {
            const float newInc = incrementFor(x, step);
            // Carries the overshoot over as time: phase 1.1 at increment 0.4 is a quarter tick too
            // far, which at a new increment of 0.2 is phase 0.05.
            stepPhase = (stepPhase - 1.0f) / stepInc * newInc;
            stepInc = newInc;
        }
    }
    if (changeCount != settings->changeCount || rateModChanged) {
        // Only a new speed setting discards the drift gathered so far; other edits keep it.
        if (speedChangeCount != settings->speedChangeCount) {
            speedChangeCount = settings->speedChangeCount;
            speedEff = settings->speed;
        }
        takeSmoother();
        if (!finished)
            stepInc = incrementFor(effectiveSpeed(), step);
        changeCount = settings->changeCount;
        rateModChanged = 0;
    }
    return output();
}

// Takes over position, speed, drift and counters from the other state, then restarts the fade
// unless that state runs without one.
float StepModulatorState::copyFrom(const StepModulatorState& other)
{
    *this = other;
    if (!noFade)
        fade.start(settings->fade, false, tickPeriod);
    return output();
}

// Flags a change only when the multiplier differs, so a steady source does not make tick recompute
// its increment and smoother.
void StepModulatorState::setRateModulation(float m)
{
    const float multiplier = ModulatorRates::freeRateModulation(m);
    if (multiplier != rateMod) {
        rateMod = multiplier;
        rateModChanged = 1;
    }
}

} // namespace Ysk::Z5M
