#include "dsp/filters/VAKorg35Filter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ruvaze;
using namespace Felu::Test;

namespace {

constexpr double kKorgCutoff = 1000.0;

// The gain in dB of `output` at `hz` with the filter at `cutoff` and `resonance`.
double korgLevelDb(KernelOutput output, double cutoff, double resonance, double hz)
{
    VAKorg35Filter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(cutoff, resonance));
    return Felu::Test::responseDb(Felu::Test::impulseResponse(filter, output), hz, kKernelTestRate);
}

} // namespace

// The analogue prototype 1 / (s² + (2 − k)s + 1) answers 1 / (2 − k) at its cutoff, with the
// feedback gain k running straight from 0.707 at resonance 1 to 2 at 10 (self-oscillation);
// the matched input stage adds 0.016 dB.
TEST(VAKorg35Filter, ResonanceLiftsTheCutoffAsTheFeedbackGainRisesFromPointSevenToTwo)
{
    constexpr double kLowestFeedback = 0.707;
    constexpr double kFeedbackAtTen = 2.0;
    constexpr double kToleranceDb = 0.02;
    for (const double resonance : { 1.0, 2.0, 5.5, 9.0 }) {
        const double k = kLowestFeedback + (kFeedbackAtTen - kLowestFeedback) * (resonance - 1.0) / 9.0;
        EXPECT_NEAR(korgLevelDb(lowPass2, kKorgCutoff, resonance, kKorgCutoff), -20.0 * std::log10(2.0 - k), kToleranceDb)
            << resonance;
    }
}

// Each output is divided by the feedback gain, so the pass band stays at unity whatever the
// resonance: the low-passes at DC, the high-pass near Nyquist.
TEST(VAKorg35Filter, ThePassBandsStayAtUnityAtAnyResonance)
{
    constexpr double kToleranceDb = 0.01;
    for (const double resonance : { 1.0, 4.0, 9.0 }) {
        EXPECT_NEAR(korgLevelDb(lowPass2, kKorgCutoff, resonance, 0.0), 0.0, kToleranceDb) << resonance;
        EXPECT_NEAR(korgLevelDb(matchedLowPass2, kKorgCutoff, resonance, 0.0), 0.0, kToleranceDb) << resonance;
        EXPECT_NEAR(korgLevelDb(highPass2, kKorgCutoff, resonance, 20000.0), 0.0, kToleranceDb) << resonance;
    }
}
