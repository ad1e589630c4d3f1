/*
 * Checks a four-lane smoother that moves value toward target by a fixed share of the gap per step.
 * retarget sets the goal and updates the settled flag, step advances the lanes and returns the
 * output, and snap moves the value without touching the flag. The tests fill the fields directly,
 * then call retarget before stepping.
 */
#include "dsp/wavetables/VectorSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vudarar::Dsp;

namespace {

constexpr float kSampleRate = 48000.0f;

// Starts at rest, with value equal to target. It leaves settled as constructed, so the flag means
// something only after retarget.
VectorSmoother smootherAt(Float4 value, float coefficient)
{
    VectorSmoother s;
    s.value = value;
    s.target = value;
    s.coefficient = coefficient;
    return s;
}

} // namespace

TEST(VectorSmoother, RetargetingToTheCurrentValueSettlesAtOnce)
{
    VectorSmoother s = smootherAt(Float4 { 0.1f, 0.2f, 0.3f, 0.4f }, 0.01f);
    s.retarget(Float4 { 0.1f, 0.2f, 0.3f, 0.4f });
    EXPECT_TRUE(s.settled);
    const Float4 out = s.step();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(out[lane], s.target[lane]);
}

TEST(VectorSmoother, PartlyEqualLanesUseTheirTargetAndWaitForTheOthers)
{
    const float coefficient = VectorSmoother::coefficientFor(20.0f, kSampleRate);
    VectorSmoother s = smootherAt(Float4 { 0.0f, 0.5f, 0.0f, 0.5f }, coefficient);
    s.retarget(Float4 { 1.0f, 0.5f, 1.0f, 0.5f });
    EXPECT_FALSE(s.settled);
    int steps = 0;
    // 20 ms at 48 kHz settles after roughly 1056 steps; the cap only ends the loop if it never
    // does.
    while (!s.settled && steps < 100000) {
        const Float4 out = s.step();
        ++steps;
        EXPECT_EQ(out[1], 0.5f);
        EXPECT_EQ(out[3], 0.5f);
        if (!s.settled) {
            // While unsettled, the gap must exceed a thousandth of the 0 to 1 move; the factor
            // 0.999 allows for rounding.
            EXPECT_GT(std::fabs(1.0f - s.value[0]), 0.001f * (1.0f - 0.0f) * 0.999f);
            EXPECT_LT(out[0], 1.0f);
        }
    }
    ASSERT_TRUE(s.settled);
    EXPECT_LE(std::fabs(1.0f - s.value[0]), 0.001f);
    const Float4 out = s.step();
    EXPECT_EQ(out[0], 1.0f) << "a settled smoother gives its target";
}

TEST(VectorSmoother, ADecayToZeroEndsAtExactZeroWithoutDenormals)
{
    // Each step halves the gap. Unguarded, 1e-37 would drop below the smallest normal float, about
    // 1.18e-38, at the fourth halving.
    VectorSmoother s = smootherAt(Float4 { 1.0f, 1e-20f, -1.0f, 1e-37f }, 0.5f);
    s.retarget(Float4 {});
    for (int i = 0; i < 200; ++i) {
        const Float4 out = s.step();
        for (int lane = 0; lane < 4; ++lane) {
            ASSERT_TRUE(out[lane] == 0.0f || std::fpclassify(out[lane]) == FP_NORMAL) << "step " << i;
            ASSERT_TRUE(s.value[lane] == 0.0f || std::fpclassify(s.value[lane]) == FP_NORMAL) << "step " << i;
        }
    }
    EXPECT_TRUE(s.settled);
    const Float4 out = s.step();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(out[lane], 0.0f);
    EXPECT_EQ(s.value[3], 0.0f) << "a value below the guard's resolution becomes exact zero";
}

TEST(VectorSmoother, CoefficientFollowsTheSmoothingTime)
{
    EXPECT_EQ(VectorSmoother::coefficientFor(0.0f, kSampleRate), 1.0f);
    // 20 ms is 960 samples, so the coefficient is 1 - exp(-2 pi / 960), about 0.00652.
    EXPECT_NEAR(VectorSmoother::coefficientFor(20.0f, kSampleRate),
                1.0 - std::exp(-2.0 * 3.14159265358979 / (0.001 * 20.0 * 48000.0)), 1e-7);
    VectorSmoother s = smootherAt(Float4 {}, VectorSmoother::coefficientFor(0.0f, kSampleRate));
    s.retarget(Float4 { 1.0f, -1.0f, 0.5f, 2.0f });
    const Float4 out = s.step();
    EXPECT_TRUE(s.settled) << "a time of 0 jumps in one step";
    EXPECT_EQ(out[3], 2.0f);
}

TEST(VectorSmoother, SnapTakesTheTargetAndKeepsTheFlag)
{
    VectorSmoother s = smootherAt(Float4 {}, 0.1f);
    s.retarget(Float4 { 1.0f, 1.0f, 1.0f, 1.0f });
    // Only the value moves here; the flag waits for a step to find the gap closed.
    s.snap();
    EXPECT_EQ(s.value[2], 1.0f);
    EXPECT_FALSE(s.settled);
    s.step();
    EXPECT_TRUE(s.settled) << "settles at its next step";
}
