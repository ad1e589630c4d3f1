/*
 * Each case sets up a one-pole kernel with reset at the test rate, then setFilterParams, and feeds
 * it a constant, noise or an impulse. Outputs are read by entry name from the kernel's own output
 * set, and the state, gain and frequency response are compared with closed forms.
 */
#include "dsp/filters/VA1Filter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace Ruvaze;
using namespace Felu::Test;

TEST(VA1Filter, SettlesToAConstantInputOnTheLowPassAndToZeroOnTheHighPass)
{
    constexpr double kInput = 0.75;
    // The 5 Hz case needs the longest run: its time constant is 1 / (2π · 5), about 32 ms, the
    // slowest in the list.
    constexpr int kSettleSamples = 48000 * 4;
    for (double cutoff : { 5.0, 100.0, 1000.0, 20000.0, 23900.0 }) {
        VA1Filter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(cutoff));
        for (int n = 0; n < kSettleSamples; ++n)
            filter.process(kInput);
        const KernelOutputs& out = filter.process(kInput);
        EXPECT_NEAR(out[lowPass1], kInput, 1e-12) << cutoff << " Hz";
        EXPECT_NEAR(out[highPass1], 0.0, 1e-12) << cutoff << " Hz";
        EXPECT_NEAR(out[matchedLowPass1], kInput, 1e-12) << cutoff << " Hz";
        // At rest the low-pass holds 0.75 and the high-pass 0, so their difference is again 0.75.
        EXPECT_NEAR(out[allPass1], kInput, 1e-12) << cutoff << " Hz";
    }
}

TEST(VA1Filter, ResetClearsTheStateAndOutputsButKeepsTheGain)
{
    VA1Filter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(1000.0));
    for (double x : seededNoise(100))
        filter.process(x);
    // Taken after the noise and compared exactly, since a second reset at the same rate must leave
    // the coefficient untouched.
    const double gain = filter.alpha;
    filter.reset(kKernelTestRate);
    EXPECT_EQ(filter.z, 0.0);
    EXPECT_EQ(filter.alpha, gain);
    for (double value : filter.outputs.values)
        EXPECT_EQ(value, 0.0);
}

// The all-pass is the low-pass minus the high-pass, (1 − s/ωc)/(1 + s/ωc): unit gain at every
// frequency, and at the (pre-warped) cutoff a quarter-turn lag, where 1 − j over 1 + j is −j.
TEST(VA1Filter, AllPassKeepsUnitGainAndLagsAQuarterTurnAtTheCutoff)
{
    constexpr double kCutoff = 1000.0;
    VA1Filter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(kCutoff));
    const std::vector<double> h = impulseResponse(filter, allPass1);
    const auto transferAt = [&h](double frequency) { return transformAt(h, kKernelTestRate, frequency); };
    for (double frequency : { 100.0, 1000.0, 5000.0, 20000.0 })
        EXPECT_NEAR(std::abs(transferAt(frequency)), 1.0, 1e-6) << frequency << " Hz";
    EXPECT_NEAR(std::arg(transferAt(kCutoff)), -kTestPi / 2.0, 1e-6);
}
