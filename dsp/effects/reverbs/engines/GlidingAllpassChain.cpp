/*
 * Prepares the rings and delay ramps that process() then reads per sample. A snap applies at once,
 * while a glide only stores steps and a count for process() to use up.
 */
#include "dsp/effects/reverbs/engines/GlidingAllpassChain.h"

#include <algorithm>

namespace Ysk::Z5M {

void GlidingAllpassChain::setLength(std::int32_t newLength)
{
    // At least 2, so maxDelay is at least 1 and the clamps below have a valid range. Delays are
    // kept, so snapDelays must follow a shortening before process() runs.
    length = std::max<std::int32_t>(newLength, 2);
    lastIndex = length - 1;
    maxDelay = static_cast<float>(lastIndex);
    for (std::vector<float>& b : buffers)
        if (b.size() != static_cast<std::size_t>(length + 1))
            b.assign(static_cast<std::size_t>(length + 1), 0.0f);
    clearRings();
}

void GlidingAllpassChain::clearRings()
{
    for (std::vector<float>& b : buffers)
        std::fill(b.begin(), b.end(), 0.0f);
    writeIndex = 0;
}

void GlidingAllpassChain::snapDelays(const float* targets)
{
    for (int i = 0; i < kStages; ++i) {
        delay[i] = glideTarget[i] = std::clamp(targets[i], 1.0f, maxDelay);
        delayStep[i] = 0.0f;
    }
    glideCount = 0;
}

void GlidingAllpassChain::glideTo(const float* targets, std::int32_t samples)
{
    // samples must be at least 1. Going from 100 to 400 in 3 samples gives steps of 100.
    const float share = 1.0f / static_cast<float>(samples);
    for (int i = 0; i < kStages; ++i) {
        glideTarget[i] = std::clamp(targets[i], 1.0f, maxDelay);
        delayStep[i] = (glideTarget[i] - delay[i]) * share;
    }
    glideCount = samples;
}

} // namespace Ysk::Z5M
