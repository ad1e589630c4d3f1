/*
 * Keeps delay settings apart from the positions in use: setters only prepare values, and commit()
 * puts them in force together, so an engine can wait until its fade has reached silence. The write
 * index runs downwards, so a read position counts samples back from the newest one.
 */
#include "dsp/effects/reverbs/engines/ReflectionTapLine.h"

#include <algorithm>

namespace Ysk::Z5M {

void ReflectionTapLine::setLength(int newLength)
{
    length = std::max(newLength, 1);
    lastIndex = length - 1;
    const std::int64_t wanted = static_cast<std::int64_t>(length) + 1;
    if (wanted != allocated || storage == nullptr) {
        storage.reset(new float[static_cast<std::size_t>(wanted)]);
        allocated = wanted;
    }
    ring = storage.get();
    // Positions in force outlast a resize and must fit the new ring before the next commit.
    for (int& p : readPositions)
        p = std::min(p, lastIndex);
    clear();
}

void ReflectionTapLine::clear()
{
    if (storage != nullptr)
        std::fill(storage.get(), storage.get() + allocated, 0.0f);
    writeIndex = 0;
    tapSum = 0.0f;
}

int ReflectionTapLine::heldDelay(int samples) const
{
    if (samples < 0)
        return 0;
    return samples >= length ? lastIndex : samples;
}

void ReflectionTapLine::setBaseDelay(int samples)
{
    baseDelay = heldDelay(samples);
}

void ReflectionTapLine::setThroughOffset(int samples)
{
    throughOffset = heldDelay(samples);
}

void ReflectionTapLine::setTaps(const int offsets[kTaps], const float newGains[kTaps], bool newActive)
{
    std::copy(offsets, offsets + kTaps, tapOffsets);
    std::copy(newGains, newGains + kTaps, pendingGains);
    pendingActive = newActive;
}

void ReflectionTapLine::commit()
{
    // Needed although base and through delays are already held, since their sum can pass the end
    // and tap offsets arrive unchecked. With length 100, base 80 and offset 50 make 130, which
    // becomes 99.
    const auto held = [this](int position) { return position >= length || position < 0 ? lastIndex : position; };
    readPositions[0] = held(baseDelay + throughOffset);
    for (int k = 0; k < kTaps; ++k)
        readPositions[k + 1] = held(baseDelay + tapOffsets[k]);
    std::copy(pendingGains, pendingGains + kTaps, gains);
    active = pendingActive;
    // processThrough() leaves tapSum alone, so without this an inactive pattern would keep
    // reporting the old sum.
    tapSum = 0.0f;
}

} // namespace Ysk::Z5M
