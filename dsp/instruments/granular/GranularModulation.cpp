/*
 * Produces a granular voice's modulation signals: staged envelopes, a control-rate LFO and a
 * matrix that sums scaled sources into offsets per target. An envelope runs one linear ramp at a
 * time: stepControl advances it, nextStage chooses the following ramp once it has run out, and
 * shaped bends it into the output. An envelope starts out finished and gives zeros until trigger
 * is called. The LFO moves a phase from -1 to 1 and is set up for a note by restart.
 */
#include "dsp/instruments/granular/GranularModulation.h"

#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M::Granular {

namespace {
constexpr float kGranularSlotScales[3] = {1.0f, 0.1f, 0.01f};
// With curve 1 the shape is the ramp value to the fourth power, so the level is down to 1/16
// halfway through.
constexpr float kGranularFastReleaseCurve = 1.0f;
} // namespace

// ---- Envelope ----

std::int64_t GranularEnvelope::getTicks(Stage s) const
{
    switch (s) {
    case kDelay: return delayTicks;
    case kAttack: return attackTicks;
    case kDecay: return decayTicks;
    case kRelease: return releaseTicks;
    default: return kSustainTicks;
    }
}

void GranularEnvelope::setTimes(const EnvelopeSettings& s, float rate)
{
    const std::int64_t lengths[] = {
        static_cast<std::int64_t>(s.delay * s.timeScale * rate),
        static_cast<std::int64_t>(s.attack * s.timeScale * rate),
        static_cast<std::int64_t>(s.decay * s.timeScale * rate),
        static_cast<std::int64_t>(s.release * s.timeScale * rate),
    };
    std::int64_t* fields[] = {&delayTicks, &attackTicks, &decayTicks, &releaseTicks};
    const int running = stage == kRelease ? 3 : (stage == kSustain ? -1 : static_cast<int>(stage));
    if (running >= 0 && !finished && !fastReleasing) {
        // Keeps the ticks already spent and changes only what is left: going from 1000 to 500
        // ticks with 600 remaining leaves 600 - 1000 + 500 = 100. The new slope starts at the
        // current value, so the ramp doesn't jump.
        remaining = std::max<std::int64_t>(1, remaining - *fields[running] + lengths[running]);
        increment = (target - value) / static_cast<float>(remaining);
    }
    for (int i = 0; i < 4; ++i)
        *fields[i] = std::max<std::int64_t>(0, lengths[i]);
    sustain = s.sustain;
    attackCurve = s.attackCurve;
    decayCurve = s.decayCurve;
    if (!fastReleasing)
        releaseCurve = s.releaseCurve;
    mode = static_cast<std::uint32_t>(std::clamp(s.mode, 0, 2));
}

// stepControl works back from the target, so a ramp lands on it without summed rounding. Four
// ticks from 0 to 1 give 0, 0.25, 0.5, 0.75 and 1; a length of zero still gives one tick, at the
// target.
void GranularEnvelope::startRamp(float from, float to, std::int64_t ticks)
{
    target = to;
    if (ticks <= 0) {
        value = to;
        increment = 0.0f;
        remaining = 0;
        return;
    }
    value = from;
    remaining = ticks;
    increment = (to - from) / static_cast<float>(ticks);
}

void GranularEnvelope::trigger(const EnvelopeSettings& settings, float rate)
{
    finished = false;
    fastReleasing = false;
    stage = kAttack; // no running stage while the lengths are taken
    remaining = 0;
    setTimes(settings, rate);
    gate = true;
    value = 0.0f;
    output = 0.0f;
    // Both branches set target, increment and remaining afresh, replacing what setTimes worked out
    // from the previous note's lengths.
    if (delayTicks > 0) {
        stage = kDelay;
        target = 0.0f;
        increment = 0.0f;
        remaining = delayTicks;
    } else {
        stage = kAttack;
        startRamp(0.0f, 1.0f, attackTicks);
    }
}

