#pragma once
// Many steps of a float accumulator x ← x + step at once, landing bit-exactly where the steps
// one by one would: for free-running phases and sweeps advanced while their owner sleeps.
// Plain functions; any thread.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Vudarar::Dsp::FloatStepRun {

// A float's significand spans 2^24 units of the last place of its binade.
constexpr std::int64_t kBinadeUnits = std::int64_t { 1 } << 24;
constexpr std::int64_t kBinadeBottomUnits = kBinadeUnits / 2;
constexpr int kFloatFractionBits = 23;
constexpr std::uint32_t kFloatFractionMask = (1u << kFloatFractionBits) - 1u;
constexpr std::uint32_t kFloatLeadingBit = 1u << kFloatFractionBits;
constexpr int kFloatBias = 127;
constexpr int kDoubleFractionBits = 52;
constexpr int kDoubleBias = 1023;

// 2^e as a double, for e inside the normal doubles, without a call into the maths library.
inline double powerOfTwo(int e)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(e + kDoubleBias) << kDoubleFractionBits;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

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
    // x is its significand (with the leading bit), in [2^23, 2^24), times the binade's last place.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const auto biased = static_cast<int>(bits >> kFloatFractionBits);
    const auto units = static_cast<std::int64_t>((bits & kFloatFractionMask) | kFloatLeadingBit);
    const int placeExponent = biased - kFloatBias - kFloatFractionBits;
    // The step in units of that place, exactly (24 significant bits in a double).
    const double stepUnits = static_cast<double>(step) * powerOfTwo(-placeExponent);
    if (!(std::fabs(stepUnits) < static_cast<double>(kBinadeBottomUnits)))
        return 0;
    auto below = static_cast<std::int64_t>(stepUnits);
    if (static_cast<double>(below) > stepUnits)
        below -= 1;
    const double fraction = stepUnits - static_cast<double>(below);
    if (fraction == 0.5)
        return 0;
    const std::int64_t increment = fraction < 0.5 ? below : below + 1;
    // A sum from u rounds to u + increment while u + stepUnits lies in [2^23, 2^24): up to
    // 2^24 − below − 1 going up, from 2^23 − below going down.
    std::int64_t steps = 0;
    if (stepUnits >= 0.0) {
        const std::int64_t highest = kBinadeUnits - below - 1;
        if (units > highest)
            return 0;
        steps = increment == 0 ? limit : (highest - units) / increment + 1;
    } else {
        const std::int64_t lowest = kBinadeBottomUnits - below;
        if (units < lowest)
            return 0;
        steps = increment == 0 ? limit : (units - lowest) / -increment + 1;
    }
    if (steps > limit)
        steps = limit;
    x = static_cast<float>(static_cast<double>(units + steps * increment) * powerOfTwo(placeExponent));
    return steps;
}

} // namespace Vudarar::Dsp::FloatStepRun
