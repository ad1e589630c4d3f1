#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <gtest/gtest.h>

#include <cmath>

using Ysk::Z5M::LinearGlide;

TEST(LinearGlide, MovesByTheRampShareOfTheDistancePerSampleAndLandsOnceTheStepIsTiny)
{
    constexpr float kRampStep = 1.0f / 64.0f;
    LinearGlide g;
    g.target = 1.0f;
    ASSERT_TRUE(g.begin(kRampStep));
    EXPECT_FLOAT_EQ(g.step, kRampStep);
    for (int i = 0; i < 32; ++i)
        g.advance();
    EXPECT_NEAR(g.current, 0.5f, 1e-6f);

    // Block after block the distance left shrinks until its step lands.
    int blocks = 1;
    while (g.begin(kRampStep)) {
        for (int i = 0; i < 32; ++i)
            g.advance();
        ASSERT_LT(++blocks, 100);
    }
    EXPECT_EQ(g.current, 1.0f);
    EXPECT_EQ(g.step, 0.0f);
}

TEST(LinearGlide, LandsAStepTooSmallToMoveALargeValueInsteadOfStallingShortOfTheTarget)
{
    // A delay of thousands of frames: a step of 3e-5 frames is above the snap step yet below
    // half a unit in the last place of 4096, so advancing would never reach the target.
    const float from = 4096.0f;
    const float to = 4096.002f;
    constexpr float kRampStep = 1.0f / 64.0f;
    ASSERT_GE((to - from) * kRampStep, LinearGlide::kSnapStep);
    ASSERT_EQ(from + (to - from) * kRampStep, from);

    LinearGlide g;
    g.current = from;
    EXPECT_FALSE(g.aim(to, kRampStep));
    EXPECT_EQ(g.current, to);
    EXPECT_EQ(g.step, 0.0f);

    float plain = from;
    EXPECT_EQ(Ysk::Z5M::glideStep(plain, to, kRampStep), 0.0f);
    EXPECT_EQ(plain, to);
}

TEST(LinearGlide, TheModulationBlockRampFollowsTheSameRule)
{
    struct Case { float current, target, rampStep; };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f / 64.0f },        // moves
        { 0.5f, 0.5f + 3e-5f, 1.0f / 64.0f }, // step below the snap step
        { 4096.0f, 4096.002f, 1.0f / 64.0f }, // step too small to move the value
        { 1.0f, -1.0f, 1.0f / 16.0f },       // downwards
    };
    for (const Case& c : cases) {
        LinearGlide g;
        g.current = c.current;
        const bool moving = g.aim(c.target, c.rampStep);
        float frame = c.current;
        const float step = Ysk::Z5M::ModulationFrame::rampStep(frame, c.target, c.rampStep);
        EXPECT_EQ(step, g.step) << c.current << " -> " << c.target;
        EXPECT_EQ(frame, g.current) << c.current << " -> " << c.target;
        EXPECT_EQ(moving, step != 0.0f) << c.current << " -> " << c.target;
    }
}
