/*
 * Turns room reverb settings into matrix and filter gains and converts the reverb time to and from
 * text, with no state beyond two constant type objects.
 */
#include "dsp/effects/reverbs/RoomReverbLaws.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/effects/reverbs/engines/TankFilters.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::RoomReverbLaws {

// The two gains add up to g, the level left to a mono signal: v = 1 gives g = 0.595598, same =
// 1.191196 and cross = −0.595598.
Width width(float v)
{
    const float a = v - kWidthCubic * (v - v * v * v);
    const float b = (kWidthSpread * a + kWidthCentre) * 0.5f;
    const float c1 = mix(b);
    const float c2 = mix(1.0f - b);
    const float g = 1.0f - kWidthLevel * a;
    return Width { g * (1.0f - c1 + c2), g * (c1 - c2) };
}

HighCut highCut(float frequency, float rate)
{
    // With c at half of 1 − k, a steady input passes at a gain of 1.
    const float k = TankCrossover::feedbackOf(2.0f * frequency / rate);
    return HighCut { k, (1.0f - k) * 0.5f };
}

vqParameterTypeReverbTime::vqParameterTypeReverbTime() : vqParameterTypeFloat("s", "%.1f", kShortest, kLongest) {}

void vqParameterTypeReverbTime::formatValue(char* out, std::size_t capacity, float v) const
{
    // Returning here also keeps v = 1 away from the division by 1 − v.
    if (v > kInfiniteAbove) {
        ValueText::copy(out, capacity, "+Inf");
        return;
    }
    ValueText::writeFormatted(out, capacity, format, static_cast<double>((kShortest + v) / (1.0f - v)));
}

float vqParameterTypeReverbTime::parseValue(const char* text, float current) const
{
    float t = 0.0f;
    if (ValueText::readFloat(text, t) != 1 || std::isnan(t))
        return current;
    if (t < kShortest)
        return 0.0f;
    // 144 s itself gives 143.55 / 145 = 0.99, the last finite setting.
    if (t > kLongest)
        return 1.0f;
    return (t - kShortest) / (t + 1.0f);
}

const vqParameterTypeExp* typeLowCrossover()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 2000.0f);
    return &type;
}

const vqParameterTypeExp* typeHighCrossover()
{
    static const vqParameterTypeExp type("Hz", nullptr, 2000.0f, 20000.0f);
    return &type;
}

} // namespace Ysk::Z5M::RoomReverbLaws