void GranularEnvelope::release()
{
    if (mode == kOneShot || finished)
        return;
    stage = kRelease;
    // The ramp is a factor from 1 to 0 that shaped multiplies with the frozen output, so the
    // release begins at the last level whichever stage it interrupts.
    startRamp(1.0f, 0.0f, releaseTicks);
    gate = false;
}

void GranularEnvelope::fastRelease(std::int64_t ticks)
{
    if (finished)
        return;
    stage = kRelease;
    releaseCurve = kGranularFastReleaseCurve;
    fastReleasing = true;
    // From the held output down, as a release does: a ramp from the stage value would jump
    // from the held level to that level times the curve of a value below 1.
    startRamp(1.0f, 0.0f, ticks);
    gate = false;
}

void GranularEnvelope::nextStage()
{
    switch (stage) {
    case kDelay:
        stage = kAttack;
        startRamp(value, 1.0f, attackTicks);
        break;
    case kAttack:
        stage = kDecay;
        startRamp(value, 0.0f, decayTicks);
        break;
    case kDecay:
        if (mode == kNormal) {
            stage = kSustain;
            // In sustain the value is the level itself. The decay ramp ended at 0, which shaped
            // had already turned into this same level, so the output is continuous.
            value = target = sustain;
            increment = 0.0f;
            remaining = kSustainTicks;
        } else {
            stage = kRelease;
            startRamp(1.0f, 0.0f, releaseTicks);
        }
        break;
    case kSustain:
        target = sustain;
        // Glides to the latest sustain setting over 128 ticks, so a level changed while a note is
        // held doesn't click in at once.
        increment = (sustain - value) / static_cast<float>(kSustainTicks);
        remaining = kSustainTicks;
        break;
    default:
        // release closes the gate, so a loop starts over only while the note is held.
        if (mode == kLoop && gate) {
            value = 0.0f;
            if (delayTicks > 0) {
                stage = kDelay;
                target = 0.0f;
                increment = 0.0f;
                remaining = delayTicks;
            } else {
                stage = kAttack;
                startRamp(0.0f, 1.0f, attackTicks);
            }
            break;
        }
        if (value < kFinishedBelow) {
            finished = true;
            value = 0.0f;
            break;
        }
        target = 0.0f;
        increment = -value / static_cast<float>(kTailTicks);
        remaining = kTailTicks;
        break;
    }
}

float GranularEnvelope::shaped(float v) const
{
    switch (stage) {
    case kDelay: return 0.0f;
    case kAttack: return envelopeShape(attackCurve, v);
    case kDecay: return sustain + (1.0f - sustain) * envelopeShape(decayCurve, v);
    case kSustain: return v;
    default: return output * envelopeShape(releaseCurve, v);
    }
}

float GranularEnvelope::stepControl()
{
    if (finished)
        return 0.0f;
    if (remaining < 0) {
        nextStage();
        if (finished)
            return 0.0f;
    }
    value = target - increment * static_cast<float>(remaining);
    --remaining;
    const float out = shaped(value);
    // output stays frozen during release; updating it would multiply the release curve in again at
    // every tick.
    if (stage != kRelease)
        output = out;
    return out;
}

void GranularEnvelope::renderBlock(float* out, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = stepControl();
}

// ---- LFO ----

void GranularLfo::drawRandom()
{
    previousRandom = random;
    random = randomUnipolar();
}

void GranularLfo::setShape(std::int32_t newShape)
{
    if ((newShape == kRandom1 || newShape == kRandom2) && newShape != shape)
        drawRandom();
    shape = newShape;
}

