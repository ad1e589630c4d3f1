/*
 * Checks a smoother that moves by a fixed share of the remaining distance on each tick and jumps
 * to the exact target once it is close. setTarget starts a glide, tick advances it, and setValue
 * places current and target together.
 */
#include "dsp/blocks/smoothing/ValueSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using Ysk::Z5M::ValueSmoother;

TEST(ValueSmoother, GlidesToExactlyTheTargetOnceWithinOnePercentThenStops)
{
    ValueSmoother s(0.0f);
    EXPECT_FLOAT_EQ(s.getCoefficient(), 1.0f / (0.03f * 44100.0f));
    s.setTarget(1.0f);
    EXPECT_FALSE(s.isSettled());
    int ticks = 0;
    float glide = 0.0f;
    while (!s.isSettled()) {
        // The same recursion runs beside the smoother without the final jump, so it gives both the
        // expected values and the tick on which the distance falls to 0.01.
        glide += (1.0f - glide) * s.getCoefficient();
        s.tick();
        ++ticks;
        ASSERT_LT(ticks, 100000);
        if (std::fabs(1.0f - glide) > 0.01f) {
            EXPECT_FALSE(s.isSettled());
            EXPECT_FLOAT_EQ(s.getCurrent(), glide);
        }
    }
    EXPECT_LE(std::fabs(1.0f - glide), 0.01f);
    EXPECT_EQ(s.getCurrent(), 1.0f);
    // ln(100) time constants of 1323 samples.
    EXPECT_NEAR(ticks, std::log(100.0) * 0.03 * 44100.0, 5.0);
    for (int i = 0; i < 100; ++i)
        s.tick();
    EXPECT_EQ(s.getCurrent(), 1.0f);
    EXPECT_TRUE(s.isSettled());
}

TEST(ValueSmoother, SettingTheSameTargetChangesNothing)
{
    ValueSmoother s(0.0f);
    s.setTarget(1.0f);
    for (int i = 0; i < 10; ++i)
        s.tick();
    const float midway = s.getCurrent();
    s.setTarget(1.0f);
    EXPECT_EQ(s.getCurrent(), midway);
    EXPECT_FALSE(s.isSettled());
    s.tick();
    EXPECT_GT(s.getCurrent(), midway);
}

TEST(ValueSmoother, TargetWithinTwoUnitsInTheLastPlaceSettlesAtOnce)
{
    ValueSmoother s(1.0f);
    // Two float steps above 1 is about 1.00000024; current must take this value and not stay at 1.
    const float next = std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f);
    s.setTarget(next);
    EXPECT_TRUE(s.isSettled());
    EXPECT_EQ(s.getCurrent(), next);
}

TEST(ValueSmoother, TimeAndRateSetTheCoefficient)
{
    ValueSmoother s(0.0f);
    s.setSampleRate(48000.0f);
    s.setTimeMs(10.0f);
    // 10 ms at 48000 Hz is 480 samples, so 1 / 480.
    EXPECT_FLOAT_EQ(s.getCoefficient(), 1.0f / (0.01f * 48000.0f));
    s.setValue(0.25f);
    EXPECT_EQ(s.getCurrent(), 0.25f);
    EXPECT_EQ(s.getTarget(), 0.25f);
    EXPECT_TRUE(s.isSettled());
}
