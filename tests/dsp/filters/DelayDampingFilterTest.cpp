/*
 * Checks DelayDampingFilter, a filter over four lanes whose Mix decides whether it acts as a low
 * or a high pass. filterAt sets the mix and a frequency given as a fraction of the sample rate,
 * and measuredGainDb runs a sine through a copy to read the settled gain. Further tests cover the
 * coefficients, the limits on the frequency, the bounds on the states s1 and s2, and the glide of
 * the current mix towards its target, which advances with each process call.
 */
#include "dsp/filters/DelayDampingFilter.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using Felu::Test::kTestPi;
using Vudarar::Dsp::DelayDampingFilter;
using Vudarar::Dsp::Float4;

namespace {
namespace DelayDampingFilterTestHelpers {
constexpr double kRate = 44100.0;
} // namespace DelayDampingFilterTestHelpers

// Steady-state gain in dB of a sine at `frequency` in the left lane (the right lane carries
// the same sine inverted and must give the inverted output).
double measuredGainDb(DelayDampingFilter filter, double frequency)
{
    const int settle = static_cast<int>(DelayDampingFilterTestHelpers::kRate);
    // One second holds a whole number of cycles for the whole-hertz frequencies used here, so the
    // mean square has no error from a cut cycle.
    const int measure = static_cast<int>(DelayDampingFilterTestHelpers::kRate);
    double energy = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const auto x = static_cast<float>(std::sin(2.0 * kTestPi * frequency * n / DelayDampingFilterTestHelpers::kRate));
        const Float4 y = filter.process(Float4 { x, -x, 0.0f, 0.0f });
        EXPECT_FLOAT_EQ(y[1], -y[0]);
        if (n >= settle)
            energy += static_cast<double>(y[0]) * static_cast<double>(y[0]);
    }
    // A sine of amplitude 1 has a mean square of 0.5, so dividing by 0.5 makes unity gain 0 dB.
    // Half the amplitude gives 0.125 / 0.5 = 0.25, about -6 dB.
    return 10.0 * std::log10(energy / measure / 0.5);
}

DelayDampingFilter filterAt(double hertz, const DelayDampingFilter::Mix& mix)
{
    DelayDampingFilter filter;
    filter.setMix(mix);
    filter.setFrequency(static_cast<float>(hertz / DelayDampingFilterTestHelpers::kRate));
    return filter;
}

} // namespace

TEST(DelayDampingFilter, QuarterWaveSineFollowsTheSineWithinItsPolynomialError)
{
    for (int i = 0; i <= 100; ++i) {
        const float y = static_cast<float>(i) / 100.0f;
        // The argument counts quarter turns: 1 stands for an angle of π/2.
        EXPECT_NEAR(Ysk::Z5M::FastMath::fastSinQuarterWave7(y), std::sin(kTestPi * y / 2.0), 2e-5) << y;
    }
}

TEST(DelayDampingFilter, StartsWithTheCoefficientsOfItsHighestFrequency)
{
    const DelayDampingFilter filter;
    EXPECT_FLOAT_EQ(filter.frequency, 0.499f);
    EXPECT_NEAR(filter.c0, 1.49685597f, 1e-6f);
    EXPECT_NEAR(filter.c1, -0.498429239f, 1e-6f);
    EXPECT_NEAR(filter.c2, -0.499997526f, 1e-6f);
    EXPECT_NEAR(filter.c3, -1.49842429f, 1e-6f);
}

TEST(DelayDampingFilter, FrequenciesAreLimitedAndAnUnchangedOneChangesNothing)
{
    struct Case {
        float requested;
        float stored;
        bool changed;
    };
    // The rows run in order on one filter, so each result depends on the row before. 0.6 is cut to
    // 0.499, which a new filter already holds, so nothing changes; -0.2 becomes 0, and NaN then
    // leaves 0 in place.
    const Case cases[] = { { 0.6f, 0.499f, false }, { 0.1f, 0.1f, true }, { 0.1f, 0.1f, false },
                           { -0.2f, 0.0f, true }, { std::nanf(""), 0.0f, false } };
    DelayDampingFilter filter;
    for (const auto& c : cases) {
        EXPECT_EQ(filter.setFrequency(c.requested), c.changed) << c.requested;
        EXPECT_EQ(filter.frequency, c.stored) << c.requested;
    }
}

