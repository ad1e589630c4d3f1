/*
 * Checks the one-pole, state-variable, diode ladder and Korg35 filters by two means: identities
 * that must hold for each sample of noise, and magnitudes taken from an impulse response. The
 * filters are prepared with a sample rate before their parameters are set, and they keep their
 * state between calls. magnitudeAt takes frequency in cycles per sample, so the tests divide hertz
 * by 48000. A long noise run at the ends of the parameter ranges checks that the recursive filters
 * stay finite.
 */
#include "dsp/filters/analog/ZdfFilters.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;
using namespace Felu::Test::Blocks;

TEST(ZdfOnePole, QuarterRateCutoffHasHalfGainAndOutputsSumToTheInput)
{
    ZdfOnePole pole;
    pole.prepare(48000.0f);
    pole.setCutoff(12000.0f);
    // 12000 Hz is a quarter of the rate, so g = tan(π / 4) = 1 and G = g / (1 + g) = 0.5.
    EXPECT_NEAR(pole.G, 0.5f, 1e-6f);
    for (float x : noise(4096)) {
        pole.process(x);
        EXPECT_NEAR(pole.lp() + pole.hp(), x, 1e-6f);
        EXPECT_FLOAT_EQ(pole.ap(), pole.lp() - pole.hp());
    }
}

TEST(ZdfOnePole, LowpassIsMinusThreeDecibelsAtItsCutoff)
{
    ZdfOnePole pole;
    pole.prepare(48000.0f);
    pole.setCutoff(1000.0f);
    const auto ir = impulseResponse(16384, [&](float x) { return pole.process(x); });
    EXPECT_NEAR(magnitudeAt(ir, 0.0), 1.0, 1e-4);
    // At the cutoff a one-pole lowpass passes half the power, hence a magnitude of √0.5 ≈ 0.707.
    EXPECT_NEAR(magnitudeAt(ir, 1000.0 / 48000.0), std::sqrt(0.5), 1e-3);
}

TEST(ZdfStateVariable, ResonanceMapsOntoQ)
{
    ZdfStateVariable svf;
    svf.prepare(48000.0f);
    svf.setParameters(1000.0f, 2.0f);
    EXPECT_NEAR(svf.Q, 25.0f, 1e-4f);
    // At resonance 2 a0 is g alone, with no damping term. At resonance 1 the term is 2 / (2 ·
    // 0.707) ≈ 1.414, so raising the resonance lowers the damping.
    EXPECT_EQ(svf.a0, svf.g);
    svf.setParameters(1000.0f, 1.0f);
    EXPECT_NEAR(svf.Q, 0.707f, 1e-6f);
    EXPECT_NEAR(svf.a0, 2.0f / (2.0f * 0.707f) + svf.g, 1e-6f);
    // The low-pass passes DC and peaks near Q at its cutoff.
    const auto ir = impulseResponse(16384, [&](float x) { return svf.process(x); });
    EXPECT_NEAR(magnitudeAt(ir, 0.0), 1.0, 1e-3);
    EXPECT_NEAR(magnitudeAt(ir, 1000.0 / 48000.0), 0.707, 5e-3);
}

// Any damped state-variable filter splits its input as x = hp + bp / Q + lp, and its low-pass
// is Q at the (pre-warped) cutoff, where 1 / (s² + s / Q + 1) at s = j is −jQ.
TEST(ZdfStateVariable, DampedOutputsSumToTheInputAndTheLowPassIsQAtTheCutoff)
{
    // Resonance 2 is left out because a0 has no 1 / Q term there, and the sum below needs one.
    for (float resonance : { 1.0f, 1.5f }) {
        ZdfStateVariable svf;
        svf.prepare(48000.0f);
        svf.setParameters(1000.0f, resonance);
        const double q = svf.Q;
        for (float x : noise(1024)) {
            svf.process(x);
            ASSERT_NEAR(svf.hp() + svf.bp() / q + svf.lp(), x, 1e-5) << "resonance " << resonance;
        }
        // The noise leaves energy in the filter, so it is prepared again; otherwise the old tail
        // would mix with the impulse response.
        svf.prepare(48000.0f);
        svf.setParameters(1000.0f, resonance);
        const auto ir = impulseResponse(16384, [&](float x) { return svf.process(x); });
        // Dividing by q makes the tolerance relative, 0.1 % of the expected peak at either
        // resonance.
        EXPECT_NEAR(magnitudeAt(ir, 1000.0 / 48000.0) / q, 1.0, 1e-3) << "resonance " << resonance;
    }
}

