/*
 * Keeps both peak arrays behind one rotating start: reads are shifted by writeIndex, while writes
 * name a raw slot. To append a point, a script shifts first and then writes to the slot the shift
 * answered.
 */
#include "framework/ui/RingSampleProvider.h"

#include <cstdint>

namespace Vudarar {

RingSampleProvider::RingSampleProvider(std::size_t n) : positive(n), negative(n)
{
    // The product is taken in 64 bits so that it cannot wrap where size_t has 32. With n = 4 the
    // points are 0, 1/16, 4/16 and 9/16.
    const auto squareOfCount = static_cast<float>(static_cast<std::uint64_t>(n) * n);
    for (std::size_t i = 0; i < n; ++i) {
        positive[i] = static_cast<float>(static_cast<std::uint64_t>(i) * i) / squareOfCount;
        negative[i] = -positive[i];
    }
}

float RingSampleProvider::getSample(std::size_t index) const
{
    const std::size_t n = positive.size();
    if (index >= n)
        return 0.0f; // script indices reach here: no exception may unwind through the script engine
    std::size_t slot = index + writeIndex;
    if (slot >= n)
        slot -= n;
    return peakMode == kPeakNegative ? negative[slot] : positive[slot];
}

void RingSampleProvider::setSample(std::size_t, std::size_t index, float value)
{
    if (index >= positive.size())
        return;
    if (value > 0.0f) {
        positive[index] = value;
    } else if (value < 0.0f) {
        negative[index] = value;
    } else {
        positive[index] = 0.0f;
        negative[index] = 0.0f;
    }
}

std::size_t RingSampleProvider::shiftSamples()
{
    // With n = 4 and writeIndex 0 this answers 0, and position 3 then reads slot 3 + 1 - 4 = 0.
    const std::size_t previous = writeIndex;
    ++writeIndex;
    if (writeIndex >= positive.size())
        writeIndex = 0;
    return previous;
}

} // namespace Vudarar