TEST(DelayDampingFilter, TheLowPassMixPassesLowsAndFallsFourPolesSteeplyAbove)
{
    // The quarter-wave sine places the corner of a set frequency f near f / 4.
    const DelayDampingFilter filter = filterAt(1000.0, DelayDampingFilter::kLowPassMix);
    EXPECT_NEAR(measuredGainDb(filter, 20.0), 0.0, 0.05);
    // With the corner near 250 Hz, 500 and 1000 Hz lie about one and two octaves above it.
    const double octave = measuredGainDb(filter, 500.0);
    const double twoOctaves = measuredGainDb(filter, 1000.0);
    EXPECT_LT(octave, -6.0);
    EXPECT_LT(twoOctaves - octave, -12.0) << "more than two poles fall off above the corner";
    EXPECT_LT(measuredGainDb(filter, 4000.0), -60.0);
}

TEST(DelayDampingFilter, TheHighPassMixBlocksLowsAndPassesHighs)
{
    const DelayDampingFilter filter = filterAt(1000.0, DelayDampingFilter::kHighPassMix);
    EXPECT_LT(measuredGainDb(filter, 100.0), -50.0);
    EXPECT_NEAR(measuredGainDb(filter, 8000.0), 0.0, 0.1);
    EXPECT_NEAR(measuredGainDb(filter, 15000.0), 0.0, 0.05);
}

TEST(DelayDampingFilter, StatesStayBoundedUnderLoudNoiseAndFlushToZeroInSilence)
{
    const unsigned seed = 6140;
    // The seed is printed so that a failing run can be repeated.
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> loud(-1000.0f, 1000.0f);
    for (const auto& mix : { DelayDampingFilter::kLowPassMix, DelayDampingFilter::kHighPassMix }) {
        DelayDampingFilter filter = filterAt(300.0, mix);
        for (int n = 0; n < 44100; ++n) {
            // Braced initialisers are evaluated left to right, so each lane gets the same random
            // sequence on every run.
            const Float4 y = filter.process(Float4 { loud(random), loud(random), 0.0f, 0.0f });
            ASSERT_TRUE(std::isfinite(y[0]) && std::isfinite(y[1])) << n;
            for (int section = 0; section < DelayDampingFilter::kNumSections; ++section) {
                for (int lane = 0; lane < 2; ++lane) {
                    // The limit must hold after every sample, not just at the end, even with input
                    // a thousand times full scale.
                    ASSERT_LE(std::fabs(filter.s1[section][lane]), DelayDampingFilter::kStateLimit);
                    ASSERT_LE(std::fabs(filter.s2[section][lane]), DelayDampingFilter::kStateLimit);
                }
            }
        }
        // Ten seconds of silence give the states time to decay; what remains must be zero or a
        // normal float, in the two unused lanes too.
        for (int n = 0; n < 10 * 44100; ++n)
            filter.process(Float4 {});
        for (int section = 0; section < DelayDampingFilter::kNumSections; ++section) {
            for (int lane = 0; lane < 4; ++lane) {
                for (const float state : { filter.s1[section][lane], filter.s2[section][lane] })
                    EXPECT_TRUE(state == 0.0f || std::fpclassify(state) == FP_NORMAL) << state;
            }
        }
    }
}

TEST(DelayDampingFilter, AMixWithSmoothingGlidesThenSnapsToItsTarget)
{
    DelayDampingFilter filter;
    filter.setMix(DelayDampingFilter::kLowPassMix);
    filter.mixSmoothing = 0.5f;
    // Writing only the target leaves the current mix at the low pass. The first process call then
    // covers half the distance: a goes from 1 to 0.5 and c from 0 to 0.5.
    filter.target = DelayDampingFilter::kHighPassMix;
    filter.process(Float4 {});
    EXPECT_FLOAT_EQ(filter.current.a, 0.5f);
    EXPECT_FLOAT_EQ(filter.current.c, 0.5f);
    for (int n = 0; n < 20; ++n)
        filter.process(Float4 {});
    // Halving alone would leave a gap of 2^-21, about 5e-7, after 21 calls, so exact equality
    // requires the final snap.
    EXPECT_EQ(filter.current.a, 0.0f);
    EXPECT_EQ(filter.current.c, 1.0f);
}
