/*
 * Checks that the horn curve repeats every 16 positions and is interpolated linearly, with an
 * offset that shifts the starting entry.
 */
#include "dsp/effects/modulation/RotarySpeaker.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;

TEST(RotaryHornSanitized, AHornPositionOfExactlySixteenReadsTheCurveFromItsStart)
{
    const float* curve = RotarySpeaker::hornTable();
    EXPECT_FLOAT_EQ(RotarySpeaker::hornCurve(16.0f, 0), curve[0]);
    EXPECT_FLOAT_EQ(RotarySpeaker::hornCurve(16.0f, 5), curve[5]);
    EXPECT_FLOAT_EQ(RotarySpeaker::hornCurve(0.0f, 0), curve[0]);
    EXPECT_NEAR(RotarySpeaker::hornCurve(15.5f, 0), 0.5f * (curve[15] + curve[16]), 1e-6f);
    // Position 15 plus offset 5 makes 20, which wraps to entry 4, so the halfway read lies between
    // entries 4 and 5.
    EXPECT_NEAR(RotarySpeaker::hornCurve(15.5f, 5), 0.5f * (curve[4] + curve[5]), 1e-6f);
    EXPECT_NEAR(RotarySpeaker::hornCurve(16.5f, 0), 0.5f * (curve[0] + curve[1]), 1e-6f);
    EXPECT_NEAR(RotarySpeaker::hornCurve(-0.5f, 0), 0.5f * (curve[15] + curve[16]), 1e-6f);
    EXPECT_NEAR(RotarySpeaker::hornCurve(std::nextafter(16.0f, 0.0f), 0), curve[16], 1e-5f);
}
