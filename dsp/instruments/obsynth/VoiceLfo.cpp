/*
 * Produces one modulation value per call to next, from a phase that wraps by 2 at the end of each
 * cycle. The shape value is mapped by direction, then scaled by depth and the fade-in ramp. A
 * finished one-shot repeats the held value until restart clears it.
 */
#include "dsp/instruments/obsynth/VoiceLfo.h"

#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

float VoiceLfo::shapeValue(float p) const
{
    switch (shape) {
    case kSine:
        // A parabola in place of a sine: 0.5 at p = -1 and 0, 1 at p = -0.5, 0 at p = 0.5.
        return 0.5f - 2.0f * p * (1.0f - std::fabs(p));
    case kTriangle:
        return 1.0f - std::fabs(p);
    case kRampUp:
        return (p + 1.0f) * 0.5f;
    case kRampDown:
        return 1.0f - (p + 1.0f) * 0.5f;
    case kSquare:
        return p < 0.0f ? 0.0f : 1.0f;
    case kRandom1:
        return random;
    case kRandom2:
        // Glides from the previous value at p = -1 to the current one at p = 1, so cycles join
        // without a step.
        return random + (previousRandom - random) * (1.0f - p) * 0.5f;
    case kPitchStepper: {
        const int count = std::clamp(static_cast<int>(stepCount), 1, kMaxSteps);
        // With 4 steps, p = 0.25 gives 2.5 and so step 2; the clamp keeps the index inside the
        // array.
        const int i = std::clamp(static_cast<int>((p + 1.0f) * stepCount * 0.5f), 0, count - 1);
        return steps[i];
    }
    default:
        return 0.5f;
    }
}

float VoiceLfo::next()
{
    if (delay > 0) {
        --delay;
        return 0.0f;
    }
    float p = phase + phaseOffset;
    // The offset is added once but stays in the phase, which continues from p.
    phaseOffset = 0.0f;
    if (p >= 1.0f) {
        if (oneShot != 0)
            oneShotFinished = 1;
        p -= 2.0f;
        if (shape == kRandom1 || shape == kRandom2) {
            previousRandom = random;
            random = randomUnipolar();
        }
    }
    phase = p + increment;
    if (oneShotFinished != 0)
        return held;
    held = (shapeValue(p) * directionScale + directionOffset) * depth * ramp;
    ramp += rampIncrement;
    if (ramp > 1.0f) {
        ramp = 1.0f;
        rampIncrement = 0.0f;
    }
    return held;
}

void VoiceLfo::setDirection(std::int32_t direction)
{
    switch (direction) {
    case kDown:
        directionScale = -1.0f;
        directionOffset = 0.0f;
        break;
    case kBoth:
        directionScale = 2.0f;
        directionOffset = -1.0f;
        break;
    default:
        directionScale = 1.0f;
        directionOffset = 0.0f;
        break;
    }
}

void VoiceLfo::setShape(std::uint32_t s)
{
    shape = s;
    if (s == kRandom1 || s == kRandom2) {
        previousRandom = random;
        random = randomUnipolar();
    }
}

void VoiceLfo::restart(std::int32_t delaySamples, std::int32_t rampSamples)
{
    phase = -1.0f;
    oneShotFinished = 0;
    delay = std::max(delaySamples, 0);
    if (rampSamples > 0) {
        ramp = 0.0f;
        rampIncrement = 1.0f / static_cast<float>(rampSamples);
    } else {
        ramp = 1.0f;
        rampIncrement = 0.0f;
    }
}

} // namespace Ysk::Z5M
