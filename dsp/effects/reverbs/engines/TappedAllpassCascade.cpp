/*
 * Prepares the state the inline per-sample process runs on: ring size, stage read positions,
 * allpass coefficients, tap blend and damping filters. setSampleRate comes first, because stage
 * delays are counted in samples and setLength returns early while there is no ring. The cut
 * setters may come before it: they store their value, and setSampleRate designs the filters from
 * what is stored.
 */
#include "dsp/effects/reverbs/engines/TappedAllpassCascade.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

void TappedAllpassCascade::setSampleRate(float rate)
{
    sampleRate = rate;
    lastIndex = static_cast<std::int32_t>(kRingSeconds * rate);
    ringLength = lastIndex + 1;
    if (ring.size() != static_cast<std::size_t>(ringLength))
        ring.assign(static_cast<std::size_t>(ringLength), 0.0f);
    else
        std::fill(ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    // Every stage now sits on the write position, so the cascade has no delays until setLength
    // spreads them.
    for (std::int32_t& index : stageIndex)
        index = 0;
    lowCutFilter.setFirstOrderHighpass(true, lowCut, sampleRate);
    designHighCut(true);
}

void TappedAllpassCascade::setLength(float seconds, float spread)
{
    if (ringLength <= 0)
        return;
    // Every stage read stays inside the ring however long a length is asked for.
    float p = seconds * sampleRate;
    // The negated test also turns NaN into 0, which would otherwise reach the integer cast.
    if (!(p > 0.0f))
        p = 0.0f;
    p = std::min(p, static_cast<float>(lastIndex));
    float s = std::isnan(spread) ? kMinSpread : std::clamp(spread, kMinSpread, kMaxSpread);
    const float r = std::pow(s, kSpreadExponent);
    // Works back from the last stage at the full length, shrinking by r each time. At 48000 Hz, 1
    // s and spread 0.5, r is about 0.948, stage 9 lands 48000 samples away and stage 0 about
    // 29706.
    float power = p;
    for (int k = kStages - 1; k >= 0; --k) {
        std::int32_t index = writeIndex + static_cast<std::int32_t>(power);
        // One subtraction is enough, since both the write index and the offset are at most
        // lastIndex.
        if (index >= ringLength)
            index -= ringLength;
        stageIndex[k] = index;
        power *= r;
    }
}

std::int32_t TappedAllpassCascade::getStageOffset(int k) const
{
    const std::int32_t d = stageIndex[k] - writeIndex;
    return d < 0 ? d + ringLength : d;
}

void TappedAllpassCascade::setCoefficientRange(float first, float last)
{
    // Dividing by ten, not nine, leaves last itself unreached: 0 to 1 ends at 0.9 in stage 9.
    const float increment = (last - first) / static_cast<float>(kStages);
    float c = first;
    for (float& coefficient : coefficients) {
        coefficient = c;
        c += increment;
    }
}

void TappedAllpassCascade::setHighCut(float hz)
{
    if (hz < kMaxHighCut) {
        highCut = hz;
        highCutOpening = 0.0f;
    } else {
        highCut = kMaxHighCut;
        // 25000 Hz keeps the 20000 Hz design and opens it by 0.5.
        highCutOpening = std::min(1.0f, (hz - kMaxHighCut) / kOpeningSpan);
    }
    if (sampleRate > 0.0f)
        designHighCut(false);
}

void TappedAllpassCascade::setLowCut(float hz)
{
    lowCut = hz;
    if (sampleRate > 0.0f)
        lowCutFilter.setFirstOrderHighpass(false, lowCut, sampleRate);
}

void TappedAllpassCascade::designHighCut(bool reset)
{
    highCutFilter.setFirstOrderLowpass(reset, highCut, sampleRate);
    if (highCutOpening > 0.0f)
        highCutFilter.smoothTowardsOne(highCutOpening);
}

void TappedAllpassCascade::setTapPosition(float x)
{
    const float held = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, static_cast<float>(kStages - 1));
    // Stopping at stage 8 keeps tapNext in the array: x = 9 becomes stage 8 with fraction 1.
    tapStage = std::min(static_cast<int>(held), kStages - 2);
    tapNext = tapStage + 1;
    tapFraction = held - static_cast<float>(tapStage);
}

void TappedAllpassCascade::Damping::design(float rate, float lowCutHz, float highCutHz)
{
    highpass.setFirstOrderHighpass(true, lowCutHz, rate);
    // Must follow the same rule as setHighCut and designHighCut, or a loop computed from this copy
    // would differ from the running one.
    if (highCutHz < kMaxHighCut) {
        lowpass.setFirstOrderLowpass(true, highCutHz, rate);
    } else {
        lowpass.setFirstOrderLowpass(true, kMaxHighCut, rate);
        lowpass.smoothTowardsOne(std::min(1.0f, (highCutHz - kMaxHighCut) / kOpeningSpan));
    }
}

float TappedAllpassCascade::loopMagnitude(float f) const
{
    return highCutFilter.getMagnitude(f) * lowCutFilter.getMagnitude(f);
}

} // namespace Ysk::Z5M
