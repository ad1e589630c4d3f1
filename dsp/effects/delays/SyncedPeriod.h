#pragma once
// The tempo-synced delays' rule for a period longer than their buffer: halve it until it fits,
// in floating point and a bounded number of times, so that no tempo can hang the audio thread
// or overflow a conversion. Pure function; any thread.

#include <cmath>

namespace Ysk::Z5M::SyncedPeriod {

constexpr int kMaxHalvings = 64;

// Halves samples until factor × samples no longer exceeds limit; a negative, NaN or infinite
// period gives 0. The answer is finite and, for limit ≥ 0, fits.
inline double fit(double samples, double factor, double limit)
{
    if (!(samples >= 0.0) || !std::isfinite(samples))
        return 0.0;
    for (int i = 0; i < kMaxHalvings && factor * samples > limit; ++i)
        samples *= 0.5;
    return factor * samples > limit ? 0.0 : samples;
}

} // namespace Ysk::Z5M::SyncedPeriod
