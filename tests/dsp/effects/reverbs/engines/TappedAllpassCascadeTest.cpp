/*
 * Checks a chain of ten allpass stages on one ring buffer, with an output at the end and a second
 * one from a movable tap. Lengths are given in seconds and become ring offsets at the current
 * rate, so the helper sets the rate before the length. The tests read the placement and filter
 * coefficients back, then run process one sample at a time and compare both outputs with the stage
 * outputs of that same sample. The last two cover a length larger than the ring and changes made
 * while running.
 */
#include "dsp/effects/reverbs/engines/TappedAllpassCascade.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

// A cascade at rate, placed at a length and spread of the reverb's medium room.
void prepareCascadeAt(TappedAllpassCascade& cascade, float rate, float seconds = 0.17413f, float spread = 0.0747f)
{
    cascade.setSampleRate(rate);
    cascade.setCoefficientRange(0.7f, 0.3f);
    cascade.setLength(seconds, spread);
}

} // namespace

TEST(TappedAllpassCascade, RingAndStagePlacementFollowTheRateAndLength)
{
    TappedAllpassCascade cascade;
    prepareCascadeAt(cascade, 48000.0f);
    // The ring holds two seconds plus one sample: 2 × 48000 + 1. The last stage sits at the whole
    // length, 0.17413 × 48000 = 8358.24, cut to 8358.
    EXPECT_EQ(cascade.getRingLength(), 96001);
    EXPECT_EQ(cascade.getStageOffset(9), 8358);
    EXPECT_EQ(cascade.getStageOffset(0), 1387);
    // The delays grow stage by stage towards the end of the chain.
    for (int k = 1; k < TappedAllpassCascade::kStages; ++k)
        EXPECT_GT(cascade.getStageOffset(k), cascade.getStageOffset(k - 1)) << k;
    EXPECT_NEAR(cascade.getCoefficient(0), 0.7f, 1e-6f);
    // Coefficients move in tenths of the range, so the tenth stage stops one step short of the end
    // value: 0.7 - 0.4 × 9 / 10 = 0.34.
    EXPECT_NEAR(cascade.getCoefficient(9), 0.34f, 1e-5f);
}

TEST(TappedAllpassCascade, HighCutOpensAboveTwentyKilohertzAndSurvivesARateChange)
{
    TappedAllpassCascade cascade;
    cascade.setSampleRate(48000.0f);
    // The cutoff is held at 20000 and the excess opens the filter instead: 5000 Hz above gives an
    // opening of 0.5. The expected filter is therefore the 20 kHz low-pass moved halfway towards
    // passing its input unchanged.
    cascade.setHighCut(25000.0f);
    EXPECT_FLOAT_EQ(cascade.getHighCut(), 20000.0f);
    EXPECT_FLOAT_EQ(cascade.getHighCutOpening(), 0.5f);
    Biquad halfOpen;
    halfOpen.setFirstOrderLowpass(true, 20000.0f, 48000.0f);
    halfOpen.smoothTowardsOne(0.5f);
    EXPECT_FLOAT_EQ(cascade.getHighCutFilter().b0, halfOpen.b0);
    EXPECT_FLOAT_EQ(cascade.getHighCutFilter().a1, halfOpen.a1);

    cascade.setHighCut(10000.0f);
    Biquad plain;
    plain.setFirstOrderLowpass(true, 10000.0f, 48000.0f);
    EXPECT_FLOAT_EQ(cascade.getHighCutOpening(), 0.0f);
    EXPECT_FLOAT_EQ(cascade.getHighCutFilter().b0, plain.b0);
    // Setting the rate again must leave the chosen cutoff in force, not return to a default
    // filter.
    cascade.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(cascade.getHighCutFilter().b0, plain.b0);
    EXPECT_FLOAT_EQ(cascade.getHighCutFilter().b1, plain.b1);
    EXPECT_FLOAT_EQ(cascade.getHighCutFilter().a1, plain.a1);
    // The loop's magnitude at 1 kHz is the low-pass's times the 100 Hz high-pass's.
    const float f = 1000.0f / 48000.0f;
    EXPECT_NEAR(cascade.loopMagnitude(f),
                cascade.getHighCutFilter().getMagnitude(f) * cascade.getLowCutFilter().getMagnitude(f), 1e-6f);
}

