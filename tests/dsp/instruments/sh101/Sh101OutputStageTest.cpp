/*
 * Checks the last stage of the instrument: a DC blocker, an optional decimator and bit crusher,
 * and the volume. process() works in place on the left buffer and writes the same result to the
 * right. Filter state and the decimator's held sample live in the stage and carry over between
 * blocks, so tests that compare two settings use two separate stages with equal input. A volume of
 * 4 cancels the fixed gain of 0.25 and lets crushed or held values be read directly.
 */
#include "dsp/instruments/sh101/Sh101OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M::SH101;

namespace {

constexpr float kOutputStageRate = 44100.0f;

struct OutputStageRun {
    // The right side starts with a value the stage should not produce, so the left and right
    // comparison fails unless process() overwrites it.
    explicit OutputStageRun(const std::vector<float>& in) : left(in), right(in.size(), 123.0f) {}
    void process(Sh101OutputStage& stage, const Sh101OutputStage::Settings& s, bool silent = false)
    {
        stage.process(left.data(), right.data(), static_cast<int>(left.size()), silent, s);
    }
    std::vector<float> left, right;
};

std::vector<float> sine(int n, float hz, float amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(6.28318531f * hz * static_cast<float>(i) / kOutputStageRate);
    return x;
}

} // namespace

// The crusher's points fit 2 to the power 2 + 22 × (1 - x)^3: an amount of 1 gives 2^2 = 4 levels,
// 0.5 gives 2^(2 + 2.75) = 2^4.75, and nearly 0 gives about 2^24.
TEST(Sh101OutputStage, CurvesOfTheLofiAmounts)
{
    EXPECT_FLOAT_EQ(Sh101OutputStage::decimatorFactor(1.0f), 32.0f);
    EXPECT_FLOAT_EQ(Sh101OutputStage::crushLevels(1.0f), 4.0f);
    EXPECT_NEAR(Sh101OutputStage::crushLevels(0.5f), std::exp2(4.75f), 1e-3f);
    EXPECT_NEAR(Sh101OutputStage::crushLevels(1e-6f) / std::exp2(24.0f), 1.0f, 1e-4f);
}

TEST(Sh101OutputStage, ConstantDecaysAndRightFollowsLeft)
{
    Sh101OutputStage stage;
    stage.prepare(kOutputStageRate);
    Sh101OutputStage::Settings s;
    float last = 1.0f;
    for (int block = 0; block < 200; ++block) {
        // A fresh buffer each time, but the same stage: the constant dies away only because the
        // filter state survives from block to block.
        OutputStageRun run(std::vector<float>(512, 0.5f));
        run.process(stage, s);
        EXPECT_EQ(run.left, run.right);
        last = run.left.back();
    }
    EXPECT_NEAR(last, 0.0f, 1e-6f); // about 2.3 s of a 4 Hz high-pass
}

TEST(Sh101OutputStage, LofiOnWithBothOffOnlyBlocksDcAndScales)
{
    Sh101OutputStage a;
    Sh101OutputStage b;
    a.prepare(kOutputStageRate);
    b.prepare(kOutputStageRate);
    Sh101OutputStage::Settings plain;
    plain.volume = 0.8f;
    Sh101OutputStage::Settings lofi = plain;
    lofi.lofiOn = 1.0f;
    lofi.dryWet = 0.3f;
    OutputStageRun x(sine(4096, 330.0f, 0.7f));
    OutputStageRun y(sine(4096, 330.0f, 0.7f));
    x.process(a, plain);
    y.process(b, lofi);
    // Exact equality means the dry/wet mix must not touch the signal here; even blending two equal
    // values could change the last bit.
    EXPECT_EQ(x.left, y.left);
    // At 330 Hz the 4 Hz blocker is all but transparent: the level is the volume × 0.25.
    float peak = 0.0f;
    // The first 2048 samples are left out to let the blocker's start-up pass.
    for (std::size_t i = 2048; i < x.left.size(); ++i)
        peak = std::max(peak, std::fabs(x.left[i]));
    EXPECT_NEAR(peak, 0.7f * 0.8f * 0.25f, 0.002f);
}

