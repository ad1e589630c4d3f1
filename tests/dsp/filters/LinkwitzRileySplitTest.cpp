/*
 * Checks a stereo two-band crossover by its measured frequency response, its prewarp
 * approximations, its cutoff limits and its clearing. For the response, a unit impulse goes
 * through the split one sample at a time, and the recorded branches are transformed at single
 * frequencies. The cutoff has to be set before the impulse, since the coefficients shape
 * everything recorded after it. The remaining tests read the factor, the cutoff or the
 * coefficients directly.
 */
#include "dsp/filters/LinkwitzRileySplit.h"

#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Vudarar::Dsp::LinkwitzRileySplit;

namespace {

// The precision level whose result the tests take as the reference; levels 0 and 1 are compared
// against it.
constexpr long kExact = 2;

struct Responses {
    std::vector<double> low, high, sum;
};

// Impulse responses of the left lane; the right lane gets a scaled copy to show it is separate.
Responses impulseResponses(LinkwitzRileySplit& split, std::size_t length = Felu::Test::kImpulseLength)
{
    Responses r { std::vector<double>(length), std::vector<double>(length), std::vector<double>(length) };
    for (std::size_t n = 0; n < length; ++n) {
        const float in = n == 0 ? 1.0f : 0.0f;
        // Halving is exact in binary floating point, so the right lane should follow the left at
        // half size, and any crosstalk would break the ratio.
        const LinkwitzRileySplit::Output out = split.process(in, 0.5f * in);
        r.low[n] = out.lowLeft;
        r.high[n] = out.highLeft;
        // Added in double, so the recorded sum has no extra float rounding of its own.
        r.sum[n] = static_cast<double>(out.lowLeft) + out.highLeft;
        EXPECT_NEAR(out.lowRight, 0.5f * out.lowLeft, 1e-7f);
    }
    return r;
}

// Undoes the decibel conversion of responseDb: -12.04 dB becomes 0.25.
double amplitude(const std::vector<double>& h, double frequency, double rate)
{
    return std::pow(10.0, Felu::Test::responseDb(h, frequency, rate) / 20.0);
}

} // namespace

// The figures fit branches that fall like four equal one-pole stages, each 0.7071 at the cutoff:
// 0.7071⁴ = 0.25. The branches are in phase there, so they add to 0.5 instead of cancelling.
TEST(LinkwitzRileySplit, EachBranchIsAQuarterAndTheSumHalfAtTheCutoff)
{
    constexpr double kRate = 48000.0;
    LinkwitzRileySplit split;
    split.setCutoff(1000.0f, static_cast<float>(kRate), kExact);
    const Responses r = impulseResponses(split);
    EXPECT_NEAR(amplitude(r.low, 1000.0, kRate), 0.25, 1e-3);
    EXPECT_NEAR(amplitude(r.high, 1000.0, kRate), 0.25, 1e-3);
    EXPECT_NEAR(amplitude(r.sum, 1000.0, kRate), 0.5, 1e-3);
    // The sum already sags below the cutoff: at a tenth of it, (1 + 0.1⁴) / (1 + 0.1²)² = 0.980,
    // which is -0.17 dB.
    EXPECT_NEAR(Felu::Test::responseDb(r.sum, 100.0, kRate), -0.17, 0.03);
    EXPECT_NEAR(amplitude(r.low, 20.0, kRate), 1.0, 1e-3);
    EXPECT_NEAR(amplitude(r.high, 15000.0, kRate), 1.0, 1e-2);
}

TEST(LinkwitzRileySplit, PrewarpFitsAgreeWithTheExactFactor)
{
    // The expected value is that of πx / tan(πx): at x = 0.25 it is (π/4) / 1 = 0.7854.
    for (long precision : { 0L, 1L, kExact })
        EXPECT_NEAR(LinkwitzRileySplit::prewarpFactor(0.25f, precision), 0.7854f, 1e-3) << precision;
    for (float x = 0.0f; x < 0.4f; x += 0.01f) {
        const float exact = LinkwitzRileySplit::prewarpFactor(x, kExact);
        EXPECT_NEAR(LinkwitzRileySplit::prewarpFactor(x, 0), exact, 0.01f) << x;
        EXPECT_NEAR(LinkwitzRileySplit::prewarpFactor(x, 1), exact, 0.01f) << x;
    }
    // At zero that quotient would be 0/0, so its limit, exactly 1, is required.
    EXPECT_EQ(LinkwitzRileySplit::prewarpFactor(0.0f, kExact), 1.0f);
}

TEST(LinkwitzRileySplit, HoldsTheCutoffBetweenZeroAndJustBelowNyquist)
{
    struct Case {
        float frequency;
        float expected;
    };
    // The upper limit is 0.499 of the rate: 0.499 × 44100 = 22005.9. Negative requests end at 0,
    // and values in between pass unchanged.
    const Case cases[] = { { 30000.0f, 22005.9f }, { -50.0f, 0.0f }, { 440.0f, 440.0f } };
    for (const Case& c : cases) {
        LinkwitzRileySplit split;
        split.setCutoff(c.frequency, 44100.0f, 0);
        EXPECT_NEAR(split.getCutoff(), c.expected, 0.01f) << c.frequency;
        const LinkwitzRileySplit::Coefficients& k = split.getCoefficients();
        // The limits are where a tangent or a division could overflow, so the coefficients must be
        // finite there too.
        for (float v : { k.lb0, k.lb1, k.lb2, k.hb0, k.hb1, k.hb2, k.a1, k.a2 })
            EXPECT_TRUE(std::isfinite(v)) << c.frequency;
    }
}

TEST(LinkwitzRileySplit, ClearingZeroesTheStateAndKeepsTheCoefficients)
{
    LinkwitzRileySplit split;
    split.setCutoff(800.0f, 44100.0f, 1);
    // A copy taken before the run, so the later comparison is against the original values.
    const LinkwitzRileySplit::Coefficients before = split.getCoefficients();
    // Opposite constant inputs leave state in both lanes, which gives clear something to erase.
    for (int n = 0; n < 64; ++n)
        split.process(1.0f, -1.0f);
    split.clear();
    const LinkwitzRileySplit::Output silent = split.process(0.0f, 0.0f);
    EXPECT_EQ(silent.lowLeft, 0.0f);
    EXPECT_EQ(silent.highRight, 0.0f);
    EXPECT_EQ(split.getCoefficients().lb0, before.lb0);
    EXPECT_EQ(split.getCoefficients().a2, before.a2);
}
