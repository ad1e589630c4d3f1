/*
 * Turns parameter values into notes, mode indexes and glide factors, and holds the two ends of a
 * glide: setTarget fixes the snap threshold for a jump, and settle tests it after the caller's
 * glide steps.
 */
#include "engine/modules/filters/FilterControls.h"

#include "framework/voices/TuningScale.h"

#include <algorithm>
#include <cmath>

namespace Vor::Filter {
namespace FilterControls {
namespace {
// Values are held this far out before truncation to an integer.
constexpr double kTruncationLimit = 1.0e6;
} // namespace

float noteFrequency(float note) { return Vudarar::TuningScale::getDefault().getNoteFrequency(note); }

float noteOfFrequency(float hertz) { return Vudarar::TuningScale::getDefault().getNoteFromFrequency(hertz); }

int modeIndex(float value, int numModes)
{
    // With 3 modes, 0.5 scales to 1.5 and gives mode 1. NaN leaves early and the rest is clamped
    // before the cast, since converting NaN or an oversized value to int is undefined.
    const double scaled = static_cast<double>(numModes - 1) * static_cast<double>(value) + 0.5;
    if (!(scaled == scaled))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(scaled, -kTruncationLimit, kTruncationLimit)));
}

int displayModeIndex(float value, int numModes) { return std::clamp(modeIndex(value, numModes), 0, numModes - 1); }

float glideCoefficient(float timeMs, float rate)
{
    if (!(timeMs > 0.0f) || !std::isfinite(timeMs) || !(rate > 0.0f))
        return 0.0f;
    // For 10 ms at 48000 Hz this is exp(−2π / 480) ≈ 0.987. After the full time about 0.0019 of
    // the jump remains, just under kSettleFraction.
    return std::exp(-kTwoPi / (timeMs * kMilli * rate));
}

} // namespace FilterControls

void ParameterSmoother::setTarget(float value)
{
    target = value;
    // Measured from where the value stands now, so a new target in mid-glide gets a new threshold;
    // a jump of 0.1 gives 0.0002.
    const float threshold = FilterControls::kSettleFraction * std::fabs(value - current);
    settleThreshold = static_cast<double>(threshold) < FilterControls::kMinSettleThreshold
                          ? static_cast<float>(FilterControls::kMinSettleThreshold)
                          : threshold;
    settled = value == current;
}

void ParameterSmoother::settle()
{
    settled = settleThreshold > std::fabs(target - current);
    if (settled)
        current = target;
    else
        current = (current + FilterControls::kFlushOffset) - FilterControls::kFlushOffset;
}

} // namespace Vor::Filter
