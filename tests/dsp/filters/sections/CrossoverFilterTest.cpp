/*
 * Tests the crossover's frequency limits and the response of its low band. Frequencies are given
 * as a fraction of Nyquist.
 */
#include "dsp/filters/sections/CrossoverFilter.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using Ysk::Z5M::CrossoverFilter;
using namespace Felu::Test::Blocks;

TEST(CrossoverFilter, FrequenciesOutsideTheRangeUseTheLimits)
{
    struct Case {
        float given, limit;
    };
    // A clamped input follows the same computation as the limit itself, so the coefficients must
    // match exactly.
    for (const Case& c : {Case{0.0f, 0.0004f}, Case{1.0f, 0.999f}, Case{-3.0f, 0.0004f}, Case{7.0f, 0.999f}}) {
        CrossoverFilter a, b;
        a.setFrequency(c.given);
        b.setFrequency(c.limit);
        EXPECT_EQ(a.k, b.k) << c.given;
        EXPECT_EQ(a.p1, b.p1) << c.given;
        EXPECT_EQ(a.q1, b.q1) << c.given;
        EXPECT_EQ(a.p2, b.p2) << c.given;
        EXPECT_EQ(a.q2, b.q2) << c.given;
    }
    CrossoverFilter centre;
    EXPECT_NEAR(centre.k, 0.0, 1e-12);
}

TEST(CrossoverFilter, LowBandPassesDcIsHalfPowerAtTheSplitAndSteepAbove)
{
    for (float split : {0.05f, 0.2f, 0.4f}) {
        CrossoverFilter filter;
        filter.setFrequency(split);
        // A constant offset would add to each of the 16384 samples and swamp the reading at 0 Hz.
        filter.offset = 0.0; // measure the response alone
        const auto ir = impulseResponse(16384, [&](float x) { return static_cast<float>(filter.processLowBand(x)); });
        // A split of 0.2 lies at 0.1 of the sample rate, and the steepness check then reads one
        // octave higher, at 0.2.
        const double splitFrequency = split / 2.0; // of the sample rate
        EXPECT_NEAR(magnitudeAt(ir, 0.0), 1.0, 1e-4) << split;
        EXPECT_NEAR(magnitudeAt(ir, splitFrequency), std::sqrt(0.5), 0.0071) << split;
        EXPECT_LT(20.0 * std::log10(magnitudeAt(ir, 2.0 * splitFrequency)), -40.0) << split;
    }
}
