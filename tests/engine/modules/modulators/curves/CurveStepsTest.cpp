/*
 * Checks a curve of 512 steps: reading and writing steps, reshaping the whole curve, drawing lines
 * into it by hand and reading between steps. Most expected values come from a separate computation
 * in the test, done in double and compared within a small tolerance. Smoothing, fractalizing and
 * interpolation treat the curve as a circle where step 0 follows step 511, while direct access and
 * drawing stop at its ends.
 */
#include "engine/modules/modulators/curves/CurveSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

using Vor::CurveSteps;

namespace {

void fillRamp(CurveSteps& curve, float low, float high)
{
    // Dividing by the last index, 511, and not by the count makes the last step land on `high`.
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        curve.set(static_cast<std::ptrdiff_t>(i), low + (high - low) * static_cast<float>(i) / CurveSteps::kLastIndex);
}

} // namespace

TEST(CurveSteps, StepsOutsideTheCurveReadZeroAndIgnoreWrites)
{
    CurveSteps curve;
    // Step 511 gets a value first because an index of −1 that wrapped around would land there and
    // overwrite 0.5 with 0.9. In the same way, 512 would wrap to step 0, which is checked below.
    curve.set(511, 0.5f);
    for (std::ptrdiff_t index : { -1, 512, 100000 }) {
        curve.set(index, 0.9f);
        EXPECT_EQ(curve.get(index), 0.0f) << index;
    }
    EXPECT_EQ(curve.get(511), 0.5f);
    EXPECT_EQ(curve.get(0), 0.0f);
    curve.clear();
    EXPECT_EQ(curve.get(511), 0.0f);
}

TEST(CurveSteps, NormalizeStretchesToTheUnitRangeAndLeavesAFlatCurve)
{
    CurveSteps curve;
    fillRamp(curve, 0.2f, 0.6f);
    curve.normalize();
    EXPECT_NEAR(curve.get(0), 0.0f, 1e-6f);
    EXPECT_NEAR(curve.get(511), 1.0f, 1e-6f);
    EXPECT_NEAR(curve.get(255), 255.0f / 511.0f, 1e-5f);

    // A flat curve has a range of 0, and stretching it would divide by zero, so its values have to
    // stay as they are.
    CurveSteps flat;
    for (std::ptrdiff_t i = 0; i < 512; ++i)
        flat.set(i, 0.3f);
    flat.normalize();
    EXPECT_EQ(flat.get(17), 0.3f);
}

TEST(CurveSteps, SmoothAveragesCircularlySixteenTimes)
{
    CurveSteps curve;
    curve.set(0, 1.0f);
    std::array<double, CurveSteps::kCount> expected {};
    expected[0] = 1.0;
    for (int pass = 0; pass < CurveSteps::kSmoothPasses; ++pass) {
        // Each pass reads from a copy, so a step never sees a neighbour already averaged in the
        // same pass. For i = 0 the unsigned i − 1 wraps, and the mask turns it into 511.
        const auto s = expected;
        for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
            expected[i] = (2.0 * s[i] + s[(i - 1) & CurveSteps::kMask] + s[(i + 1) & CurveSteps::kMask]) * 0.25;
    }
    curve.smooth();
    // One pass spreads the single peak by one step, so after 16 passes step 16 holds a tiny rest
    // of 4^−16 while steps 17 and 495, both 17 away from the peak, are still 0.
    for (std::ptrdiff_t i : { 0, 1, 8, 16, 17, 495, 511, 256 })
        EXPECT_NEAR(curve.get(i), expected[static_cast<std::size_t>(i)], 1e-6) << i;
    EXPECT_GT(curve.get(511), 0.0f) << "wraps around";
}

TEST(CurveSteps, FractalizeAddsTheDoubledCurveAndNormalizes)
{
    CurveSteps curve;
    fillRamp(curve, 0.0f, 1.0f);
    curve.fractalize(0.25f);
    // Before normalizing: s[j] + (s[2j mod 512] + 1) × 0.125.
    const auto raw = [](std::size_t j) {
        return j / 511.0 + (((2 * j) % 512) / 511.0 + 1.0) * 0.125;
    };
    double low = raw(0);
    double high = raw(0);
    for (std::size_t j = 0; j < CurveSteps::kCount; ++j) {
        low = std::min(low, raw(j));
        high = std::max(high, raw(j));
    }
    // Steps 255 and 256 lie on either side of the point where the doubled curve starts again. The
    // result drops there from about 0.555 to 0.445, although the original ramp keeps rising.
    for (std::size_t j : { 0u, 100u, 255u, 256u, 511u })
        EXPECT_NEAR(curve.get(static_cast<std::ptrdiff_t>(j)), (raw(j) - low) / (high - low), 1e-5) << j;
}

