/*
 * Checks a one-pole smoother that closes a fixed fraction of the remaining distance on each tick.
 * coefficientFor turns a time in milliseconds and a tick rate into that factor, which
 * setCoefficient installs. setTarget then starts a glide, tick advances it, and snap ends it
 * early.
 */
#include "engine/modules/modulators/macros/MacroSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Vor::MacroSmoother;

namespace {

// 44.1 kHz with a control period of 128 samples.
constexpr float kTicksPerSecond = 44100.0f / 128.0f;

} // namespace

TEST(MacroSmoother, CoefficientFollowsTheTimeAndNeverExceedsOne)
{
    EXPECT_FLOAT_EQ(kTicksPerSecond, 344.53125f);
    EXPECT_NEAR(MacroSmoother::coefficientFor(100.0f, kTicksPerSecond), 0.8333f, 1e-4f);
    EXPECT_NEAR(MacroSmoother::coefficientFor(100.0f, kTicksPerSecond),
                std::exp(-2.0 * M_PI / (0.1 * 344.53125)), 1e-6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Times that are zero, negative or NaN give 0, which keeps nothing of the old distance, so the
    // output jumps.
    for (float time : { 0.0f, -50.0f, -1e30f, nan })
        EXPECT_EQ(MacroSmoother::coefficientFor(time, kTicksPerSecond), 0.0f) << time;
    EXPECT_EQ(MacroSmoother::coefficientFor(100.0f, 0.0f), 0.0f);
    // For a huge time the exponential rounds to 1.0f, so the bound has to admit 1 itself.
    EXPECT_LT(MacroSmoother::coefficientFor(1e30f, kTicksPerSecond), 1.0f + 1e-6f);
}

TEST(MacroSmoother, WithoutAGlideTheOutputTakesTheValueAtOnce)
{
    MacroSmoother smoother;
    smoother.setTarget(0.7f);
    EXPECT_EQ(smoother.getOutput(), 0.7f) << "before any tick";
    smoother.tick();
    EXPECT_EQ(smoother.getOutput(), 0.7f);
}

TEST(MacroSmoother, GlidesGeometricallyAndSettlesWithinTheThreshold)
{
    MacroSmoother smoother;
    const float coefficient = MacroSmoother::coefficientFor(100.0f, kTicksPerSecond);
    smoother.setCoefficient(coefficient);
    smoother.setTarget(1.0f);
    EXPECT_EQ(smoother.getOutput(), 0.0f) << "a glide waits for the tick";

    float expected = 0.0f;
    int ticks = 0;
    // The cap of 1000 ticks ends the loop even if the smoother fails to settle; the ASSERT below
    // then reports it.
    while (!smoother.isSettled() && ticks < 1000) {
        smoother.tick();
        expected = 1.0f + (expected - 1.0f) * coefficient;
        ++ticks;
        if (!smoother.isSettled()) {
            EXPECT_NEAR(smoother.getOutput(), expected, 1e-5f) << "tick " << ticks;
        }
    }
    ASSERT_TRUE(smoother.isSettled());
    EXPECT_LT(1.0f - smoother.getOutput(), 0.002f) << "settles below 0.2 % of the jump";
    // It settles on the first tick whose remaining distance is below 0.2 %: 35 ticks at 0.8333.
    EXPECT_NEAR(ticks, std::ceil(std::log(0.002) / std::log(coefficient)), 1.0);
    smoother.tick();
    EXPECT_EQ(smoother.getOutput(), 1.0f) << "a settled smoother outputs its target";

    // A tiny jump settles against the 1e-6 floor.
    smoother.setTarget(1.0f + 1e-7f);
    // In float the jump is about 1.2e-7, and 0.2 % of that is far below the spacing of floats near
    // 1, so a purely relative threshold could not serve here.
    smoother.tick();
    EXPECT_TRUE(smoother.isSettled());
}

TEST(MacroSmoother, SnapEndsTheGlideAtTheTarget)
{
    MacroSmoother smoother;
    // 500 ms gives about 0.964, so one tick reaches only about 0.014 of the 0.4.
    smoother.setCoefficient(MacroSmoother::coefficientFor(500.0f, kTicksPerSecond));
    smoother.setTarget(0.4f);
    smoother.tick();
    EXPECT_LT(smoother.getOutput(), 0.4f);
    smoother.snap();
    EXPECT_EQ(smoother.getOutput(), 0.4f);
    EXPECT_TRUE(smoother.isSettled());
    smoother.tick();
    EXPECT_EQ(smoother.getOutput(), 0.4f);
}
