/*
 * Drives the four-stage diode ladder kernel with noise and looks into its stages, coefficients and
 * output entries as well as its result. The cases depend on reset coming before setFilterParams,
 * and on process writing into an output set that lives in the filter and stays readable between
 * samples.
 */
#include "dsp/filters/VADiodeFilter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ruvaze;
using namespace Felu::Test;

namespace {
constexpr double kSentinel = 7.0;
}

TEST(VADiodeFilter, MapsResonanceToAFeedbackGainFromZeroToSeventeen)
{
    struct Case {
        double resonance;
        double k;
        bool unitNormaliser;
    };
    // The gain runs straight with resonance, 17 (r − 1) / 9: at 5.5 that is 17 · 4.5 / 9 = 8.5.
    // With k at 0 the normaliser must be exactly 1, not merely close to it.
    const Case cases[] = { { 1.0, 0.0, true }, { 5.5, 8.5, false }, { 10.0, 17.0, false } };
    for (const Case& c : cases) {
        VADiodeFilter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(1000.0, c.resonance));
        EXPECT_NEAR(filter.k, c.k, 1e-12) << c.resonance;
        if (c.unitNormaliser)
            EXPECT_EQ(filter.alpha0, 1.0);
        else
            EXPECT_LT(filter.alpha0, 1.0) << c.resonance;
    }
}

TEST(VADiodeFilter, TheLastStageNeverTakesFeedback)
{
    VADiodeFilter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(3000.0, 10.0));
    for (double x : seededNoise(1024)) {
        filter.process(x);
        for (const VADiodeSubFilter* stage : { &filter.stages[3], &filter.matched[3] }) {
            ASSERT_EQ(stage->feedbackInput, 0.0);
            ASSERT_EQ(stage->c.delta, 0.0);
            ASSERT_EQ(stage->c.epsilon, 0.0);
        }
    }
    // The stage pre-gains never change.
    EXPECT_EQ(filter.stages[0].c.a0, VADiodeFilter::kFirstStageGain);
    for (int i = 1; i < VADiodeFilter::kStages; ++i)
        EXPECT_EQ(filter.matched[i].c.a0, VADiodeFilter::kLaterStageGain) << i;
}

TEST(VADiodeFilter, WritesOnlyTheFourPoleLowPassAndItsMatchedTwinWhenAskedFor)
{
    for (bool matched : { false, true }) {
        KernelParams p = kernelParams(1200.0, 4.0);
        p.matchedOutputs = matched;
        VADiodeFilter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(p);
        // Filled after reset and setFilterParams, so that any entry which no longer holds the
        // sentinel was written by process.
        filter.outputs.values.fill(kSentinel);
        for (double x : seededNoise(300)) {
            const KernelOutputs& out = filter.process(x);
            for (std::size_t i = 0; i < KernelOutputs::kCount; ++i) {
                // The matched entry is exempt only while matched outputs are on; with them off it
                // must keep the sentinel like the rest.
                if (i == lowPass4 || (matched && i == matchedLowPass4))
                    continue;
                ASSERT_EQ(out.values[i], kSentinel) << "entry " << i << ", matched " << matched;
            }
            if (matched)
                ASSERT_DOUBLE_EQ(out[matchedLowPass4], filter.matchedGain * filter.matched[3].outputs[matchedLowPass1]);
            else
                ASSERT_EQ(out[matchedLowPass4], kSentinel);
        }
        EXPECT_NE(filter.outputs[lowPass4], kSentinel);
    }
}

TEST(VADiodeFilter, MatchedGainApproachesItsLowFrequencyLimitNearZeroHertz)
{
    VADiodeFilter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(1e-7));
    EXPECT_NEAR(filter.matchedGain, 1.005381, 1e-6);
    // The same filter is retuned without a reset, so the matched gain has to be worked out again
    // from the new cutoff.
    filter.setFilterParams(kernelParams(5000.0));
    EXPECT_LT(filter.matchedGain, 1.0);
}
