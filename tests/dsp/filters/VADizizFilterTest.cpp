/*
 * Checks a four-stage ladder kernel against closed forms and against lone VA1Filter one-poles. The
 * gain mapping is read from the coefficients, the DC and compensation cases from processed
 * samples, and the tap gains from impulse responses. Because filter objects keep state between
 * calls, the cases start from a reset filter, except where a change of parameters in mid-stream is
 * the thing under test.
 */
#include "dsp/filters/VA1Filter.h"
#include "dsp/filters/VADizizFilter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ruvaze;
using namespace Felu::Test;

TEST(VADizizFilter, MapsResonanceToAFeedbackGainFromZeroToFour)
{
    struct Case {
        double resonance;
        double k;
    };
    // The gain is 4 (r − 1) / 9, so 5.5 gives 4 · 4.5 / 9 = 2.
    const Case cases[] = { { 1.0, 0.0 }, { 5.5, 2.0 }, { 10.0, 4.0 } };
    for (const Case& c : cases) {
        VADizizFilter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(1000.0, c.resonance));
        EXPECT_NEAR(filter.k, c.k, 1e-12) << c.resonance;
        // The loop passes through four stages of gain alpha, hence the fourth power. At k = 0 the
        // normaliser is 1 whatever alpha is.
        const double g4 = std::pow(filter.alpha, 4.0);
        EXPECT_NEAR(filter.alpha0, 1.0 / (1.0 + c.k * g4), 1e-15) << c.resonance;
    }
}

TEST(VADizizFilter, AtResonanceOneIsFourOnePolesWithUnitGainAtDc)
{
    constexpr double kInput = -0.6;
    VADizizFilter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(500.0, 1.0));
    for (int n = 0; n < 48000; ++n)
        filter.process(kInput);
    const KernelOutputs& out = filter.process(kInput);
    for (KernelOutput stage : { lowPass1, lowPass2, lowPass3, lowPass4, matchedLowPass4 })
        EXPECT_NEAR(out[stage], kInput, 1e-12) << "entry " << stage;
}

TEST(VADizizFilter, PassbandCompensationOneAtResonanceTenScalesTheInputByFive)
{
    KernelParams plain = kernelParams(1000.0, 10.0);
    KernelParams compensated = plain;
    // The expected factor is 1 + k · compensation: k is 4 at resonance 10, so full compensation
    // gives 1 + 4 · 1 = 5.
    compensated.passbandCompensation = 1.0;
    VADizizFilter a;
    VADizizFilter b;
    a.reset(kKernelTestRate);
    b.reset(kKernelTestRate);
    a.setFilterParams(plain);
    b.setFilterParams(compensated);
    // From rest the feedback sum is 0, so the first stage sees the scaled input alone.
    const double ya = a.process(0.25)[lowPass1];
    const double yb = b.process(0.25)[lowPass1];
    EXPECT_NEAR(yb / ya, 5.0, 1e-12);
}

TEST(VADizizFilter, WithMatchedOutputsOffLeavesTheMatchedEntriesAndStagesAlone)
{
    KernelParams p = kernelParams(1500.0, 6.0);
    VADizizFilter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(p);
    const std::vector<double> noise = seededNoise(512);
    for (std::size_t n = 0; n < 256; ++n)
        filter.process(noise[n]);
    // A copy, not a reference: process goes on writing to filter.outputs, and the values held here
    // must stay those of sample 255.
    const KernelOutputs held = filter.outputs;
    double heldStates[VADizizFilter::kStages];
    for (int i = 0; i < VADizizFilter::kStages; ++i)
        heldStates[i] = filter.matched[i].z;

    p.matchedOutputs = false;
    // There is no reset in between, so the matched stages still carry non-trivial states from the
    // first 256 samples. A reset would clear what the comparison relies on.
    filter.setFilterParams(p);
    for (std::size_t n = 256; n < noise.size(); ++n) {
        const KernelOutputs& out = filter.process(noise[n]);
        for (KernelOutput entry : { matchedLowPass1, matchedLowPass2, matchedLowPass3, matchedLowPass4 })
            ASSERT_EQ(out[entry], held[entry]) << "entry " << entry << ", sample " << n;
    }
    for (int i = 0; i < VADizizFilter::kStages; ++i)
        EXPECT_EQ(filter.matched[i].z, heldStates[i]) << "stage " << i;
    // Shows that the plain ladder went on running, so the unchanged matched entries are not just
    // the result of a filter standing still.
    EXPECT_NE(filter.outputs[lowPass4], held[lowPass4]);
}

// With no feedback (resonance 1) tap n of the ladder is n one-poles in a row, so its gain in dB
// at any frequency is n times that of a lone one-pole's matching output.
TEST(VADizizFilter, AtResonanceOneEachTapHasTheGainOfThatManyOnePoles)
{
    constexpr double kCutoff = 500.0;
    // Builds a new one-pole per call, so the second response does not start from the ringing of
    // the first.
    const auto lone = [](KernelOutput output) {
        VA1Filter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(kCutoff));
        return impulseResponse(filter, output);
    };
    const std::vector<double> onePole = lone(lowPass1);
    const std::vector<double> matchedOnePole = lone(matchedLowPass1);
    struct Tap {
        KernelOutput output;
        int poles;
        // Points at one of the two local vectors above, which outlive the table.
        const std::vector<double>* single;
    };
    const Tap taps[] = { { lowPass1, 1, &onePole }, { lowPass2, 2, &onePole }, { lowPass3, 3, &onePole },
                         { lowPass4, 4, &onePole }, { matchedLowPass1, 1, &matchedOnePole },
                         { matchedLowPass2, 2, &matchedOnePole }, { matchedLowPass3, 3, &matchedOnePole },
                         { matchedLowPass4, 4, &matchedOnePole } };
    for (const Tap& tap : taps) {
        // A new ladder for each tap, since the impulse must meet empty stages.
        VADizizFilter ladder;
        ladder.reset(kKernelTestRate);
        ladder.setFilterParams(kernelParams(kCutoff, 1.0));
        const std::vector<double> h = impulseResponse(ladder, tap.output);
        for (double frequency : { 100.0, 500.0, 2000.0 })
            EXPECT_NEAR(responseDb(h, frequency, kKernelTestRate),
                        tap.poles * responseDb(*tap.single, frequency, kKernelTestRate), 0.01)
                << "entry " << tap.output << " at " << frequency << " Hz";
    }
}
