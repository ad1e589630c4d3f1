/*
 * Checks how the delay lines change length and how they are silenced. Contents and write position
 * are marked through a Reader, grow or clear is called, and a new Reader looks at the result.
 */
#include "engine/modules/effects/StereoDelayLines.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using Felu::Test::CountingAllocator;
using Vor::StereoDelayLines;

TEST(StereoDelayLines, GrowOnlyLengthensAndStartsSilentAtPositionZero)
{
    StereoDelayLines lines;
    EXPECT_EQ(lines.length(), 1);
    struct Case {
        std::int64_t requested;
        bool grown;
        std::int32_t length;
    };
    // The cases share one object, so their order matters: 1 stays for 0, 100 grows it, 50 and 100
    // change nothing, 101 grows it by one sample and -4 is ignored.
    const Case cases[] = { { 0, false, 1 }, { 100, true, 100 }, { 50, false, 100 }, { 100, false, 100 },
                           { 101, true, 101 }, { -4, false, 101 } };
    for (const auto& c : cases) {
        {
            // The inner scope ends this reader before grow is called.
            const StereoDelayLines::Reader reader(lines);
            reader->left.back() = 0.5f;
            reader->writePosition = reader->length() - 1;
        }
        EXPECT_EQ(lines.grow(c.requested), c.grown) << c.requested;
        EXPECT_EQ(lines.length(), c.length) << c.requested;
        const StereoDelayLines::Reader reader(lines);
        if (c.grown) {
            EXPECT_EQ(reader->left.back(), 0.0f) << c.requested;
            EXPECT_EQ(reader->writePosition, 0) << c.requested;
        } else {
            EXPECT_EQ(reader->left.back(), 0.5f) << c.requested;
        }
        EXPECT_EQ(reader->right.size(), reader->left.size());
    }
}

TEST(StereoDelayLines, ClearSilencesAndRewindsWithoutAllocating)
{
    StereoDelayLines lines;
    lines.grow(4096);
    {
        const StereoDelayLines::Reader reader(lines);
        reader->left[7] = 1.0f;
        reader->right[4095] = -1.0f;
        reader->writePosition = 99;
    }
    // Counting starts after the growth to 4096, so only what clear() allocates is measured.
    CountingAllocator::Scope scope;
    lines.clear();
    EXPECT_EQ(scope.allocations(), 0u);
    const StereoDelayLines::Reader reader(lines);
    EXPECT_EQ(reader->left[7], 0.0f);
    EXPECT_EQ(reader->right[4095], 0.0f);
    EXPECT_EQ(reader->writePosition, 0);
}
