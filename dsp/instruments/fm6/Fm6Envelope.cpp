/*
 * Arms an envelope's ramps and picks the stage that follows. A trigger or release sets up a ramp,
 * tick in the header walks it until remaining drops below 0, and the next tick calls nextStage to
 * arm the following one. Ramps start from the current level, so a release joins on wherever the
 * envelope stands.
 */
#include "dsp/instruments/fm6/Fm6Envelope.h"

#include "dsp/instruments/base/voice-managed/RampCurve.h"

#include <algorithm>

namespace Ysk::Z5M::FM6 {

float Fm6Envelope::curveForShape(float shape, std::int64_t samples)
{
    const float held = shape > 0.0f ? std::min(shape, 1.0f) : 0.0f;
    return curveForLength(1.0f - kShapeDepth * held, samples);
}

// With curve 1, ten samples from 0 to 1 give an increment of 0.1; tick works back from the target,
// so its first call yields the start level and the eleventh the target.
void Fm6Envelope::setRamp(std::int64_t samples, float rampTarget, float rampCurve)
{
    target = rampTarget;
    if (samples <= 0) {
        samples = 0;
        level = rampTarget;
        increment = 0.0f;
    } else {
        increment = (rampTarget - level) / static_cast<float>(samples);
    }
    remaining = samples;
    curve = rampCurve;
}

void Fm6Envelope::trigger()
{
    gate = true;
    restart();
}

void Fm6Envelope::restart()
{
    // Cleared before setRamp, which derives the increment from level.
    level = 0.0f;
    target = 0.0f;
    increment = 0.0f;
    remaining = 0;
    if (delaySamples != 0) {
        stage = kDelay;
        setRamp(delaySamples, 0.0f, 1.0f);
    } else {
        stage = kAttack;
        setRamp(attackSamples, 1.0f, attackCurve);
    }
}

void Fm6Envelope::release()
{
    // A one-shot ignores the gate going off and runs through its remaining stages.
    if (mode != kOneShot) {
        stage = kRelease;
        setRamp(releaseSamples, 0.0f, releaseCurve);
    }
    gate = false;
}

void Fm6Envelope::fastRelease(std::int32_t samples)
{
    stage = kRelease;
    setRamp(samples, 0.0f, 1.0f);
    gate = false;
}

void Fm6Envelope::nextStage()
{
    switch (stage) {
    case kDelay:
        stage = kAttack;
        setRamp(attackSamples, 1.0f, attackCurve);
        break;
    case kAttack:
        stage = kDecay;
        setRamp(decaySamples, decayLevel, decayCurve);
        break;
    case kDecay:
        stage = kDecay2;
        setRamp(decay2Samples, sustainLevel, decay2Curve);
        break;
    case kDecay2:
        if (mode == kLoop || mode == kOneShot) {
            stage = kRelease;
            setRamp(releaseSamples, 0.0f, releaseCurve);
        } else {
            stage = kSustain;
            target = sustainLevel;
        }
        break;
    case kSustain:
        break;
    default:
        // A loop starts over while the gate is held; otherwise flat ramps at 0 keep re-arming.
        if (mode == kLoop && gate) {
            restart();
        } else {
            stage = kRelease;
            setRamp(kIdleSamples, 0.0f, 1.0f);
        }
        break;
    }
}

} // namespace Ysk::Z5M::FM6
