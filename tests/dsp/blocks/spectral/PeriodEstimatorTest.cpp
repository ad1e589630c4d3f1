/*
 * Checks the period detector on a sine and on silence, and the Hann window against its formula.
 * The detector reads the frame plus the largest lag, so each input holds the sum of the two sizes.
 */
#include "dsp/blocks/spectral/PeriodEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

namespace {
namespace PeriodEstimatorTestHelpers {
constexpr double kTwoPi = 6.28318530717958647692;

std::vector<float> sine(double frequency, double rate, std::size_t count)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(std::sin(kTwoPi * frequency * static_cast<double>(i) / rate));
    return out;
}
} // namespace PeriodEstimatorTestHelpers

} // namespace

TEST(PeriodEstimator, FindsTheFundamentalPeriodNotItsDouble)
{
    PeriodEstimator detector;
    detector.setSize(1024, 400);
    const auto x = PeriodEstimatorTestHelpers::sine(441.0, 44100.0, 1024 + 400);
    float confidence = 0.0f;
    // The period is 44100 / 441 = 100 samples, but lags 200, 300 and 400 match just as well; the
    // shortest must win.
    EXPECT_NEAR(detector.analyse(x.data(), 20, 400, &confidence), 100.0f, 0.5f);
    EXPECT_GT(confidence, 0.95f);
}

TEST(PeriodEstimator, SilenceGivesMaxLagWithNoConfidence)
{
    PeriodEstimator detector;
    detector.setSize(270, 240);
    const std::vector<float> x(510, 0.0f);
    float confidence = 1.0f;
    EXPECT_EQ(detector.analyse(x.data(), 3, 240, &confidence), 240.0f);
    EXPECT_EQ(confidence, 0.0f);
    // The confidence pointer is optional.
    EXPECT_EQ(detector.analyse(x.data(), 3, 240, nullptr), 240.0f);
}

TEST(PeriodEstimator, HannWindowMatchesTheFormula)
{
    constexpr int n = 9;
    float window[n];
    makeHannWindow(window, n);
    // Using k + 1 over n + 1 keeps the end points above zero: the first of nine is about 0.095.
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(window[k], 0.5 - 0.5 * std::cos(PeriodEstimatorTestHelpers::kTwoPi * (k + 1) / (n + 1)), 1e-7) << k;
    EXPECT_NEAR(window[4], 1.0f, 1e-7f);
}