TEST(ZdfFilters, NoiseAtTheEndsOfTheRangesStaysFinite)
{
    const auto input = noise(48000 * 10);
    for (float resonance : {0.0f, 1.0f}) {
        Korg35Pair pair;
        pair.prepare(48000.0f);
        // This filter takes its cutoff as a fraction of the sample rate, 0.2 being 9600 Hz here,
        // while the ladder and the state-variable filter below take hertz.
        pair.setParameters(0.2f, resonance);
        for (float x : input) {
            pair.process(x);
            // The feedback value is checked along with the two outputs, so a runaway loop is
            // caught at its source. An assertion stops at the first bad sample instead of
            // reporting thousands.
            ASSERT_TRUE(finite(pair.lowpass) && finite(pair.highpass) && finite(pair.lowpassFeedback))
                << "Korg35 resonance " << resonance;
        }
    }
    for (float resonance : {0.0f, 1.0f, 2.0f}) {
        for (float cutoff : {20.0f, 20000.0f}) {
            DiodeLadder ladder;
            ladder.prepare(48000.0f);
            ladder.setParameters(cutoff, resonance);
            for (float x : input)
                ASSERT_TRUE(finite(ladder.process(x))) << "diode ladder " << resonance << " at " << cutoff;
        }
    }
    for (float resonance : {1.0f, 2.0f}) {
        ZdfStateVariable svf;
        svf.prepare(48000.0f);
        svf.setParameters(20000.0f, resonance);
        for (float x : input)
            ASSERT_TRUE(finite(svf.process(x))) << "state variable " << resonance;
    }
}

TEST(DiodeLadder, PassesLowFrequenciesAndCutsHighOnes)
{
    DiodeLadder ladder;
    ladder.prepare(48000.0f);
    ladder.setParameters(1000.0f, 1.0f);
    const auto ir = impulseResponse(16384, [&](float x) { return ladder.process(x); });
    const double dc = magnitudeAt(ir, 0.0);
    // The ladder's gain at DC is not assumed to be 1, so the limit at 8000 Hz is relative to it.
    // This lower bound stops a silent filter from passing.
    EXPECT_GT(dc, 0.1);
    EXPECT_LT(magnitudeAt(ir, 8000.0 / 48000.0), dc * 0.01);
}

TEST(Korg35Pair, LowpassAndHighpassSplitTheSpectrum)
{
    Korg35Pair pair;
    pair.prepare(48000.0f);
    pair.setParameters(1000.0f / 48000.0f, 0.0f);
    std::vector<float> low(16384), high(16384);
    for (std::size_t i = 0; i < low.size(); ++i) {
        // One call updates both outputs, so the impulse is fed by hand and the two responses are
        // recorded in the same pass.
        pair.process(i == 0 ? 1.0f : 0.0f);
        low[i] = pair.lowpass;
        high[i] = pair.highpass;
    }
    EXPECT_NEAR(magnitudeAt(low, 0.0), 1.0, 1e-3);
    // 0.25 cycles per sample is 12000 Hz, twelve times the cutoff, well inside the lowpass's
    // stopband and the highpass's passband.
    EXPECT_LT(magnitudeAt(low, 0.25), 0.01);
    EXPECT_LT(magnitudeAt(high, 0.0), 1e-3);
    EXPECT_GT(magnitudeAt(high, 0.25), 0.9);
}
