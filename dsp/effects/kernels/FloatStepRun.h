#pragma once
// Many steps of a float accumulator x ← x + step at once, landing bit-exactly where the steps
// one by one would: for free-running phases and sweeps advanced while their owner sleeps.
// Plain functions; any thread.

#include <cmath>
#include <cstdint>
#include <limits>

namespace Vudarar::Dsp::FloatStepRun {

// A float's significand spans 2^24 units of the last place of its binade.
constexpr double kBinadeUnits = 16777216.0;
constexpr double kBinadeBottomUnits = kBinadeUnits / 2.0;
constexpr int kSignificandBits = 24;

// Takes up to `limit` steps of x ← x + step on `x` in 0 < x < 1, for as long as every sum stays
// in x's binade: there each sum rounds by the same whole number of units, so the steps add that
// number times their count. Answers the steps taken; 0 where none can be taken this way (x
// outside 0..1 or subnormal, a step as large as the binade, a sum on a rounding tie, the next
// sum leaving the binade): the caller then takes one step by hand and asks again. The results
// stay inside 0..1, so a caller's wrap or reflection at 0 or 1 never falls inside a run.
inline std::int64_t take(float& x, float step, std::int64_t limit)
{
    if (limit <= 0 || !(x >= std::numeric_limits<float>::min()) || !(x < 1.0f) || !std::isfinite(step))
        return 0;
    int exponent = 0;
    std::frexp(x, &exponent); // x in [2^(exponent − 1), 2^exponent)
    const int toUnits = kSignificandBits - exponent;
    const auto units = static_cast<std::int64_t>(std::ldexp(static_cast<double>(x), toUnits));
    // The step in units of the binade's last place, exactly (24 significant bits in a double).
    const double stepUnits = std::ldexp(static_cast<double>(step), toUnits);
    if (!(std::fabs(stepUnits) < kBinadeBottomUnits))
        return 0;
    const double below = std::floor(stepUnits);
    const double fraction = stepUnits - below;
    if (fraction == 0.5)
        return 0;
    const auto increment = static_cast<std::int64_t>(fraction < 0.5 ? below : below + 1.0);
    // A sum from u rounds to u + increment while u + stepUnits lies in [2^23, 2^24).
    std::int64_t steps = 0;
    if (stepUnits >= 0.0) {
        const auto highest = static_cast<std::int64_t>(std::ceil(kBinadeUnits - stepUnits)) - 1;
        if (units > highest)
            return 0;
        steps = increment == 0 ? limit : (highest - units) / increment + 1;
    } else {
        const auto lowest = static_cast<std::int64_t>(std::ceil(kBinadeBottomUnits - stepUnits));
        if (units < lowest)
            return 0;
        steps = increment == 0 ? limit : (units - lowest) / -increment + 1;
    }
    if (steps > limit)
        steps = limit;
    x = static_cast<float>(std::ldexp(static_cast<double>(units + steps * increment), -toUnits));
    return steps;
}

} // namespace Vudarar::Dsp::FloatStepRun
