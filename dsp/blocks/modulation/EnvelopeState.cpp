/*
 * Runs one voice's envelope as a chain of segments, each described by target + x × offset with x
 * falling from 1 to 0. setStage takes the value reached so far as the start of the next segment,
 * so stages join without a jump, and setRate turns length and curve into the per-sample factors.
 * start must come first, since it stores the shared parameter block the other calculations read.
 * refresh brings later parameter changes into a stage already running.
 */
#include "dsp/blocks/modulation/EnvelopeState.h"

#include "dsp/blocks/modulation/Z5EnvelopeTime.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace EnvelopeStateHelpers {
constexpr float kHalf = 0.5f;
} // namespace EnvelopeStateHelpers

void EnvelopeState::reset()
{
    stage = EnvelopeParams::kOff;
    x = 1.0f;
    m = 1.0f;
    increment = 0.0f;
    target = 0.0f;
    offset = 0.0f;
    velocityFactor = 0.0f;
    keyTimeFactor = 0.0f;
    velocityModulation = 0.0f;
    snapshot = 0;
    delayCounter = 0.0f;
    delayLength = 0.0f;
    gate = 0.0f;
}

// Blends from the sensitivity gain s at velocity 0 to 1 at full velocity; kInverse runs the other
// way. With s = 0.063 and velocity 0.5, kLinear gives about 0.53, kNormal 0.41 and kDecibels 0.25.
float EnvelopeState::velocityFactorFor(float velocity) const
{
    const float s = params->sensitivityGain;
    switch (params->velocityCurve) {
    case EnvelopeParams::kInverse: return velocity * velocity * s + (1.0f - velocity * velocity);
    case EnvelopeParams::kLinear: return (1.0f - velocity) * s + velocity;
    case EnvelopeParams::kNormal: {
        const float n = (velocity * velocity + velocity) * EnvelopeStateHelpers::kHalf;
        return n + (1.0f - n) * s;
    }
    case EnvelopeParams::kSquared: return (1.0f - velocity * velocity) * s + velocity * velocity;
    case EnvelopeParams::kCubed: {
        const float n = velocity * velocity * velocity;
        return n + (1.0f - n) * s;
    }
    case EnvelopeParams::kDecibels: return std::exp((1.0f - velocity) * params->sensitivity);
    // An unknown curve keeps the factor from before.
    default: return velocityFactor;
    }
}

float EnvelopeState::start(EnvelopeParams* p, float velocity, float key)
{
    // Stored first because velocityFactorFor reads it; p must not be null.
    params = p;
    snapshot = p->changeCounter;
    // Zero at full velocity, so the settings then apply unchanged; at velocity 0.5 a time amount
    // of 0.4 shortens the time value by 0.2.
    velocityModulation = velocity - 1.0f;
    velocityFactor = velocityFactorFor(velocity);
    delayLength = p->delaySamples;
    delayCounter = 0.0f;
    keyTimeFactor = std::exp(p->keyToTime * key);
    keyPosition = key;
    ignoreRelease = 0;
    gate = 1.0f;
    // The attack stage reads its starting value from target, so the start level is placed there
    // before setStage.
    target = velocityFactor * p->startLevel;
    startValue = target;
    x = 1.0f;
    offset = 0.0f;
    setStage(EnvelopeParams::kAttack);
    return target + x * offset;
}

// Consumes the pending time override, so it is called once per segment set up. The key factor and,
// when synced, the tempo factor scale the result in samples.
float EnvelopeState::stageTime(int s)
{
    const EnvelopeParams::Segment& segment = params->segments[s];
    const float t = params->applyTimeOverride(segment.time + segment.timeVelocity * velocityModulation + timeOffsets[s]);
    float length = params->sampleRate * Z5EnvelopeTime::typeSegmentTime()->toPlain(t) * keyTimeFactor;
    if (params->sync != 0)
        length *= params->tempoFactor;
    return length;
}

// The same sum as in stageTime, but without consuming the override, so it can be tested before the
// hold is entered.
float EnvelopeState::holdTime() const
{
    const EnvelopeParams::Segment& hold = params->segments[EnvelopeParams::kHold];
    return hold.time + hold.timeVelocity * velocityModulation + timeOffsets[EnvelopeParams::kHold];
}

float EnvelopeState::sustainTarget() const
{
    // Velocity acts before the squaring: level 0.8 with amount 0.4 at velocity 0.5 is 0.6, squared
    // 0.36.
    const float level = std::clamp(params->sustainLevel + params->sustainVelocity * velocityModulation, 0.0f, 1.0f);
    return level * level * velocityFactor;
}

void EnvelopeState::setRate(float length, float curve)
{
    if (length < 1.0f)
        length = kShortestLength;
    const float c = 2.0f * (EnvelopeStateHelpers::kHalf - curve);
    // Curve 0.5 is a straight line, 100 samples giving −0.01 each. It has its own branch because
    // the formula below divides by zero when c is 0.
    if (std::fabs(c) <= kLinearCurveBelow) {
        m = 1.0f;
        increment = -1.0f / length;
        return;
    }
    const float a = kCurveLog * c;
    // Over `length` steps m multiplies up to exp(a); the increment is chosen so that x = x × m +
    // increment, started at 1, arrives at 0 on the last of them.
    m = std::exp(a / length);
    increment = (m - 1.0f) / (std::exp(-a) - 1.0f);
}

void EnvelopeState::setUpSegment(float current, float length, float curve, bool attack)
{
    // An attack shorter than one sample moves its start towards the target at once, so the value
    // start returns already includes that move.
    if (attack && length < 1.0f) {
        const float rest = 1.0f - kShortestLength;
        current += (target - current) * rest * rest;
    }
    offset = current - target;
    x = 1.0f;
    setRate(length, curve);
}