TEST(CurveSteps, DrawingFillsTheLineWithHeldValues)
{
    CurveSteps curve;
    curve.drawStart(0.0f, 0.0f);
    // x × 511 gives the step, so this line covers steps 0 to 4 and rises by 0.25 per step.
    curve.drawMove(4.0f / 511.0f, 1.0f);
    for (std::ptrdiff_t i = 0; i <= 4; ++i)
        EXPECT_NEAR(curve.get(i), 0.25f * static_cast<float>(i), 1e-6f) << i;

    // Beyond 1 the fill is held to 1, while the next line starts from the unheld height.
    curve.drawMove(6.0f / 511.0f, 3.0f);
    EXPECT_EQ(curve.get(5), 1.0f);
    EXPECT_EQ(curve.get(6), 1.0f);
    // The line now falls from 3 at step 6 to 0 at step 7.
    curve.drawMove(7.0f / 511.0f, 0.0f);
    EXPECT_EQ(curve.get(7), 0.0f);

    // Backwards, and the same step again.
    curve.drawStart(1.0f, 0.5f);
    EXPECT_EQ(curve.get(511), 0.5f);
    curve.drawMove(1.0f, 0.7f);
    EXPECT_EQ(curve.get(511), 0.7f);
    // The line goes back from 0.7 at step 511 to 0.1 at step 509, so the step between them gets
    // 0.4.
    curve.drawMove(509.0f / 511.0f, 0.1f);
    EXPECT_NEAR(curve.get(510), 0.4f, 1e-6f);
    EXPECT_NEAR(curve.get(509), 0.1f, 1e-6f);
}

TEST(CurveSteps, DrawingHoldsXToTheCurveAndIgnoresNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CurveSteps curve;
    curve.drawStart(nan, 0.9f);
    for (std::ptrdiff_t i : { 0, 256, 511 })
        EXPECT_EQ(curve.get(i), 0.0f) << i;
    curve.drawStart(-5.0f, 0.5f);
    EXPECT_EQ(curve.get(0), 0.5f);
    // A NaN position must leave the curve as it is, so step 1 is not touched.
    curve.drawMove(nan, 0.2f);
    EXPECT_EQ(curve.get(1), 0.0f);
    // A far-away x ends at the last step after 511 steps, not after 1e30.
    curve.drawMove(1e30f, 0.5f);
    EXPECT_EQ(curve.get(511), 0.5f);
    curve.drawMove(-std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_NEAR(curve.get(0), 0.0f, 1e-5f);
}

TEST(CurveSteps, InterpolatesCircularlyBetweenNeighbours)
{
    CurveSteps curve;
    curve.set(0, 1.0f);
    curve.set(1, 0.5f);
    curve.set(511, 0.2f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float position, expected;
    };
    // At 511.5 the neighbours are step 511 and step 0, giving (0.2 + 1.0) / 2 = 0.6. The position
    // 1024 × 1024 + 0.5 is 2048 whole turns plus a half. Negative positions do not wrap: −3 reads
    // step 0, as do NaN and infinity, where wrapping would reach step 509 and give 0.
    const Case cases[] = {
        { 0.0f, 1.0f },     { 0.5f, 0.75f },        { 1.0f, 0.5f },  { 510.5f, 0.1f },
        { 511.5f, 0.6f },   { 512.0f, 1.0f },       { 512.5f, 0.75f }, { 1024.0f * 1024.0f + 0.5f, 0.75f },
        { -3.0f, 1.0f },    { nan, 1.0f },          { std::numeric_limits<float>::infinity(), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(curve.interpolate(c.position), c.expected, 1e-6f) << c.position;
    // The largest float is a whole number of turns: it reads step 0.
    EXPECT_EQ(curve.interpolate(std::numeric_limits<float>::max()), 1.0f);
}

TEST(CurveSteps, RandomizeTakesOneDrawPerStepAndNormalizes)
{
    constexpr std::uint64_t kSeed = 20261217;
    std::cout << "seed " << kSeed << std::endl;
    Vudarar::SharedRandom random;
    random.setState(kSeed);
    CurveSteps curve;
    curve.randomize(random);

    std::array<double, CurveSteps::kCount> raw {};
    // Repeats the generator by hand from the same seed. Each draw uses the upper 16 bits of the
    // low 32 bits of the state, divided by 65536, which gives a value from 0 up to but not
    // including 1.
    std::uint64_t state = kSeed;
    for (auto& value : raw) {
        state = Vudarar::SharedRandom::advance(state);
        value = static_cast<double>(static_cast<std::uint32_t>(state) >> 16) / 65536.0;
    }
    // Equal end states show that exactly 512 draws were taken. One draw more or less would shift
    // whatever next uses the same generator.
    EXPECT_EQ(random.getState(), state) << "one draw per step";
    const double low = *std::min_element(raw.begin(), raw.end());
    const double high = *std::max_element(raw.begin(), raw.end());
    for (std::size_t i : { 0u, 1u, 200u, 511u })
        EXPECT_NEAR(curve.get(static_cast<std::ptrdiff_t>(i)), (raw[i] - low) / (high - low), 1e-5) << i;
}
