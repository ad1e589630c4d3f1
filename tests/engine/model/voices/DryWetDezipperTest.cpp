/*
 * Checks the smoothing of a dry/wet mix that approaches its target geometrically. `next()`
 * advances one sample, while `endSpan()` decides whether the mix is close enough to snap to the
 * target and count as settled.
 */
#include "engine/model/voices/DryWetDezipper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DryWetDezipper, CoefficientFollowsTheSmoothingTime)
{
    struct Case {
        float timeMs;
        float sampleRate;
        float expected;
    };
    // The coefficient is exp(-2π / n), with n the time in samples: 10 ms at 48000 Hz gives 480.
    // Times or rates that give no usable n yield 0, which means no smoothing.
    const Case cases[] = {
        { 0.0f, 44100.0f, 0.0f },
        { -3.0f, 44100.0f, 0.0f },
        { 10.0f, 0.0f, 0.0f },
        { 10.0f, 48000.0f, std::exp(-6.283185307f / 480.0f) },
        { 50.0f, 44100.0f, std::exp(-6.283185307f / 2205.0f) },
        { std::nanf(""), 44100.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DryWetDezipper::coefficientFor(c.timeMs, c.sampleRate), c.expected, 1e-6f) << c.timeMs;
}

TEST(DryWetDezipper, WithoutSmoothingReachesTheTargetOnTheNextSampleAndSettlesAfterTheSpan)
{
    DryWetDezipper mix;
    mix.reset(0.0f);
    mix.setTarget(1.0f);
    EXPECT_FALSE(mix.settled);
    EXPECT_EQ(mix.next(), 1.0f);
    EXPECT_FALSE(mix.settled);
    mix.endSpan();
    EXPECT_TRUE(mix.settled);
    EXPECT_EQ(mix.currentMix, 1.0f);
}

TEST(DryWetDezipper, GlidesGeometricallyAndSnapsOnceClose)
{
    DryWetDezipper mix;
    mix.coefficient = DryWetDezipper::coefficientFor(10.0f, 48000.0f);
    mix.reset(0.0f);
    mix.setTarget(1.0f);
    EXPECT_FLOAT_EQ(mix.settleThreshold, 0.002f);
    float expected = 0.0f;
    for (int n = 0; n < 64; ++n) {
        expected = 1.0f + (expected - 1.0f) * mix.coefficient;
        EXPECT_FLOAT_EQ(mix.next(), expected) << n;
    }
    mix.endSpan();
    // The distance left after 64 samples is about 0.43, far above the 0.002 threshold, which takes
    // some 475 samples to reach.
    EXPECT_FALSE(mix.settled);
    int spans = 0;
    // The limit keeps a mix that never settles from hanging the test.
    while (!mix.settled && spans < 1000) {
        for (int n = 0; n < 64; ++n)
            mix.next();
        mix.endSpan();
        ++spans;
    }
    EXPECT_TRUE(mix.settled);
    EXPECT_EQ(mix.currentMix, 1.0f);
}

TEST(DryWetDezipper, ATargetEqualToTheMixIsSettledAtOnce)
{
    DryWetDezipper mix;
    mix.reset(0.4f);
    mix.setTarget(0.4f);
    EXPECT_TRUE(mix.settled);
    EXPECT_FLOAT_EQ(mix.settleThreshold, DryWetDezipper::kMinSettleThreshold);
    mix.setTarget(0.9f);
    mix.jumpToTarget();
    EXPECT_TRUE(mix.settled);
    EXPECT_EQ(mix.next(), 0.9f);
}

} // namespace
