/*
 * Hands values from a writer to a reader: the writer fills the spare copy and publishes it, and
 * the reader keeps its current copy until it adopts.
 */
#include "dsp/blocks/SnapshotHandOver.h"

#include <gtest/gtest.h>

TEST(SnapshotHandOver, TheReaderKeepsItsCopyUntilItAdoptsAndThenGetsTheNewest)
{
    Ysk::Z5M::SnapshotHandOver<int> handOver(7);
    EXPECT_FALSE(handOver.adopt()) << "nothing published yet";
    EXPECT_EQ(handOver.current(), 7);
    for (int value : { 1, 2, 3 }) {
        EXPECT_NE(&handOver.spare(), &handOver.current()) << "the writer never fills the reader's copy";
        handOver.spare() = value;
        handOver.publish();
    }
    EXPECT_EQ(handOver.current(), 7) << "not before the reader asks";
    EXPECT_TRUE(handOver.adopt());
    EXPECT_EQ(handOver.current(), 3);
    // A second adopt without a new publish answers false and keeps the value.
    EXPECT_FALSE(handOver.adopt());
    EXPECT_EQ(handOver.current(), 3);
    EXPECT_NE(&handOver.spare(), &handOver.current());
}
