#pragma once
// The spring tank's dispersion response for working rates above 46000 Hz, made from the one it
// uses up to that rate: the same decaying chirp sampled at the denser rate. The short table holds
// the chirp at 44100 / 3 = 14700 Hz, the long one at 48000 / 3 = 16000 Hz, so long tap m lies at
// m · 44100 / 48000 short taps; its value is the short table's band-limited interpolation there
// (a sinc cut at the short table's Nyquist under a Kaiser window, zero outside the table),
// rounded to a step of 1/32768 like the table it comes from. The chirp is not rescaled: a denser
// sampling of the same response sums 48000 / 44100 as many taps, so the long table's passband
// gain is that much (+0.74 dB) higher. Its taps start a quarter of a short tap early (17 µs), which
// puts the opening tap on −0.03754. Deterministic; felu-spring-table prints it as source.

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace FeluTools {

struct SpringTableRecipe {
    double shortRate = 14700.0; // the short table's sampling: 44100 Hz held for 3 frames
    double longRate = 16000.0;  // the long table's: 48000 Hz held for 3 frames
    double startOffset = -0.25; // short taps from the short table's first tap to the long one's
    int halfWidth = 32;         // short taps each side of the interpolation point
    double kaiserBeta = 9.0;
};

// The short table (in steps) interpolated at `position` short taps, in steps, unrounded.
inline double springTableAt(const std::int16_t* shortTable, int shortTaps, double position,
                            const SpringTableRecipe& recipe = SpringTableRecipe())
{
    using Ysk::Z5M::DspMath::kPiDouble;
    const double window = Ysk::Z5M::DspMath::besselI0(recipe.kaiserBeta);
    const int base = static_cast<int>(std::floor(position));
    double sum = 0.0;
    for (int k = std::max(0, base - recipe.halfWidth + 1); k <= std::min(shortTaps - 1, base + recipe.halfWidth); ++k) {
        const double d = position - k;
        const double r = d / recipe.halfWidth;
        if (std::abs(r) >= 1.0)
            continue;
        const double sinc = d == 0.0 ? 1.0 : std::sin(kPiDouble * d) / (kPiDouble * d);
        sum += shortTable[k] * sinc * Ysk::Z5M::DspMath::besselI0(recipe.kaiserBeta * std::sqrt(1.0 - r * r)) / window;
    }
    return sum;
}

// The long table of `longTaps` taps, in steps.
inline std::vector<std::int16_t> generateLongSpringTable(const std::int16_t* shortTable, int shortTaps, int longTaps,
                                                         const SpringTableRecipe& recipe = SpringTableRecipe())
{
    std::vector<std::int16_t> taps(static_cast<std::size_t>(longTaps));
    const double spacing = recipe.shortRate / recipe.longRate;
    for (int m = 0; m < longTaps; ++m) {
        const double value = springTableAt(shortTable, shortTaps, m * spacing + recipe.startOffset, recipe);
        taps[static_cast<std::size_t>(m)] = static_cast<std::int16_t>(std::lround(value));
    }
    return taps;
}

} // namespace FeluTools
