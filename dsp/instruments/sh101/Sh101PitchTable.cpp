/*
 * Turns a modulation amount into a pitch factor by linear interpolation in an exponential table
 * that the first caller builds behind a once flag.
 */
#include "dsp/instruments/sh101/Sh101PitchTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Ysk::Z5M::SH101 {

namespace {
float gSh101PitchTable[Sh101PitchTable::kSize];
std::once_flag gSh101PitchTableOnce;
} // namespace

const float* Sh101PitchTable::get()
{
    std::call_once(gSh101PitchTableOnce, [] {
        for (int i = 0; i < kSize; ++i)
            gSh101PitchTable[i] = static_cast<float>(
                std::pow(2.0, (2.0 * i / kSpan - 1.0) * static_cast<double>(kOctavesEachWay)));
    });
    return gSh101PitchTable;
}

float Sh101PitchTable::lookup(float x)
{
    const float* table = get();
    float position = (x + 1.0f) * static_cast<float>(kCentre);
    position = position > 0.0f ? std::min(position, static_cast<float>(kSpan)) : 0.0f; // NaN reads entry 0
    // At x = 0.5 position is 732, whose entry is 2^1.5. At x = 1 it is 976, and entry 977 is read
    // with weight 0, still inside the table.
    const int i = static_cast<int>(position);
    return table[i] + (table[i + 1] - table[i]) * (position - static_cast<float>(i));
}

} // namespace Ysk::Z5M::SH101
