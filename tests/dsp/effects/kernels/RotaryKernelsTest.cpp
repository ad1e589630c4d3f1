/*
 * Checks a resonant low-pass filter with clamped output and a triangle oscillator, both through
 * their getters and by running them. The filter's setters derive coefficients that its step calls
 * then use, and they report whether anything changed. The oscillator's setter fixes the size of
 * its step, while its direction belongs to the running state. Both must stay in range under
 * extreme settings.
 */
#include "dsp/base/math/DspMath.h"
#include "dsp/effects/kernels/ClampedSvfLowPass.h"
#include "dsp/effects/kernels/TriangleLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using Vudarar::Dsp::ClampedSvfLowPass;
using Vudarar::Dsp::TriangleLfo;

TEST(ClampedSvfLowPass, StartsWithTheCoefficientsOfATenthOfTheRate)
{
    const ClampedSvfLowPass filter;
    EXPECT_FLOAT_EQ(filter.getG(), std::tan(0.1f * Ysk::Z5M::DspMath::kPi));
    EXPECT_FLOAT_EQ(filter.getA(), 1.0f / (1.0f + filter.getG()));
    EXPECT_FLOAT_EQ(filter.getB(), filter.getA() * filter.getG());
    EXPECT_FLOAT_EQ(filter.getC(), 1.0f / (1.0f + filter.getG() * filter.getB()));
    // The starting resonance of -1 differs from 0, so a first setResonance(0) still counts as a
    // change.
    EXPECT_EQ(filter.getResonance(), -1.0f);
}

TEST(ClampedSvfLowPass, RepeatedCutoffsAndResonancesLeaveTheCoefficients)
{
    ClampedSvfLowPass filter;
    EXPECT_TRUE(filter.setResonance(0.0f));
    EXPECT_FALSE(filter.setResonance(0.0f));
    EXPECT_TRUE(filter.setCutoff(0.01f));
    const float a = filter.getA();
    EXPECT_FALSE(filter.setCutoff(0.01f));
    EXPECT_EQ(filter.getA(), a);
    EXPECT_TRUE(filter.setResonance(0.5f));
    EXPECT_FLOAT_EQ(filter.getK(), 0.0625f);
    // A new resonance must recompute A with the cutoff already set: G is about 0.0314 here, so A
    // is about 0.998.
    EXPECT_FLOAT_EQ(filter.getA(), 1.0f / (1.0f + 0.0625f * filter.getG()));
}

TEST(ClampedSvfLowPass, CutoffsAreHeldInsideTheirRange)
{
    struct Case {
        float fn;
        float held;
    };
    // The upper limit stays short of 0.5, where tan(π · fn) has its pole; at 0.499 G is already
    // about 318.
    const Case cases[] = { { 0.7f, 0.499f }, { 0.499f, 0.499f }, { -0.2f, 0.0f }, { 0.25f, 0.25f } };
    for (const Case& c : cases) {
        ClampedSvfLowPass filter;
        filter.setCutoff(c.fn);
        EXPECT_EQ(filter.getCutoff(), c.held) << c.fn;
        EXPECT_FLOAT_EQ(filter.getG(), std::tan(Ysk::Z5M::DspMath::kPi * c.held)) << c.fn;
    }
}

TEST(ClampedSvfLowPass, PassesDirectCurrentAndRejectsTheTop)
{
    ClampedSvfLowPass filter;
    filter.setResonance(0.25f);
    filter.setCutoff(0.01f);
    float out = 0.0f;
    for (int i = 0; i < 5000; ++i)
        out = filter.step(0.5f);
    EXPECT_NEAR(out, 0.5f, 1e-4f);
    // Drops the settled 0.5 so that it does not carry over into the second signal.
    filter.clear();
    float peak = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        // A sign change on each sample is half the sample rate, the highest frequency there is.
        // The first outputs are skipped because they hold the start-up transient.
        const float y = filter.step((i & 1) != 0 ? 0.5f : -0.5f);
        if (i > 1000)
            peak = std::max(peak, std::fabs(y));
    }
    EXPECT_LT(peak, 0.01f);
}

TEST(ClampedSvfLowPass, FullResonanceOnLoudInputStaysInsideTheClamp)
{
    constexpr unsigned kSeed = 62;
    std::printf("seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> loud(-40.0f, 40.0f);
    for (float fn : { 0.001f, 0.05f, 0.3f, 0.499f }) {
        ClampedSvfLowPass filter;
        filter.setResonance(1.0f);
        EXPECT_EQ(filter.getK(), 0.0f);
        filter.setCutoff(fn);
        for (int i = 0; i < 20000; ++i) {
            const float y = filter.step(loud(random));
            // NaN fails both comparisons, so the pair also catches a filter that has broken down
            // numerically.
            ASSERT_LE(y, 1.0f) << fn << " " << i;
            ASSERT_GE(y, -1.0f) << fn << " " << i;
        }
    }
}

TEST(TriangleLfo, RunsATriangleAtItsRate)
{
    TriangleLfo lfo;
    lfo.setRate(1.0f, 1.0f / 1000.0f);
    // A full cycle goes up and back down, a path of 2, so the step is 2 × 1 × 0.001. One slope
    // takes about 500 calls.
    EXPECT_FLOAT_EQ(lfo.getStep(), 0.002f);
    int turns = 0;
    float previous = lfo.getPosition();
    bool rising = true;
    for (int i = 0; i < 10000; ++i) {
        const float position = lfo.advance();
        ASSERT_GE(position, 0.0f);
        ASSERT_LE(position, 1.0f);
        const bool nowRising = position > previous;
        if (nowRising != rising)
            ++turns;
        rising = nowRising;
        previous = position;
    }
    // Ten cycles: twenty turns.
    EXPECT_NEAR(turns, 20, 1);
}

TEST(TriangleLfo, ARateChangeKeepsTheDirection)
{
    TriangleLfo lfo;
    lfo.setPosition(0.9f);
    lfo.setRate(10.0f, 0.01f);
    // The step of 0.2 would carry 0.9 to 1.1, past the top, so this call turns the oscillator
    // downward. The next rate may change only the step's size, not its sign.
    lfo.advance();
    EXPECT_LT(lfo.getStep(), 0.0f);
    lfo.setRate(1.0f, 0.01f);
    EXPECT_FLOAT_EQ(lfo.getStep(), -0.02f);
    const float before = lfo.getPosition();
    EXPECT_LT(lfo.advance(), before);
}

TEST(TriangleLfo, HugeAndInvalidRatesKeepThePositionInside)
{
    // The first rate asks for a step of about 45,000, far more than a single reflection could
    // bring back into 0 to 1.
    const float rates[] = { 1.0e9f, -5.0f, std::nanf("") };
    for (float rate : rates) {
        TriangleLfo lfo;
        lfo.setPosition(0.3f);
        lfo.setRate(rate, 1.0f / 44100.0f);
        for (int i = 0; i < 1000; ++i) {
            const float position = lfo.advance();
            // Written as two comparisons joined by "and" so that a NaN position fails too.
            ASSERT_TRUE(position >= 0.0f && position <= 1.0f) << rate << " " << i;
        }
    }
}
