/*
 * Sizes and clears the rings and keeps the taps within them. The write index runs downwards, so a
 * tap counts how many samples ago the value read was written.
 */
#include "dsp/effects/reverbs/engines/AllpassDiffuserChain.h"

#include <algorithm>

namespace Ysk::Z5M {

namespace {
constexpr int kMinLength = 2;
}

void AllpassDiffuserChain::setLength(int newLength)
{
    length = std::max(newLength, kMinLength);
    lastIndex = length - 1;
    allocateBuffers();
    // The per-sample loop wraps a read position only once, so a tap left beyond a shortened ring
    // would read outside it.
    for (int k = 0; k < kStages; ++k)
        taps[k] = std::min(taps[k], lastIndex);
}

void AllpassDiffuserChain::allocateBuffers()
{
    const std::int64_t wanted = static_cast<std::int64_t>(length) + 1;
    if (length > 0 && (wanted != allocated || storage[0] == nullptr)) {
        for (auto& ring : storage)
            ring.reset(new float[static_cast<std::size_t>(wanted)]);
        allocated = wanted;
    }
    clear();
}

void AllpassDiffuserChain::clear()
{
    for (auto& ring : storage)
        if (ring != nullptr)
            std::fill(ring.get(), ring.get() + allocated, 0.0f);
    writeIndex = 0;
}

void AllpassDiffuserChain::setTap(int stage, float samples)
{
    // Compared in floating point first, so that a huge value cannot overflow the conversion.
    const float upper = static_cast<float>(std::max(lastIndex, 1));
    const float wanted = samples > 0.0f ? samples : 0.0f;
    // With length 100, 41.7 gives tap 42, and 98.2 is held at 99; a negative or NaN delay gives 1.
    taps[stage] = wanted + 1.0f >= upper ? std::max(lastIndex, 1) : static_cast<int>(wanted) + 1;
}

void AllpassDiffuserChain::setTapSamples(int stage, int samples)
{
    taps[stage] = std::clamp(samples, 1, std::max(lastIndex, 1));
}

} // namespace Ysk::Z5M
