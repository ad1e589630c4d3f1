/*
 * Checks the sine approximation behind the pan gains, first as a wave with period 4 and then
 * through the two functions that turn a pan position into a left and a right gain. The polynomial
 * covers only the first quarter, x from 0 to 1, and evaluateQuarterWave folds other arguments onto
 * it.
 */
#include "framework/voices/QuarterWave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Vudarar::evaluateQuarterWave;
using Vudarar::fastSinQuarterWave;

float wave(float x) { return evaluateQuarterWave(fastSinQuarterWave, x); }

TEST(QuarterWave, TakesItsKnownValuesAroundThePeriod)
{
    struct Case {
        float x;
        float expected;
    };
    // 0.5 expects the polynomial's own value 0.70741, not the true sine 0.70711. -3 is one period
    // below 1 and gives 1.
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 2.0f, 0.0f }, { 3.0f, -1.0f },
                           { -1.0f, -1.0f }, { 0.5f, 0.70741f }, { 4.0f, 0.0f }, { -3.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR(wave(c.x), c.expected, 1e-5f) << c.x;
}

TEST(QuarterWave, RepeatsEveryFourAndStaysOddForLargeArguments)
{
    for (const float x : { 0.1f, 0.7f, 1.3f, 2.9f, 3.6f }) {
        // Needs a tolerance because x + 4 is itself rounded.
        EXPECT_NEAR(wave(x + 4.0f), wave(x), 1e-6f) << x;
        EXPECT_FLOAT_EQ(wave(-x), -wave(x)) << x;
    }
    EXPECT_FLOAT_EQ(wave(5.0f), wave(1.0f));
    // A huge argument reduces in one step instead of x / 2 subtractions.
    EXPECT_FLOAT_EQ(wave(4.0e30f + 0.0f), wave(std::fmod(4.0e30f, 4.0f)));
}

TEST(QuarterWave, NotANumberAndInfinityGiveNotANumber)
{
    // An infinite argument has no remainder, so there is no place in the period to evaluate.
    for (const float x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        EXPECT_TRUE(std::isnan(wave(x))) << x;
}

TEST(QuarterWave, PolynomialStaysWithinFourTenThousandthsOfTheSine)
{
    const double pi = std::acos(-1.0);
    double worst = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        // x from 0 to 1 stands for the angles 0 to pi / 2.
        worst = std::max(worst, std::fabs(static_cast<double>(fastSinQuarterWave(x)) - std::sin(pi * x / 2.0)));
    }
    EXPECT_LT(worst, 0.0004);
    EXPECT_FLOAT_EQ(fastSinQuarterWave(0.0f), 0.0f);
    EXPECT_NEAR(fastSinQuarterWave(1.0f), 1.0f, 1e-6f);
}

TEST(PanGains, ConstantPowerGainsAreTheWaveAtBothSidesTimesTheCompensation)
{
    struct Case {
        float pan;
        float compensation;
    };
    // Pan 0 gives wave(1) = 1 left and wave(0) = 0 right.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f }, { 0.3f, 1.4142f }, { 0.8f, 0.5f } };
    for (const auto& c : cases) {
        float left = 0.0f;
        float right = 0.0f;
        Vudarar::computePanGains(c.pan, c.compensation, left, right);
        EXPECT_FLOAT_EQ(left, wave(1.0f - c.pan) * c.compensation) << c.pan;
        EXPECT_FLOAT_EQ(right, wave(c.pan) * c.compensation) << c.pan;
    }
}

TEST(PanGains, LinearGainsShareTheCompensationBetweenTheSides)
{
    struct Case {
        float pan;
        float compensation;
        float left;
        float right;
    };
    // Left is (1 - pan) * compensation: pan 0.25 gives 0.75 and 0.25.
    const Case cases[] = { { 0.0f, 1.0f, 1.0f, 0.0f }, { 0.5f, 2.0f, 1.0f, 1.0f }, { 0.25f, 1.0f, 0.75f, 0.25f } };
    for (const auto& c : cases) {
        float left = 0.0f;
        float right = 0.0f;
        Vudarar::computeLinearPanGains(c.pan, c.compensation, left, right);
        EXPECT_FLOAT_EQ(left, c.left) << c.pan;
        EXPECT_FLOAT_EQ(right, c.right) << c.pan;
    }
}

} // namespace