float EnvelopeState::settledValue() const
{
    // The last step can take x below 0, which would carry the value past the target.
    return target + std::max(x, 0.0f) * offset;
}

void EnvelopeState::turnOff()
{
    stage = EnvelopeParams::kOff;
    target = 0.0f;
    offset = 0.0f;
    x = 1.0f;
    m = 1.0f;
    increment = 0.0f;
}

void EnvelopeState::setStage(int s)
{
    if (params == nullptr) {
        turnOff();
        return;
    }
    const EnvelopeParams::Segment* segments = params->segments;
    switch (s) {
    case EnvelopeParams::kAttack: {
        stage = s;
        // Read from target, not settledValue: start and restart put the starting value there. It
        // must be saved before the next line overwrites it.
        const float current = target;
        target = velocityFactor * segments[s].level;
        setUpSegment(current, stageTime(s), segments[s].curve, true);
        return;
    }
    case EnvelopeParams::kHold: {
        // A hold without length is passed over entirely, so its level is never aimed at.
        if (holdTime() <= 0.0f) {
            setStage(EnvelopeParams::kDecay);
            return;
        }
        stage = s;
        const float current = settledValue();
        target = velocityFactor * segments[s].level;
        setUpSegment(current, stageTime(s), segments[s].curve, false);
        return;
    }
    case EnvelopeParams::kDecay: {
        stage = s;
        const float current = settledValue();
        target = sustainTarget();
        setUpSegment(current, stageTime(s), segments[s].curve, false);
        return;
    }
    case EnvelopeParams::kSlope: {
        // A voice that ignores release has nothing to end a sustain, so it goes from the decay
        // straight to the release.
        if (ignoreRelease != 0) {
            setStage(EnvelopeParams::kRelease);
            return;
        }
        const EnvelopeParams::Segment& slope = segments[EnvelopeParams::kSlope];
        const float current = settledValue();
        // A negative level is the flat sustain: the value reached is frozen with m = 1 and no
        // increment. If it is already 0, the release stage turns the envelope off.
        if (slope.level < 0.0f) {
            if (current <= 0.0f) {
                setStage(EnvelopeParams::kRelease);
                return;
            }
            stage = s;
            target = current;
            offset = 0.0f;
            x = 1.0f;
            m = 1.0f;
            increment = 0.0f;
            return;
        }
        stage = s;
        // The slope uses the decay's time offset and, unlike stageTime, no tempo factor.
        const float t = params->applyTimeOverride(slope.time + slope.timeVelocity * velocityModulation
                                                  + timeOffsets[EnvelopeParams::kDecay]);
        const float length = std::max(
            1.0f, params->sampleRate * Z5EnvelopeTime::typeSegmentTime()->toPlain(t) * keyTimeFactor);
        target = slope.level * velocityFactor;
        setUpSegment(current, length, slope.curve, false);
        return;
    }
    case EnvelopeParams::kRelease:
    case EnvelopeParams::kForcedRelease: {
        gate = 0.0f;
        // Nothing has sounded while the delay runs: the value is the start value.
        const float current = delayCounter < delayLength ? startValue : settledValue();
        // Ends the delay, and so must follow the comparison above.
        delayCounter = delayLength;
        if (current <= 0.0f) {
            turnOff();
            return;
        }
        stage = s;
        target = 0.0f;
        // Replaces the key factor of the earlier stages, and has to be set before stageTime uses
        // it.
        keyTimeFactor = std::exp(params->keyToReleaseTime * keyPosition);
        setUpSegment(current, std::max(1.0f, stageTime(s)), segments[s].curve, false);
        return;
    }
    default: turnOff(); return;
    }
}

void EnvelopeState::release(bool force)
{
    // Only a forced release gets through when releases are ignored. An envelope already off is
    // left alone.
    if (ignoreRelease != 0 && !force)
        return;
    if (stage >= EnvelopeParams::kOff)
        return;
    timeOffsets[EnvelopeParams::kForcedRelease] = 0.0f;
    setStage(force ? EnvelopeParams::kForcedRelease : EnvelopeParams::kRelease);
}

void EnvelopeState::restart()
{
    if (params == nullptr)
        return;
    // Retriggers from the level now sounding instead of the start level, with the delay skipped,
    // so a repeated note does not drop first.
    const float current = stage >= EnvelopeParams::kOff ? 0.0f : std::max(settledValue(), 0.0f);
    delayCounter = delayLength;
    gate = 1.0f;
    target = current;
    x = 1.0f;
    offset = 0.0f;
    setStage(EnvelopeParams::kAttack);
}

void EnvelopeState::refresh()
{
    // The sustain slope, the forced release and the off state keep the values they were entered
    // with. The snapshot is not updated for them, so a change made during the slope is still
    // picked up in the release.
    if (params == nullptr || params->changeCounter == snapshot || stage == EnvelopeParams::kSlope
        || stage > EnvelopeParams::kRelease)
        return;
    snapshot = params->changeCounter;
    if (stage == EnvelopeParams::kHold || stage == EnvelopeParams::kDecay) {
        const float newTarget = stage == EnvelopeParams::kHold
                                    ? velocityFactor * params->segments[EnvelopeParams::kHold].level
                                    : sustainTarget();
        if (newTarget != target) {
            // The present value is taken before the target changes and becomes the start of a
            // fresh segment, which avoids a jump. With an unchanged target x is kept and only the
            // speed changes.
            const float current = output();
            target = newTarget;
            offset = current - target;
            x = 1.0f;
        }
    }
    float length = stageTime(stage);
    if (stage == EnvelopeParams::kRelease)
        length = std::max(1.0f, length);
    setRate(length, params->segments[stage].curve);
}

} // namespace Ysk::Z5M
