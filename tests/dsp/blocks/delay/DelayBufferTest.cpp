/*
 * Checks when a delay buffer allocates and what it clears. Its array holds length plus guard
 * values, and the tests fill it, resize it and count heap calls to show that a new array is made
 * just when that total changes.
 */
#include "dsp/blocks/delay/DelayBuffer.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using Felu::Test::CountingAllocator;
using Ysk::Z5M::DelayBuffer;

namespace {

void fill(DelayBuffer& buffer, float value)
{
    for (std::int64_t i = 0; i < buffer.total(); ++i)
        buffer.data[i] = value;
    // Set along with the data so that a later resize can be seen to reset the flag too.
    buffer.flag = 1;
}

bool allZero(const DelayBuffer& buffer)
{
    for (std::int64_t i = 0; i < buffer.total(); ++i)
        if (buffer.data[i] != 0.0f)
            return false;
    return true;
}

} // namespace

TEST(DelayBuffer, ResizeAtAnUnchangedTotalClearsWithoutAllocating)
{
    DelayBuffer buffer;
    ASSERT_TRUE(buffer.resize(2205, 3));
    fill(buffer, 0.5f);
    // Kept to prove that the array itself is reused, not replaced by another of equal size.
    const float* before = buffer.data.get();
    {
        CountingAllocator::Scope scope;
        EXPECT_FALSE(buffer.resize(2205, 3));
        // 2206 + 2 equals 2205 + 3, so the 2208 values are divided anew in place. The answer is
        // false because the array was not replaced.
        EXPECT_FALSE(buffer.resize(2206, 2)) << "same total, other split";
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.deallocations(), 0u);
    }
    EXPECT_EQ(buffer.data.get(), before);
    EXPECT_EQ(buffer.length, 2206);
    EXPECT_EQ(buffer.guard, 2);
    EXPECT_TRUE(allZero(buffer));
    EXPECT_EQ(buffer.flag, 0);
}

TEST(DelayBuffer, ResizeToANewTotalReallocatesOnceAndClears)
{
    DelayBuffer buffer;
    buffer.resize(100, 1);
    fill(buffer, -1.0f);
    {
        CountingAllocator::Scope scope;
        // The total goes from 101 to 4801, which costs one allocation for the new array and one
        // release of the old.
        EXPECT_TRUE(buffer.resize(4800, 1));
        EXPECT_EQ(scope.allocations(), 1u);
        EXPECT_EQ(scope.deallocations(), 1u);
    }
    EXPECT_EQ(buffer.total(), 4801);
    EXPECT_TRUE(allZero(buffer));
}

TEST(DelayBuffer, EmptyAndNegativeSizesHoldNoArray)
{
    DelayBuffer buffer;
    EXPECT_FALSE(buffer.resize(0, 0));
    EXPECT_EQ(buffer.data, nullptr);
    buffer.resize(10, 2);
    // Negative sizes count as 0. The answer is true because the 12 values held before are given
    // up, whereas the empty buffer above had nothing to change.
    EXPECT_TRUE(buffer.resize(-5, -1));
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.total(), 0);
    buffer.clear(); // nothing to clear, must not crash
}
