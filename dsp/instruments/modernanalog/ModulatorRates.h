#pragma once
// Note lengths, rate-modulation multipliers and the smoother coefficient that the modern
// analogue modulators share. Constant data and pure functions; any thread.

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

namespace ModulatorRates {

constexpr int kDivisionCount = 23;
constexpr int kLastDivision = kDivisionCount - 1;
// Note lengths in eighth notes, ascending: "1/64" (0.125) … "8/4" (16).
constexpr float kEighthLengths[kDivisionCount] = { 0.125f, 1.0f / 6.0f, 0.1875f, 0.25f, 1.0f / 3.0f, 0.375f,
                                                   0.5f,   2.0f / 3.0f, 0.75f,   1.0f,  4.0f / 3.0f, 1.5f,
                                                   2.0f,   8.0f / 3.0f, 3.0f,    4.0f,  5.0f,        6.0f,
                                                   7.0f,   8.0f,        10.0f,   12.0f, 16.0f };
// Rate multipliers of a synced rate modulation, by the index of the amount.
constexpr int kMultiplierCount = 12;
constexpr int kLastMultiplier = kMultiplierCount - 1;
constexpr float kMultipliers[kMultiplierCount] = { 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f, 24.0f, 32.0f };
// A free rate modulation of amount m multiplies by 1 + kFreeDepth × m (or divides by 1 − kFreeDepth × m).
constexpr float kFreeDepth = 32.0f;
// The smoother and decay coefficients: ((x² − x) × kCurve + kLinear) × x.
constexpr float kCurve = 17.7f;
constexpr float kLinear = 6.28f;

// The one-pole coefficient for the normalised frequency x (frequency × tick period).
inline float smootherCoefficient(float x) { return ((x * x - x) * kCurve + kLinear) * x; }

// The multiplier table's index for a rounded amount, held to the table (NaN counts as 0).
inline int multiplierIndex(float scaled)
{
    if (!(scaled > 0.0f))
        return 0;
    return scaled < static_cast<float>(kLastMultiplier) ? static_cast<int>(scaled) : kLastMultiplier;
}

// Synced modulation: the table entry nearest 11 × |m|, its inverse for m < 0.
inline float syncedRateModulation(float m)
{
    if (m >= 0.0f)
        return kMultipliers[multiplierIndex(static_cast<float>(kLastMultiplier) * m + 0.5f)];
    return 1.0f / kMultipliers[multiplierIndex(0.5f - static_cast<float>(kLastMultiplier) * m)];
}

// Free modulation: 1 + 32 × m above 0, 1 / (1 − 32 × m) otherwise.
inline float freeRateModulation(float m)
{
    if (m > 0.0f)
        return 1.0f + kFreeDepth * m;
    return 1.0f / (1.0f - kFreeDepth * m);
}

} // namespace ModulatorRates

} // namespace Ysk::Z5M
