/*
 * Checks a one-pole low-pass through its coefficient, its measured gain and its long-run
 * stability. The coefficient tests read the fields right after a cutoff is set. The gain test
 * instead runs a sine through a new filter and compares the output power with a formula. The last
 * test drives the filter hard, lets it decay and then flushes the remaining state.
 */
#include "dsp/filters/OnePoleLowpass.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Vudarar::Dsp::OnePoleLowpass;
using Felu::Test::kTestPi;

namespace {

// Steady-state power gain in dB of a sine at `frequency` through the filter at `rate`.
double measuredGainDb(float cutoff, double frequency, double rate)
{
    OnePoleLowpass filter;
    filter.setNormalizedCutoff(static_cast<float>(cutoff / rate));
    // The first second is discarded so that the start-up transient does not count towards the
    // energy.
    const int settle = static_cast<int>(rate);
    const int measure = static_cast<int>(rate);
    double energy = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const double x = std::sin(2.0 * kTestPi * frequency * n / rate);
        const float y = filter.process(static_cast<float>(x));
        if (n >= settle)
            energy += static_cast<double>(y) * static_cast<double>(y);
    }
    // A second of whole periods: the input's mean square is one half.
    return 10.0 * std::log10(energy / measure / 0.5);
}

} // namespace

TEST(OnePoleLowpass, CoefficientIsTheTangentOfTheClampedCutoff)
{
    struct Case {
        float cycles;
        double expected;
    };
    // Cutoffs are in cycles per sample and held between 0 and 0.4999, short of 0.5 where the
    // tangent has its pole. NaN ends up at 0 as well. The literal 0.1f is widened, not written as
    // 0.1, so the expected tangent uses the same value the filter receives.
    const Case cases[] = { { 0.1f, std::tan(kTestPi * static_cast<double>(0.1f)) },
                           { 0.6f, std::tan(kTestPi * 0.4999) },
                           { 0.49995f, std::tan(kTestPi * 0.4999) },
                           { -0.2f, 0.0 },
                           { std::nanf(""), 0.0 } };
    for (const auto& c : cases) {
        OnePoleLowpass filter;
        filter.setNormalizedCutoff(c.cycles);
        EXPECT_FLOAT_EQ(filter.coefficient, static_cast<float>(c.expected)) << c.cycles;
        EXPECT_FLOAT_EQ(filter.norm, 1.0f / (1.0f + filter.coefficient)) << c.cycles;
    }
}

TEST(OnePoleLowpass, PassesLowsFallsThreeDecibelsAtTheCutoffAndFollowsTheWarpedSlopeAbove)
{
    constexpr double kRate = 96000.0;
    constexpr float kCutoff = 1000.0f;
    const double warpedCutoff = std::tan(kTestPi * kCutoff / kRate);
    for (double frequency : { 50.0, 500.0, 1000.0, 2000.0, 8000.0, 30000.0 }) {
        // The tangents account for frequency warping. At 30000 Hz the ratio is 1.4966 / 0.03274 =
        // 45.7 instead of 30, so the expected gain is -33.2 dB, not -29.5.
        const double ratio = std::tan(kTestPi * frequency / kRate) / warpedCutoff;
        const double expected = -10.0 * std::log10(1.0 + ratio * ratio);
        EXPECT_NEAR(measuredGainDb(kCutoff, frequency, kRate), expected, 0.05) << frequency;
    }
    EXPECT_NEAR(measuredGainDb(kCutoff, kCutoff, kRate), -3.01, 0.05);
}

TEST(OnePoleLowpass, TenSecondsAtTheHighestCutoffStayFiniteAndDecayToZero)
{
    OnePoleLowpass filter;
    filter.setNormalizedCutoff(1.0f);
    std::vector<float> out(480000);
    std::uint32_t seed = 1;
    for (float& y : out) {
        // Unsigned arithmetic wraps by definition, which gives a repeatable sequence; one bit of
        // it chooses the sign of a full-scale input.
        seed = seed * 1664525u + 1013904223u;
        y = filter.process(seed & 0x10000u ? 1.0f : -1.0f);
    }
    EXPECT_TRUE(Felu::Test::allFiniteAndNormal(out));

    // A low cutoff makes the state fade gradually over the silence that follows, so it passes
    // through the tiny values flushDenormals is there to clear.
    filter.setNormalizedCutoff(0.001f);
    for (int n = 0; n < 200000; ++n)
        filter.process(0.0f);
    filter.flushDenormals();
    EXPECT_EQ(filter.state, 0.0f) << "a state that decayed below the floor is cleared";
}
