/*
 * Delays a signal by reading one ring at two taps and blending them. A new delay is only noted
 * when it arrives; when a fade ends, the tap faded in becomes the old one and the noted delay
 * becomes the new one.
 */
#include "dsp/blocks/delay/CrossfadeDelay.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

void CrossfadeDelay::prepare(float sampleRate, float maxSeconds)
{
    const double wanted = static_cast<double>(sampleRate) * static_cast<double>(maxSeconds);
    // A NaN, negative or oversized request gives 0, which keeps the buffer already held.
    const std::int32_t newLength = wanted > 0.0 && wanted < static_cast<double>(INT32_MAX)
                                       ? static_cast<std::int32_t>(wanted)
                                       : 0;
    if (newLength > 0 && newLength != allocated) {
        buffer = std::make_unique<float[]>(static_cast<std::size_t>(newLength));
        allocated = newLength;
    }
    length = allocated;
    clear();
    writePosition = 0;
    // At 44100 Hz a fade takes 882 samples.
    fadeStep = sampleRate > 0.0f ? 1.0f / (sampleRate * kFadeSeconds) : 1.0f;
}

void CrossfadeDelay::clear()
{
    if (buffer)
        std::fill(buffer.get(), buffer.get() + allocated, 0.0f);
    fade = 0.0f;
    currentDelay = requestedDelay;
}

float CrossfadeDelay::clampDelay(float delay) const
{
    if (!(delay > 0.0f))
        return 0.0f; // also NaN
    const auto last = static_cast<float>(length - 1);
    return delay < last ? delay : last;
}

float CrossfadeDelay::tap(float delay) const
{
    // Whole samples only: at write position 3 in a ring of 100, a delay of 10.7 gives −7, which
    // wraps to 93.
    std::int32_t at = writePosition - static_cast<std::int32_t>(delay);
    if (at < 0)
        at += length;
    return buffer[static_cast<std::size_t>(at)];
}

float CrossfadeDelay::process(float x, float delaySamples)
{
    if (length <= 0)
        return 0.0f;
    requestedDelay = clampDelay(delaySamples);
    fade += fadeStep;
    // The fade restarts on the tap that had just reached full weight, so the switch makes no jump.
    if (fade > 1.0f) {
        fade = 0.0f;
        previousDelay = currentDelay;
        currentDelay = requestedDelay;
    }
    // Written before the taps are read, so a delay of 0 returns the input itself.
    buffer[static_cast<std::size_t>(writePosition)] = x;
    const float y = (1.0f - fade) * tap(clampDelay(previousDelay)) + fade * tap(clampDelay(currentDelay));
    if (++writePosition >= length)
        writePosition = 0;
    return y;
}

} // namespace Ysk::Z5M
