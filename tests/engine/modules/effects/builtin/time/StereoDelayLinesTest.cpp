/*
 * Checks three promises of a pair of delay lines: growing only ever lengthens them, growing keeps
 * their content, and clearing empties them without touching the heap. The tests reach the samples
 * and the write position through a Reader, which they hold in its own block so that it is gone
 * before grow() or clear() is called. A new Reader then looks at the result.
 */
#include "engine/modules/effects/builtin/time/StereoDelayLines.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using Felu::Test::CountingAllocator;
using Vor::StereoDelayLines;

TEST(StereoDelayLines, GrowOnlyLengthensAndRewindsToPositionZero)
{
    StereoDelayLines lines;
    EXPECT_EQ(lines.length(), 1);
    struct Case {
        std::int64_t requested;
        bool grown;
        std::int32_t length;
    };
    const Case cases[] = { { 0, false, 1 }, { 100, true, 100 }, { 50, false, 100 }, { 100, false, 100 },
                           { 101, true, 101 }, { -4, false, 101 } };
    // The cases share one object, so their order matters: 50 after 100 must leave the length at
    // 100, and 101 is then one sample more and does grow.
    for (const auto& c : cases) {
        {
            const StereoDelayLines::Reader reader(lines);
            // Parked on the last sample, so a rewind shows: after the refused 50 the position must
            // still be 99, after the accepted 101 it must be 0.
            reader->writePosition = reader->length() - 1;
        }
        EXPECT_EQ(lines.grow(c.requested), c.grown) << c.requested;
        EXPECT_EQ(lines.length(), c.length) << c.requested;
        const StereoDelayLines::Reader reader(lines);
        EXPECT_EQ(reader->writePosition, c.grown ? 0 : c.length - 1) << c.requested;
        EXPECT_EQ(reader->right.size(), reader->left.size());
    }
}

// Growing keeps what was written: every sample stays at its distance behind the write position
// (so an echo in flight comes back at its time), the rest of the longer lines is silent. Two
// growths with no reading between them keep it too.
TEST(StereoDelayLines, GrowKeepsTheSamplesBehindTheWritePosition)
{
    constexpr std::int32_t kOld = 100;
    constexpr std::int32_t kWrite = 37;
    // No written value is 0, so a lost sample can't pass for silence, and the right line holds the
    // negative so that swapped channels show too.
    const auto written = [](std::int32_t i) { return 1.0f + static_cast<float>(i); };
    for (const bool twice : { false, true }) {
        StereoDelayLines lines;
        lines.grow(kOld);
        {
            const StereoDelayLines::Reader reader(lines);
            for (std::int32_t i = 0; i < kOld; ++i) {
                reader->left[static_cast<std::size_t>(i)] = written(i);
                reader->right[static_cast<std::size_t>(i)] = -written(i);
            }
            reader->writePosition = kWrite;
        }
        if (twice) {
            ASSERT_TRUE(lines.grow(180));
        }
        ASSERT_TRUE(lines.grow(250));
        const StereoDelayLines::Reader reader(lines);
        const std::int32_t length = reader->length();
        ASSERT_EQ(length, 250);
        EXPECT_EQ(reader->writePosition, 0);
        for (std::int32_t behind = 1; behind <= length; ++behind) {
            const auto at = static_cast<std::size_t>(length - behind);
            // Adding kOld keeps the remainder's left side positive when the distance passes the
            // write position. One behind gives index 36, value 37, now at 249; 38 behind wraps to
            // index 99, value 100, now at 212.
            const float expected = behind <= kOld ? written((kWrite - behind + kOld) % kOld) : 0.0f;
            EXPECT_EQ(reader->left[at], expected) << behind << (twice ? " after two growths" : "");
            EXPECT_EQ(reader->right[at], -expected) << behind;
        }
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
    // Opened after grow() and the writes, so that only what clear() allocates is counted.
    CountingAllocator::Scope scope;
    lines.clear();
    EXPECT_EQ(scope.allocations(), 0u);
    const StereoDelayLines::Reader reader(lines);
    EXPECT_EQ(reader->left[7], 0.0f);
    EXPECT_EQ(reader->right[4095], 0.0f);
    EXPECT_EQ(reader->writePosition, 0);
}
