/*
 * Delays and mixes by blocks: live input goes into one pair of rings while the previous block's
 * processed samples are mixed out of the other pair at the same write position. The rings need a
 * size from ensureSize before storeAndMix runs, and advance must follow each stored piece so that
 * the next one lands behind it.
 */
#include "engine/model/voices/LatencyRings.h"

#include <algorithm>

std::size_t LatencyRings::floorPowerOfTwo(std::int64_t n)
{
    if (n < 1)
        return 0;
    std::uint64_t value = static_cast<std::uint64_t>(n);
    int bits = 0;
    // 1000 passes the test for 8 (leaving 3) and for 1 (leaving 1), so bits is 9 and the result
    // 512.
    for (int shift : { 16, 8, 4, 2, 1 }) {
        if (value >= (std::uint64_t(1) << shift)) {
            value >>= shift;
            bits += shift;
        }
    }
    // Values of 2^32 and more: the halving tests above cover 31 bits.
    while (value > 1) {
        value >>= 1;
        ++bits;
    }
    return std::size_t(1) << std::min(bits, kMaxSizeBits);
}

bool LatencyRings::ensureSize(std::int64_t n)
{
    const std::size_t wanted = floorPowerOfTwo(n);
    // Rounded sizes are compared: going from 600 to 1000 keeps the 512-sample rings, their
    // contents and the write position.
    if (wanted == ringSize)
        return false;
    storage.reset(wanted != 0 ? new float[wanted * kNumRings]() : nullptr);
    for (int r = 0; r < kNumRings; ++r)
        rings[r] = wanted != 0 ? storage.get() + static_cast<std::size_t>(r) * wanted : nullptr;
    ringSize = wanted;
    writePosition = 0;
    ++allocations;
    return true;
}

void LatencyRings::clear()
{
    if (storage)
        std::fill_n(storage.get(), ringSize * kNumRings, 0.0f);
    writePosition = 0;
}

void LatencyRings::storeAndMix(float** inputs, float** outputs, int start, std::size_t length, float mix,
                               bool compensate)
{
    for (int c = 0; c < kNumChannels; ++c) {
        const float* in = inputs[c] + start;
        float* out = outputs[c] + start;
        float* stored = rings[c] + writePosition;
        const float* wet = rings[kNumChannels + c] + writePosition;
        for (std::size_t i = 0; i < length; ++i) {
            const float live = in[i];
            const float dry = compensate ? stored[i] : live;
            stored[i] = live;
            // With dry 1, wet 0.5 and mix 0.25 this gives 0.875.
            out[i] = dry + (wet[i] - dry) * mix;
        }
    }
}

bool LatencyRings::advance(std::size_t length)
{
    writePosition += length;
    if (writePosition < ringSize)
        return false;
    writePosition = 0;
    return true;
}
