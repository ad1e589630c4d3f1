/*
 * Exercises the sync, clip and PWM deformers, which turn a curve and a pointer drag into a changed
 * curve. Each takes a start call and then moves, and apply evaluates the given curve through the
 * current drag. A plain ramp serves as the curve, so the result shows directly which x was looked
 * up. The last test fixes what a provider answers when it supports no deforming.
 */
#include "framework/ui/ICurveDisplayer.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <gtest/gtest.h>

#include <cmath>

using Vudarar::ICurveDisplayer;

namespace {

const ICurveDisplayer::Curve ramp = [](float x) { return x; };

// A provider that overrides nothing of the deformer operations.
class PlainProvider : public Vudarar::ISampleDataProviderInterface {};

} // namespace

TEST(CurveDeformers, SyncRestartsTheCurveRightOfTheSplit)
{
    ICurveDisplayer::SyncDeformer sync;
    sync.start(0.2f, 0.9f);
    EXPECT_EQ(sync.split, 0.0f) << "start leaves the split";
    sync.move(0.5f, 0.9f);
    struct Case {
        float x, expected;
    };
    // Up to and including the split the curve is unchanged. Beyond it x is stretched from the
    // split to 1, so 0.75 reads the curve at (0.75 - 0.5) / 0.5 = 0.5.
    const Case cases[] = { { 0.0f, 0.0f },  { 0.25f, 0.25f }, { 0.5f, 0.5f },
                           { 0.51f, 0.02f }, { 0.75f, 0.5f },  { 1.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR(sync.apply(ramp, c.x), c.expected, 1e-5f) << c.x;
}

TEST(CurveDeformers, ClipCapsAtThePointerHeightOrFloorsBelowZero)
{
    ICurveDisplayer::ClipDeformer clip;
    clip.start(0.7f, 0.7f);
    EXPECT_EQ(clip.level, 0.0f);
    clip.move(0.9f, 0.3f);
    for (float x : { 0.0f, 0.1f, 0.3f, 0.6f, 1.0f })
        EXPECT_FLOAT_EQ(clip.apply(ramp, x), std::min(x, 0.3f)) << x;

    const ICurveDisplayer::Curve bipolar = [](float x) { return 2.0f * x - 1.0f; };
    // The sign of the level picks the side: a level below zero acts as a floor, where the positive
    // one above was a ceiling.
    clip.move(0.0f, -0.4f);
    for (float x : { 0.0f, 0.2f, 0.3f, 0.5f, 1.0f })
        EXPECT_FLOAT_EQ(clip.apply(bipolar, x), std::max(2.0f * x - 1.0f, -0.4f)) << x;
}

TEST(CurveDeformers, PwmMovesTheStartPointToThePivotAndAddsABump)
{
    ICurveDisplayer::PwmDeformer pwm;
    EXPECT_EQ(pwm.pivot, 0.5f);
    pwm.start(0.4f, 0.2f);
    // A pivot of 0 or 1 would leave one side of the warp with no width to divide by, so such a
    // move keeps the last pivot.
    pwm.move(0.0f, 0.2f);
    EXPECT_EQ(pwm.pivot, 0.5f) << "an edge x keeps the pivot";
    pwm.move(1.0f, 0.2f);
    EXPECT_EQ(pwm.pivot, 0.5f);
    pwm.move(0.6f, 0.2f);
    EXPECT_EQ(pwm.pivot, 0.6f);

    // No vertical drag: a pure warp taking the pivot back to the start x.
    EXPECT_FLOAT_EQ(pwm.apply(ramp, 0.6f), 0.4f);
    EXPECT_FLOAT_EQ(pwm.apply(ramp, 0.3f), 0.3f / 0.6f * 0.4f);
    EXPECT_FLOAT_EQ(pwm.apply(ramp, 0.8f), 0.4f + 0.2f * 0.6f / 0.4f);
    EXPECT_FLOAT_EQ(pwm.apply(ramp, 1.0f), 1.0f);

    // A vertical drag adds (currentY − startY) at the start x, fading with the distance.
    pwm.move(0.6f, 0.5f);
    // The bump is half its height at a distance of 0.05, since 0.0025 is 0.05 squared. At x = 0.45
    // the warp gives 0.3 and the bump 0.3 / 2 = 0.15, together 0.45.
    const auto expected = [&](float x) {
        const float u = x <= 0.6f ? x / 0.6f * 0.4f : 0.4f + (x - 0.6f) * 0.6f / 0.4f;
        const float bump = 0.3f * 0.0025f / ((x - 0.4f) * (x - 0.4f) + 0.0025f);
        return std::clamp(u + bump, -1.0f, 1.0f);
    };
    for (float x : { 0.0f, 0.35f, 0.4f, 0.45f, 0.9f })
        EXPECT_FLOAT_EQ(pwm.apply(ramp, x), expected(x)) << x;

    pwm.move(0.6f, 5.0f);
    EXPECT_FLOAT_EQ(pwm.apply(ramp, 0.4f), 1.0f) << "limited to 1";
    pwm.move(0.6f, -5.0f);
    EXPECT_FLOAT_EQ(pwm.apply(ramp, 0.4f), -1.0f) << "limited to -1";
}

TEST(CurveDeformers, AProviderWithoutDeformersDeformsNothing)
{
    PlainProvider provider;
    EXPECT_EQ(provider.getNumDeformers(), 0);
    EXPECT_EQ(provider.getDeformerName(0), "");
    EXPECT_EQ(provider.setCurrentDeformer(1), 0);
    EXPECT_EQ(provider.getCurrentDeformer(), 0);
    EXPECT_FALSE(provider.createDeformer());
    EXPECT_FALSE(provider.deformStart(0.5f, 0.5f));
    EXPECT_FALSE(provider.deformMove(0.6f, 0.5f));
    EXPECT_FALSE(provider.isDeforming());
    EXPECT_FALSE(provider.deformEnd());
    provider.applyDeformer();
    provider.deleteDeformer();
    EXPECT_EQ(provider.getDeformedValue(ramp, 0.5f), 0.0f);
    EXPECT_EQ(provider.getWaveformVersion(), 1u) << "nothing was redrawn";
}
