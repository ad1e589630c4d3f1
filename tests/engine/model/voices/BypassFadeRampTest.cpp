/*
 * Checks a gain ramp that moves linearly between audible (1) and silent (0), one step per
 * `next()`. `startTowards` sets the target and the step from the current gain, so a fade can be
 * reversed midway without a jump.
 */
#include "engine/model/voices/BypassFadeRamp.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BypassFadeRamp, FadesLinearlyToItsTargetOverItsLength)
{
    BypassFadeRamp ramp(8820);
    EXPECT_FLOAT_EQ(ramp.getInverseLength(), 1.0f / 8820.0f);
    EXPECT_FALSE(ramp.isRunning());
    ramp.startTowards(BypassFadeRamp::kSilent);
    EXPECT_EQ(ramp.getRemaining(), 8820u);
    for (std::uint32_t k = 1; k <= 8820; ++k) {
        const float gain = ramp.next();
        ASSERT_NEAR(gain, 1.0f - static_cast<float>(k) / 8820.0f, 1e-5f) << k;
        // The ramp stops running with the sample that lands on the target, not one later.
        ASSERT_EQ(ramp.isRunning(), k != 8820) << k;
    }
    EXPECT_EQ(ramp.getCurrent(), 0.0f) << "lands on the target exactly";
    EXPECT_TRUE(ramp.hasFadedOut());
    EXPECT_EQ(ramp.next(), 0.0f);
}

TEST(BypassFadeRamp, TurnsAroundFromWhereItIs)
{
    BypassFadeRamp ramp(100);
    ramp.startTowards(BypassFadeRamp::kSilent);
    for (int k = 0; k < 40; ++k)
        ramp.next();
    EXPECT_NEAR(ramp.getCurrent(), 0.6f, 1e-6f);
    ramp.startTowards(BypassFadeRamp::kAudible);
    EXPECT_EQ(ramp.getRemaining(), 100u);
    // The way back takes the full length again, not the 40 samples already spent: (1 - 0.6) / 100
    // = 0.004 per sample, hence 0.604 next.
    EXPECT_NEAR(ramp.getStep(), 0.4f / 100.0f, 1e-7f);
    EXPECT_NEAR(ramp.next(), 0.604f, 1e-5f);
    ramp.finish();
    EXPECT_EQ(ramp.getCurrent(), 1.0f);
    EXPECT_FALSE(ramp.isRunning());
    EXPECT_FALSE(ramp.hasFadedOut());
}

TEST(BypassFadeRamp, ALengthOfZeroSwitchesAtOnce)
{
    BypassFadeRamp ramp(0);
    EXPECT_EQ(ramp.getInverseLength(), 0.0f);
    ramp.startTowards(BypassFadeRamp::kSilent);
    EXPECT_FALSE(ramp.isRunning());
    EXPECT_EQ(ramp.getCurrent(), 0.0f);
    EXPECT_EQ(ramp.getStep(), 0.0f);
    EXPECT_TRUE(ramp.hasFadedOut());
}

} // namespace
