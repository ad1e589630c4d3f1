#pragma once
// The hyperbolic tangent in double precision without a library call or a branch, within
// 5e-15 of std::tanh everywhere: the saturating filter kernels call it per sample. Pure; any thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

private:
    // e^r for |r| ≤ ln 2 / 2: its Taylor polynomial of degree 11 (error below 3e-15),
    // evaluated in pairs so that the terms run side by side.
    static double expReduced(double r)
    {
        const double r2 = r * r;
        const double r4 = r2 * r2;
        const double r8 = r4 * r4;
        const double p01 = 1.0 + r;
        const double p23 = 1.0 / 2.0 + r * (1.0 / 6.0);
        const double p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
        const double p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
        const double p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
        const double p1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
        return (p01 + r2 * p23) + r4 * (p45 + r2 * p67) + r8 * (p89 + r2 * p1011);
    }
};

} // namespace Ruvaze
