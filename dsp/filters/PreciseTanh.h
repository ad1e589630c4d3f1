#pragma once
// The hyperbolic tangent in double precision without a library call or a branch, within
// 5e-15 of std::tanh everywhere: the saturating filter kernels call it per sample, for one value
// or for two lanes (each lane the same as the one-value form). Pure; any thread.

#include "dsp/oscillators/VSimd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Ruvaze {

struct PreciseTanh {
    // tanh(|x|) = 1 − 2 / (e^(2|x|) + 1); past this |x| the double result is 1.
    static constexpr double kSaturated = 20.0;
    static constexpr double kLog2e = 1.4426950408889634;
    // ln 2 in two parts: n · kLn2High is exact for the n that occur.
    static constexpr double kLn2High = 0.6931471803691238;
    static constexpr double kLn2Low = 1.9082149292705877e-10;
    // Adding 1.5 · 2^52 rounds to an integer held in the low bits of the mantissa.
    static constexpr double kRoundingShift = 6755399441055744.0;
    static constexpr std::int64_t kRoundingShiftBits = 0x4338000000000000LL;
    static constexpr std::int64_t kExponentBias = 1023;
    static constexpr int kMantissaBits = 52;

    static double of(double x)
    {
        const double a = 2.0 * std::min(std::fabs(x), kSaturated);
        // e^a = 2^n · e^r with |r| ≤ ln 2 / 2.
        const double shifted = a * kLog2e + kRoundingShift;
        const double n = shifted - kRoundingShift;
        const double r = (a - n * kLn2High) - n * kLn2Low;
        const double er = expReduced(r);
        std::int64_t bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        const std::int64_t scaleBits = (bits - kRoundingShiftBits + kExponentBias) << kMantissaBits;
        double scale;
        std::memcpy(&scale, &scaleBits, sizeof scale);
        const double y = 1.0 - 2.0 / (er * scale + 1.0);
        return std::copysign(y, x);
    }

    // Both lanes by the steps of the one-value form.
    static Vudarar::Dsp::Double2 of(Vudarar::Dsp::Double2 x)
    {
        using Vudarar::Dsp::bitsOf;
        using Vudarar::Dsp::Double2;
        using Vudarar::Dsp::doublesOf;
        using Vudarar::Dsp::Long2;
        const Long2 sign = bitsOf(x) & kSignBit;
        const Double2 magnitude = doublesOf(bitsOf(x) & ~kSignBit);
        // std::min(|x|, kSaturated): the limit only where it is the smaller.
        const Double2 limit = Double2 {} + kSaturated;
        const Double2 a = 2.0 * Vudarar::Dsp::blend(limit < magnitude, limit, magnitude);
        const Double2 shifted = a * kLog2e + kRoundingShift;
        const Double2 n = shifted - kRoundingShift;
        const Double2 r = (a - n * kLn2High) - n * kLn2Low;
        const Double2 er = expReduced(r);
        const Long2 scaleBits = (bitsOf(shifted) - kRoundingShiftBits + kExponentBias) << kMantissaBits;
        const Double2 y = 1.0 - 2.0 / (er * doublesOf(scaleBits) + 1.0);
        return doublesOf((bitsOf(y) & ~kSignBit) | sign);
    }

private:
    static constexpr std::int64_t kSignBit = std::numeric_limits<std::int64_t>::min();

    // e^r for |r| ≤ ln 2 / 2: its Taylor polynomial of degree 11 (error below 3e-15),
    // evaluated in pairs so that the terms run side by side; r is a double or two lanes.
    template <typename T>
    static T expReduced(T r)
    {
        const T r2 = r * r;
        const T r4 = r2 * r2;
        const T r8 = r4 * r4;
        const T p01 = 1.0 + r;
        const T p23 = 1.0 / 2.0 + r * (1.0 / 6.0);
        const T p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
        const T p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
        const T p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
        const T p1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
        return (p01 + r2 * p23) + r4 * (p45 + r2 * p67) + r8 * (p89 + r2 * p1011);
    }
};

} // namespace Ruvaze
