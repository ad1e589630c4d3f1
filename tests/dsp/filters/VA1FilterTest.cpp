#include "dsp/filters/VA1Filter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

using namespace Ruvaze;
using namespace Felu::Test;

TEST(VA1Filter, SettlesToAConstantInputOnTheLowPassAndToZeroOnTheHighPass)
{
    constexpr double kInput = 0.75;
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
    const double gain = filter.alpha;
    filter.reset(kKernelTestRate);
    EXPECT_EQ(filter.z, 0.0);
    EXPECT_EQ(filter.alpha, gain);
    for (double value : filter.outputs.values)
        EXPECT_EQ(value, 0.0);
}
