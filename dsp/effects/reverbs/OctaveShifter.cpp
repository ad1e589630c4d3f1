/*
 * Raises a signal by an octave from one circular buffer: the write index steps by one and the four
 * read heads by two, while a window silences each head as it crosses the write index. setSize has
 * to run before process, which needs the buffer and the window scale. advanceSilent moves the
 * indices alike without touching samples.
 */
#include "dsp/effects/reverbs/OctaveShifter.h"

#include <algorithm>
#include <cstdlib>

namespace Ysk::Z5M {

bool OctaveShifter::setSize(std::int32_t size)
{
    size = std::max<std::int32_t>(size, kHeads);
    if (size == buffer.length && buffer.data != nullptr)
        return false;
    buffer.resize(size, 0);
    placeHeads();
    windowScale = 2.0f / static_cast<float>(size);
    return true;
}

void OctaveShifter::placeHeads()
{
    const std::int32_t size = buffer.length;
    writeIndex = 0;
    heads[0] = 1;
    heads[1] = size / 4;
    heads[2] = size / 2;
    heads[3] = 3 * size / 4;
}

void OctaveShifter::advanceSilent(std::int64_t numFrames)
{
    const std::int32_t n = buffer.length;
    if (n <= 0 || numFrames <= 0)
        return;
    // Per sample the write position moves by one and each head by two.
    const auto steps = static_cast<std::int32_t>(numFrames % n);
    writeIndex = (writeIndex + steps) % n;
    for (std::int32_t& h : heads)
        h = static_cast<std::int32_t>((static_cast<std::int64_t>(h) + 2 * static_cast<std::int64_t>(steps)) % n);
}

float OctaveShifter::process(float x, float feedback)
{
    const std::int32_t n = buffer.length;
    const std::int32_t half = n / 2;
    float* b = buffer.data.get();
    float y = 0.0f;
    for (std::int32_t& h : heads) {
        const std::int32_t next = h + 1 < n ? h + 1 : 0;
        const float pair = b[h] + b[next];
        h = next + 1 < n ? next + 1 : 0;
        // The window is the circular distance to the write index: with n = 8, h = 7 and writeIndex
        // = 1, dist 6 becomes 2, weighted 2 × 2/8 = 0.5.
        const std::int32_t dist = std::abs(h - writeIndex);
        const std::int32_t window = dist < half ? dist : n - dist;
        y += static_cast<float>(window) * windowScale * pair;
    }
    y *= kOutputScale;
    b[writeIndex] = feedback * y + x;
    writeIndex = writeIndex + 1 < n ? writeIndex + 1 : 0;
    return y;
}

} // namespace Ysk::Z5M
