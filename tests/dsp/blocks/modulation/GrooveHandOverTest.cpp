/*
 * Checks how a groove passes from the side that offers blocks to the side that reads them, all on
 * one thread. An offered block is checked first, and a good one becomes the current groove only
 * when the reader calls adopt(). The tests put a recognisable value in the first step and read it
 * back at position 0.
 */
#include "dsp/blocks/modulation/GrooveHandOver.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Felu::Test::CountingAllocator;
using Ysk::Z5M::GrooveHandOver;
using Ysk::Z5M::GrooveOffset;

namespace {

struct Block {
    float offsets[GrooveOffset::kSteps] = {};
};

Block blockWith(float firstStep)
{
    Block block;
    block.offsets[0] = firstStep;
    return block;
}

} // namespace

TEST(GrooveHandOver, RefusesShortBlocksAndOffsetsThatAreNotFinite)
{
    GrooveHandOver handOver;
    const Block accepted = blockWith(0.25f);
    ASSERT_TRUE(handOver.offer(&accepted, sizeof accepted));
    handOver.adopt();
    ASSERT_EQ(handOver.current().getOffsetAt(0.0), 0.25);

    Block bad = blockWith(0.5f);
    // Eight bytes hold only two of the floats, so the block is refused although its pointer is
    // valid.
    EXPECT_FALSE(handOver.offer(&bad, 8)) << "8 bytes";
    EXPECT_FALSE(handOver.offer(nullptr, sizeof bad));
    for (const float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        // A step in the middle is spoiled, so a check of the first value alone would let the block
        // through.
        bad.offsets[7] = poison;
        EXPECT_FALSE(handOver.offer(&bad, sizeof bad)) << poison;
    }
    EXPECT_FALSE(handOver.adopt()) << "nothing new was published";
    EXPECT_EQ(handOver.current().getOffsetAt(0.0), 0.25) << "the groove stays";
}

TEST(GrooveHandOver, TheNewestAcceptedBlockReachesTheReaderAtTheNextBlockStart)
{
    GrooveHandOver handOver;
    handOver.setLengthInBeats(3.0);
    // Three offers with no adopt() between them leave only 0.3; the second adopt() below returns
    // false, so 0.1 and 0.2 are not queued.
    for (const float offset : { 0.1f, 0.2f, 0.3f }) {
        const Block block = blockWith(offset);
        ASSERT_TRUE(handOver.offer(&block, sizeof block));
    }
    EXPECT_EQ(handOver.current().getOffsetAt(0.0), 0.0) << "not before a block start";
    EXPECT_TRUE(handOver.adopt());
    EXPECT_EQ(handOver.current().getOffsetAt(0.0), 0.3f);
    EXPECT_EQ(handOver.current().getStepCount(), 12) << "the bar length stays across adoptions";
    EXPECT_FALSE(handOver.adopt());
    EXPECT_EQ(handOver.current().getOffsetAt(0.0), 0.3f);
}

TEST(GrooveHandOver, NeitherSideAllocates)
{
    GrooveHandOver handOver;
    const Block block = blockWith(0.125f);
    // Counting starts after construction, so only the repeated calls in the loop are measured.
    CountingAllocator::Scope scope;
    for (int round = 0; round < 10; ++round) {
        handOver.offer(&block, sizeof block);
        handOver.adopt();
        handOver.setLengthInBeats(4.0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
