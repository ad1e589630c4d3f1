/*
 * Each tick moves the value by a fixed fraction of its remaining distance, through a member
 * pointer that selects either the glide or an empty step. setTarget derives the tolerance from the
 * new jump and selects the glide. The glide selects the empty step again once the distance is
 * within that tolerance.
 */
#include "dsp/blocks/smoothing/ValueSmoother.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {
constexpr float kMsPerSecond = 1000.0f;
constexpr float kUlpsOfTolerance = 2.0f;
} // namespace

void ValueSmoother::init(float value)
{
    timeMs = kDefaultTimeMs;
    sampleRate = kDefaultSampleRate;
    tolerance = 0.0f;
    updateCoefficient();
    setValue(value);
}

void ValueSmoother::setValue(float value)
{
    current = target = value;
    settled = 1;
    step = &ValueSmoother::stepNothing;
}

void ValueSmoother::setSampleRate(float rate)
{
    sampleRate = rate;
    updateCoefficient();
}

void ValueSmoother::setTimeMs(float ms)
{
    timeMs = ms;
    updateCoefficient();
}

void ValueSmoother::updateCoefficient()
{
    // The defaults, 30 ms at 44100 Hz, give 1 / 1323, about 0.00076 per tick.
    coefficient = 1.0f / (timeMs / kMsPerSecond * sampleRate);
}

void ValueSmoother::recomputeTolerance()
{
    // For a target of 0 this part is 0, so a jump from 1 to 0 settles within 0.01.
    const float ulps = kUlpsOfTolerance * std::fabs(std::nextafter(target, 2.0f * target) - target);
    tolerance = std::max(ulps, kRelativeTolerance * std::fabs(target - current));
}

bool ValueSmoother::checkSettled()
{
    settled = tolerance >= std::fabs(target - current) ? 1 : 0;
    return settled != 0;
}

void ValueSmoother::setTarget(float x)
{
    // Keeps the running glide's tolerance; recomputing it from the shorter remaining distance
    // would prolong the glide.
    if (x == target)
        return;
    target = x;
    recomputeTolerance();
    if (checkSettled()) {
        current = target;
        step = &ValueSmoother::stepNothing;
    } else {
        step = &ValueSmoother::stepGlide;
    }
}

void ValueSmoother::stepGlide()
{
    current += (target - current) * coefficient;
    if (checkSettled()) {
        current = target;
        step = &ValueSmoother::stepNothing;
    }
}

} // namespace Ysk::Z5M
