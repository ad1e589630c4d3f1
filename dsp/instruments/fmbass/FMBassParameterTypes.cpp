/*
 * Bends normalised positions for an exponential time and swaps the decay's end readings for words;
 * all else goes to vqParameterTypeExp.
 */
#include "dsp/instruments/fmbass/FMBassParameterTypes.h"

#include <cstdio>

namespace Ysk::Z5M {

float vqParameterTypeWarpedExp::warp(float v)
{
    // Squares the distance from the middle but keeps its sign: 0.25 gives w = -0.5 and ends as
    // 0.375.
    const float w = 2.0f * v - 1.0f;
    return (w * (w < 0.0f ? -w : w) + 1.0f) * 0.5f;
}

float vqParameterTypeWarpedExp::toPlain(float v) const { return vqParameterTypeExp::toPlain(warp(v)); }

void vqParameterTypeShapeDec::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v < kTransientBelow) {
        std::snprintf(out, capacity, "Transient");
        return;
    }
    if (v > kInfiniteAbove) {
        std::snprintf(out, capacity, "Inf");
        return;
    }
    vqParameterTypeExp::formatValue(out, capacity, v);
}

void vqParameterTypeShapeDec::getUnit(char* out, std::size_t capacity, float v) const
{
    // The same limits as formatValue, so a word carries no unit.
    if (v < kTransientBelow || v > kInfiniteAbove) {
        if (capacity > 0)
            out[0] = '\0';
        return;
    }
    vqParameterTypeExp::getUnit(out, capacity, v);
}

} // namespace Ysk::Z5M