TEST(TappedAllpassCascade, MovingTapBlendsTwoStagesWithAlternatingSigns)
{
    TappedAllpassCascade cascade;
    prepareCascadeAt(cascade, 48000.0f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    float end = 0.0f, tap = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        // The position alternates on each sample and takes effect at once. At 5.0 the tap is
        // exactly stage 5; at 5.5 it is half of stage 5 minus half of stage 6, so the later stage
        // enters with its sign turned.
        cascade.setTapPosition(i % 2 == 0 ? 5.0f : 5.5f);
        cascade.process(noise(rng), &end, &tap);
        const float s5 = cascade.getStageOutput(5);
        const float s6 = cascade.getStageOutput(6);
        if (i % 2 == 0)
            ASSERT_EQ(tap, s5) << i;
        else
            ASSERT_NEAR(tap, 0.5f * s5 - 0.5f * s6, 1e-6f) << i;
        ASSERT_EQ(end, cascade.getStageOutput(9));
    }
}

TEST(TappedAllpassCascade, AnImpulseReachesTheEndAfterTheWholeLength)
{
    TappedAllpassCascade cascade;
    prepareCascadeAt(cascade, 48000.0f, 0.05f, 0.2f);
    cascade.setLowCut(1.0f);
    cascade.setHighCut(30000.0f); // flat
    // This must follow the helper, which sets 0.7 to 0.3. With zero coefficients the stages are
    // plain delays, so the impulse arrives in one piece after 0.05 × 48000 = 2400 samples, with no
    // earlier feedthrough.
    cascade.setCoefficientRange(0.0f, 0.0f);
    const int length = static_cast<int>(0.05f * 48000.0f);
    float end = 0.0f, tap = 0.0f;
    // Stays at -1 if nothing arrives, which fails the comparison below.
    int first = -1;
    for (int i = 0; i < length + 10 && first < 0; ++i) {
        cascade.process(i == 0 ? 1.0f : 0.0f, &end, &tap);
        if (std::fabs(end) > 0.1f)
            first = i;
    }
    EXPECT_EQ(first, length);
}

// A length beyond the ring (a 500 m unit at the largest room) is held inside it: every read
// stays in range (the sanitizer build checks the accesses) and the output stays finite.
TEST(TappedAllpassCascade, LengthBeyondTheRingIsHeldInside)
{
    TappedAllpassCascade cascade;
    // About 4.8 s, or some 230,800 samples at 48 kHz, against a ring of 96,001.
    const float tooLong = 3.3f * 500.0f / 343.2f;
    for (float spread : { 0.4317878f, 0.011737143f, 0.0f, 1.0f, 2.0f }) {
        prepareCascadeAt(cascade, 48000.0f, tooLong, spread);
        for (int k = 0; k < TappedAllpassCascade::kStages; ++k) {
            EXPECT_GE(cascade.getStageOffset(k), 0) << spread;
            EXPECT_LT(cascade.getStageOffset(k), cascade.getRingLength()) << spread;
        }
        // Whatever the spread, the last stage lands on the furthest offset the ring allows.
        EXPECT_EQ(cascade.getStageOffset(9), cascade.getRingLength() - 1) << spread;
        float end = 0.0f, tap = 0.0f;
        // Runs a little over two turns of the ring, so reads and writes wrap round and meet the
        // burst again after it has been stored.
        for (int i = 0; i < 2 * cascade.getRingLength() + 100; ++i) {
            cascade.process(i < 100 ? 0.5f : 0.0f, &end, &tap);
            ASSERT_TRUE(std::isfinite(end) && std::isfinite(tap)) << spread << " at " << i;
        }
    }
}

TEST(TappedAllpassCascade, ProcessAndSettersAllocateNothing)
{
    TappedAllpassCascade cascade;
    prepareCascadeAt(cascade, 44100.0f);
    float end = 0.0f, tap = 0.0f;
    CountingAllocator::Scope scope;
    for (int i = 0; i < 4096; ++i) {
        // Settings change eight times between samples, with the length rising from 0.1 to about
        // 0.46 s, so moving the stages must reuse the ring that was allocated before counting
        // began.
        if (i % 512 == 0) {
            cascade.setLength(0.1f + 0.0001f * i, 0.05f);
            cascade.setHighCut(5000.0f + i);
            cascade.setLowCut(50.0f);
            cascade.setTapPosition(3.3f);
        }
        cascade.process(0.1f, &end, &tap);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
