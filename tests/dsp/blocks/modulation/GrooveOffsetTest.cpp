/*
 * Checks a groove table read as a function of a position in beats, with four steps to the beat and
 * straight interpolation between neighbouring steps. The bar length decides how many steps are in
 * use and where positions fold back. Most grooves here have one non-zero step, so a result shows
 * which step was read and with what weight.
 */
#include "dsp/blocks/modulation/GrooveOffset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Ysk::Z5M::GrooveOffset;

namespace {

constexpr double kTolerance = 1e-6;

// The step indexes the array unchecked, so it must lie from 0 to kSteps - 1.
GrooveOffset grooveWith(int step, float offset)
{
    float block[GrooveOffset::kSteps] = {};
    block[step] = offset;
    GrooveOffset groove;
    groove.setOffsets(block, sizeof(block));
    return groove;
}

} // namespace

TEST(GrooveOffset, ZeroOffsetsGiveZeroEverywhere)
{
    const GrooveOffset groove;
    for (double p : { 0.0, 0.3, 1.75, 17.2, -3.1 })
        EXPECT_EQ(groove.getOffsetAt(p), 0.0) << p;
}

TEST(GrooveOffset, InterpolatesBetweenSteps)
{
    const GrooveOffset groove = grooveWith(1, 0.1f);
    struct Case {
        double position;
        double offset;
    };
    // Position 0.375 is step 1.5, halfway between 0.1 and 0, hence 0.05; 4.25 folds over the
    // four-beat bar to 0.25.
    const Case cases[] = { { 0.25, 0.1 }, { 0.375, 0.05 }, { 0.125, 0.05 }, { 0.5, 0.0 }, { 4.25, 0.1 } };
    for (const Case& c : cases)
        EXPECT_NEAR(groove.getOffsetAt(c.position), c.offset, kTolerance) << c.position;
}

TEST(GrooveOffset, ThreeFourBarWrapsAfterTwelveSteps)
{
    GrooveOffset groove = grooveWith(0, 0.2f);
    groove.setLengthInBeats(3.0);
    EXPECT_EQ(groove.getStepCount(), 12);
    // Beat 3 is step 12, which folds onto step 0 only in a twelve-step bar; with sixteen steps it
    // would read 0.
    EXPECT_NEAR(groove.getOffsetAt(3.0), 0.2, kTolerance);
    groove.setLengthInBeats(4.0);
    EXPECT_EQ(groove.getStepCount(), 16);
}

TEST(GrooveOffset, LastStepInterpolatesTowardsTheFirst)
{
    const GrooveOffset groove = grooveWith(0, 0.2f);
    // This is step 15.5, halfway between 0 at step 15 and 0.2 at step 0.
    EXPECT_NEAR(groove.getOffsetAt(15.5 / 4.0), 0.1, kTolerance);
}

TEST(GrooveOffset, NegativePositionsFoldIntoTheBar)
{
    const GrooveOffset groove = grooveWith(15, 0.2f);
    // −0.25 beats is step −1, which folds onto step 15.
    EXPECT_NEAR(groove.getOffsetAt(-0.25), 0.2, kTolerance);
}

TEST(GrooveOffset, ShortBarsAndExtremePositionsStayFinite)
{
    GrooveOffset groove = grooveWith(3, 0.3f);
    const double positions[] = { 0.0,
                                 0.8,
                                 1e12,
                                 -1e12,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };
    // A bar of 0.2 beats is shorter than one step of 0.25.
    for (double bar : { 0.2, 0.0, -4.0, 4.0 }) {
        groove.setLengthInBeats(bar);
        for (double p : positions)
            EXPECT_TRUE(std::isfinite(groove.getOffsetAt(p))) << "bar " << bar << " position " << p;
    }
}

TEST(GrooveOffset, MissingOrShortBlocksChangeNothing)
{
    GrooveOffset groove = grooveWith(2, 0.25f);
    float shortBlock[GrooveOffset::kSteps] = {};
    groove.setOffsets(nullptr, GrooveOffset::kBlockBytes);
    // Taking this block even in part would overwrite step 2 with zero.
    groove.setOffsets(shortBlock, GrooveOffset::kBlockBytes - 1);
    EXPECT_NEAR(groove.getOffsetAt(0.5), 0.25, kTolerance);
}
