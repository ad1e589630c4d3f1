/*
 * Runs noise through one channel and silence through the other, checking the first against the
 * difference equation worked out by hand.
 */
#include "dsp/filters/sections/StereoBiquadDF1.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

using Ysk::Z5M::StereoBiquadDF1;
using namespace Felu::Test::Blocks;

TEST(StereoBiquadDF1, ChannelsKeepSeparateHistoriesAndAddTheNegatedFeedback)
{
    StereoBiquadDF1 section;
    section.b0 = 0.2f;
    section.b1 = 0.3f;
    section.b2 = 0.1f;
    section.a1 = 0.5f;  // stored negated: the pole pair of 1 − 0.5 z⁻¹ + 0.2 z⁻²
    section.a2 = -0.2f;
    const auto left = noise(64);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float x : left) {
        const float expected = 0.2f * x + 0.3f * x1 + 0.1f * x2 + 0.5f * y1 - 0.2f * y2;
        EXPECT_FLOAT_EQ(section.process(0, x), expected);
        // Channel 1 is fed between channel 0's samples, so an exact zero here shows that no
        // history crosses over.
        EXPECT_EQ(section.process(1, 0.0f), 0.0f);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
    section.clear();
    EXPECT_EQ(section.process(0, 0.0f), 0.0f);
}