TEST(Sh101OutputStage, FullBitcrushQuantisesToQuartersTowardZero)
{
    Sh101OutputStage stage;
    stage.prepare(kOutputStageRate);
    Sh101OutputStage::Settings s;
    s.lofiOn = 1.0f;
    s.bitCrushAmount = 1.0f;
    s.volume = 4.0f; // × 0.25 leaves the crushed values as they are
    OutputStageRun run(sine(2048, 200.0f, 0.95f));
    // Copied before process() overwrites run.left. A second stage without lo-fi turns the copy
    // into the DC-blocked signal, which is what the crusher receives.
    std::vector<float> blocked = run.left;
    {
        Sh101OutputStage plain;
        plain.prepare(kOutputStageRate);
        std::vector<float> r(blocked.size());
        Sh101OutputStage::Settings none;
        none.volume = 4.0f;
        plain.process(blocked.data(), r.data(), static_cast<int>(blocked.size()), false, none);
    }
    run.process(stage, s);
    for (std::size_t i = 0; i < run.left.size(); ++i) {
        const float q = run.left[i] * 4.0f;
        ASSERT_FLOAT_EQ(q, std::round(q)) << i;
        // These two limits together mean truncation: the result is never larger than the input and
        // less than one step of 0.25 short of it. For example, -0.6 becomes -0.5, not -0.75.
        ASSERT_LE(std::fabs(run.left[i]), std::fabs(blocked[i]) + 1e-6f) << i;
        ASSERT_LT(std::fabs(blocked[i]) - std::fabs(run.left[i]), 0.25f) << i;
    }
}

// A steadily rising input makes each newly taken sample differ from the held one, so every change
// in the output marks a capture. The spacing is 31 although decimatorFactor(1) is 32.
TEST(Sh101OutputStage, FullDecimatorTakesANewSampleEveryThirtyOne)
{
    Sh101OutputStage stage;
    stage.prepare(kOutputStageRate);
    Sh101OutputStage::Settings s;
    s.lofiOn = 1.0f;
    s.decimatorAmount = 1.0f;
    s.volume = 4.0f;
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.001f * static_cast<float>(i);
    OutputStageRun run(ramp);
    run.process(stage, s);
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < run.left.size(); ++i)
        if (run.left[i] != run.left[i - 1])
            changes.push_back(i);
    // Without enough changes the loop below would check little or nothing and still pass.
    ASSERT_GE(changes.size(), 10u);
    for (std::size_t k = 1; k < changes.size(); ++k)
        EXPECT_EQ(changes[k] - changes[k - 1], 31u) << k;
}

TEST(Sh101OutputStage, SilentBlocksAreNotReadAndSettle)
{
    Sh101OutputStage stage;
    stage.prepare(kOutputStageRate);
    Sh101OutputStage::Settings s;
    s.lofiOn = 1.0f;
    s.decimatorAmount = 0.5f;
    OutputStageRun loud(std::vector<float>(256, 0.5f));
    // A loud block first, so that the filter and the held sample have something to let go of.
    loud.process(stage, s);
    float last = 1.0f;
    for (int block = 0; block < 400; ++block) {
        OutputStageRun quiet(std::vector<float>(256, 99.0f)); // would show if it were read
        quiet.process(stage, s, true);
        EXPECT_EQ(quiet.left, quiet.right);
        for (float v : quiet.left)
            ASSERT_LT(std::fabs(v), 1.0f);
        last = quiet.left.back();
    }
    EXPECT_LT(std::fabs(last), Sh101OutputStage::kSilentLevel);
    // Exactly 0, not merely small: the held value has to be cleared once the stage settles.
    EXPECT_EQ(stage.decimatorHeld, 0.0f);
}
