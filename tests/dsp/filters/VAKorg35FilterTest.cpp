#include "dsp/filters/VAKorg35Filter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

using namespace Ruvaze;
using namespace Felu::Test;

TEST(VAKorg35Filter, MapsResonanceToAFeedbackGainFromPointSevenToTwo)
{
    struct Case {
        double resonance;
        double k;
    };
    const Case cases[] = { { 1.0, 0.707 }, { 5.5, 1.3535 }, { 10.0, 2.0 } };
    for (const Case& c : cases) {
        VAKorg35Filter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(1000.0, c.resonance));
        EXPECT_NEAR(filter.k, c.k, 1e-12) << c.resonance;
        EXPECT_DOUBLE_EQ(filter.alpha0, 1.0 / (1.0 - c.k * filter.alpha + c.k * filter.alpha * filter.alpha));
    }
}

TEST(VAKorg35Filter, DividesItsOutputsByTheFeedbackGain)
{
    for (double resonance : { 1.0, 4.0, 10.0 }) {
        VAKorg35Filter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(2000.0, resonance));
        const double k = filter.k;
        for (double x : seededNoise(256)) {
            const KernelOutputs& out = filter.process(x);
            // The low-passes are the inner stage's outputs: k · y / k.
            EXPECT_NEAR(out[lowPass2], filter.lowPass.outputs[lowPass1], 1e-12) << resonance;
            EXPECT_NEAR(out[matchedLowPass2], filter.lowPass.outputs[matchedLowPass1], 1e-12) << resonance;
            // The high-pass stage took highPass2 before the division (its low and high parts add up to its input).
            const KernelOutputs& stage = filter.highPass.outputs;
            EXPECT_NEAR(stage[lowPass1] + stage[highPass1], k * out[highPass2], 1e-12) << resonance;
        }
    }
}
