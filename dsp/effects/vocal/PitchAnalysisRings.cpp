/*
 * Each push steps a write index down, wrapping from 0 to the last slot, so the newest sample sits
 * at the index and older ones follow at rising indices. Filter states and the running sum carry
 * over between pushes, and every fourth push also feeds the decimated ring. prepare sizes both
 * rings and must come before the first push.
 */
#include "dsp/effects/vocal/PitchAnalysisRings.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <cmath>

namespace Ysk::Z5M {

void PitchAnalysisRings::prepare(float sampleRate, float seconds)
{
    capacity = static_cast<std::int32_t>(seconds * sampleRate);
    decimatedCapacityValue = capacity / kDecimation;
    fullRing.resize(capacity, kSpare);
    decimatedRing.resize(decimatedCapacityValue, kSpare);
    highPassCoefficient = Z5Effect::onePoleCoefficient(kHighPassHz / sampleRate);
    // This filter steps once per decimated sample, so its coefficient is worked out at the reduced
    // rate, 11025 Hz for 44100.
    lowPassCoefficient = Z5Effect::onePoleCoefficient(kDecimatedLowPassHz / (sampleRate / kDecimation));
    reset();
}

void PitchAnalysisRings::reset()
{
    fullRing.clear();
    decimatedRing.clear();
    write = decimatedWriteIndex = 0;
    highPass[0] = highPass[1] = 0.0f;
    lowPass[0] = lowPass[1] = 0.0f;
    accumulator = 0.0f;
    filled = 0;
}

void PitchAnalysisRings::push(float left, float right)
{
    // With an empty ring the wrapped index would be -1, outside the data.
    if (capacity < 1 || decimatedCapacityValue < 1)
        return;
    float x = (left + right) * 0.5f;
    onePoleStep(highPass[0], highPassCoefficient, x);
    // Taking the low-passed state away leaves the high-passed sample, which the second stage
    // filters again.
    x -= highPass[0];
    onePoleStep(highPass[1], highPassCoefficient, x);
    x -= highPass[1];
    // The states decay towards denormals in silence.
    for (float& state : highPass)
        if (std::fabs(state) < kStateFlush)
            state = 0.0f;
    if (--write < 0)
        write = capacity - 1;
    fullRing.data[static_cast<std::size_t>(write)] = x;

    accumulator += x;
    if (++filled < kDecimation)
        return;
    const float sum = accumulator;
    accumulator = 0.0f;
    filled = 0;
    const float y = std::fabs(sum) < kZeroBelow ? 0.0f : sum * (1.0f / kDecimation);
    onePoleStep(lowPass[0], lowPassCoefficient, y);
    onePoleStep(lowPass[1], lowPassCoefficient, lowPass[0]);
    if (std::fabs(lowPass[0]) < kZeroBelow)
        lowPass[0] = 0.0f;
    if (std::fabs(lowPass[1]) < kZeroBelow)
        lowPass[1] = 0.0f;
    if (--decimatedWriteIndex < 0)
        decimatedWriteIndex = decimatedCapacityValue - 1;
    decimatedRing.data[static_cast<std::size_t>(decimatedWriteIndex)] = lowPass[1];
}

} // namespace Ysk::Z5M
