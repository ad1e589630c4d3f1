/*
 * Converts between decibels and linear gain and formats a gain for display, with limits at both
 * ends of the scale.
 */
#include "engine/modules/effects/EffectGain.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace Vor {

float dbToGain(float db)
{
    if (db < EffectGain::kSilenceDb)
        return 0.0f;
    // Infinity and NaN both end up at kMaxFiniteDb, since neither compares as less.
    const float limited = db < EffectGain::kMaxFiniteDb ? db : EffectGain::kMaxFiniteDb;
    const float gain = std::exp(limited * EffectGain::kNeperPerDb);
    return std::isfinite(gain) ? gain : std::numeric_limits<float>::max();
}

float gainToDb(float gain)
{
    // The negated test also sends NaN to the floor. Above it, a gain of 0.5 gives about -6.0 dB.
    if (!(gain >= EffectGain::kFloorGain))
        return EffectGain::kFloorDb;
    return std::log(gain) * EffectGain::kDbPerNeper;
}

std::string formatGainDb(float gain)
{
    if (!(gain >= EffectGain::kMinShownGain))
        return EffectGain::kMinusInfinityText;
    return fmt::format("{:.1f} dB", gainToDb(gain));
}

} // namespace Vor