void GranularLfo::restart(std::int32_t newShape, float newIncrement, bool oneShotOn, std::int32_t delay,
                          std::int32_t rampTicks, const float* stepValues, std::int32_t count)
{
    phase = -1.0f;
    finished = false;
    rampLevel = 0.0f;
    scale = 1.0f;
    bias = 0.0f;
    // Starting from sine makes setShape see a change, so a random shape draws a new value at each
    // restart.
    shape = kSine;
    setShape(newShape);
    oneShot = oneShotOn;
    gain = 1.0f;
    increment = newIncrement;
    delayTicks = std::max(0, delay);
    if (rampTicks <= 0) {
        rampLevel = 1.0f;
        rampIncrement = 0.0f;
    } else {
        rampIncrement = 1.0f / static_cast<float>(rampTicks);
    }
    // Copies 16 values whatever count says, so stepValues must point at that many floats.
    for (int s = 0; s < 16; ++s)
        steps[s] = stepValues[s];
    stepCount = static_cast<float>(count);
}

float GranularLfo::step()
{
    if (delayTicks > 0) {
        --delayTicks;
        return 0.0f;
    }
    float p = phase;
    if (p >= 1.0f) {
        if (oneShot)
            finished = true;
        // Subtracting the full span keeps the overshoot, so 1.02 becomes -0.98 and the rate stays
        // exact.
        p -= 2.0f;
        if (shape == kRandom1 || shape == kRandom2)
            drawRandom();
    }
    phase = p + increment;
    if (finished)
        return lastOutput;
    float v = 0.0f;
    switch (shape) {
    // Two parabolas form the sine: 0.5 at p = -1, 1 at -0.5, 0.5 at 0 and 0 at 0.5.
    case kSine: v = 0.5f - 2.0f * p * (1.0f - std::fabs(p)); break;
    case kTriangle: v = 1.0f - std::fabs(p); break;
    case kRampUp: v = (p + 1.0f) * 0.5f; break;
    case kRampDown: v = 1.0f - (p + 1.0f) * 0.5f; break;
    case kSquare: v = p < 0.0f ? 0.0f : 1.0f; break;
    case kRandom1: v = random; break;
    case kRandom2: v = random + (1.0f - p) * 0.5f * (previousRandom - random); break;
    default: {
        const int count = std::clamp(static_cast<int>(stepCount), 1, 16);
        // Eight steps at p = -0.25 give 0.75 × 8 × 0.5 = 3, the fourth step.
        const int index = std::clamp(static_cast<int>((p + 1.0f) * stepCount * 0.5f), 0, count - 1);
        v = steps[index];
        break;
    }
    }
    const float out = (v * scale + bias) * gain * rampLevel;
    lastOutput = out;
    rampLevel += rampIncrement;
    if (rampLevel > 1.0f) {
        rampLevel = 1.0f;
        rampIncrement = 0.0f;
    }
    return out;
}

// ---- Matrix ----

ModulationTargetHandler::ModulationTargetHandler()
{
    std::fill(std::begin(offsets), std::end(offsets), 0.0f);
    std::fill(std::begin(sources), std::end(sources), 1.0f);
    std::fill(std::begin(amounts), std::end(amounts), 1.0f);
}

void ModulationTargetHandler::evaluate(const GranularSlot* slots)
{
    std::fill(std::begin(offsets), std::end(offsets), 0.0f);
    for (int m = 0; m < kSlotCount; ++m) {
        const GranularSlot& s = slots[m];
        if (!s.enabled || s.source == kNone || s.source >= kSourceCount || s.target >= kTargets)
            continue;
        float x = sources[s.source];
        // A source of 0.5 with min 0.2 and max 1 gives 0.6, which Negative turns into -0.6,
        // Bipolar into 0.2 and Reversed into -0.4. A min above max inverts the source.
        x = s.min + x * (s.max - s.min);
        switch (s.polarity) {
        case 1: x = -x; break;
        case 2: x = 2.0f * x - 1.0f; break;
        case 3: x = x - 1.0f; break;
        default: break;
        }
        // Slots that share a target add up, and the sum isn't limited here.
        offsets[s.target] += kGranularSlotScales[std::min<std::uint32_t>(s.scale, 2)] * amounts[m] * x;
    }
}

} // namespace Ysk::Z5M::Granular
