/*
 * Tests a scrolling display buffer that keeps positive and negative peaks in two rings of equal
 * length. Reads go by display position, counted from the write index, while writes go to a slot. A
 * shift answers the slot to fill next and moves the write index on, so shifting and then writing
 * that slot appends at the right edge.
 */
#include "framework/ui/RingSampleProvider.h"

#include <gtest/gtest.h>

#include <vector>

using Vudarar::RingSampleProvider;
using Vudarar::SampleProvider;

TEST(RingSampleProvider, StartsAsARisingParabolaWithItsMirror)
{
    const RingSampleProvider ring(4);
    EXPECT_EQ(ring.getNumSamples(), 4u);
    // Slot i holds (i / 4) squared, for example (3 / 4) squared = 0.5625 in the last one.
    EXPECT_EQ(ring.positive, (std::vector<float> { 0.0f, 0.0625f, 0.25f, 0.5625f }));
    EXPECT_EQ(ring.negative, (std::vector<float> { -0.0f, -0.0625f, -0.25f, -0.5625f }));
    EXPECT_EQ(ring.writeIndex, 0u);

    const RingSampleProvider empty(0);
    EXPECT_EQ(empty.getNumSamples(), 0u);
    EXPECT_EQ(empty.getSample(0), 0.0f);
}

TEST(RingSampleProvider, PeakModeChoosesTheNegativeRing)
{
    RingSampleProvider ring(4);
    ring.setPeakMode(SampleProvider::kPeakNegative);
    EXPECT_EQ(ring.getSample(2), -0.25f);
    ring.setPeakMode(SampleProvider::kPeakPositive);
    EXPECT_EQ(ring.getSample(2), 0.25f);
    ring.setPeakMode(SampleProvider::kPeakEither);
    EXPECT_EQ(ring.getSample(2), 0.25f);
}

TEST(RingSampleProvider, ShiftingScrollsThroughTheRing)
{
    RingSampleProvider ring(4);
    EXPECT_EQ(ring.shiftSamples(), 0u);
    EXPECT_EQ(ring.writeIndex, 1u);
    EXPECT_EQ(ring.getSample(3), 0.0f) << "the last position shows slot 0";
    // Position 3 maps to slot (1 + 3) % 4 = 0, the slot just answered by the shift.
    ring.setSample(0, 0, 0.9f);
    EXPECT_EQ(ring.getSample(3), 0.9f) << "writing the answered slot appends at the right edge";
    EXPECT_EQ(ring.getSample(0), 0.0625f) << "the rest moved left by one";
    for (int i = 0; i < 3; ++i)
        ring.shiftSamples();
    EXPECT_EQ(ring.writeIndex, 0u) << "four shifts come back round";
}

TEST(RingSampleProvider, WritesGoToThePeakOfTheirSign)
{
    struct Case {
        std::size_t index;
        float value;
        std::vector<float> positive;
        std::vector<float> negative;
    };
    // A positive value leaves the negative ring alone and the other way round, zero clears the
    // slot in both, and index 9 lies outside the ring and changes nothing.
    const Case cases[] = {
        { 2, 0.5f, { 0.0f, 0.0625f, 0.5f, 0.5625f }, { -0.0f, -0.0625f, -0.25f, -0.5625f } },
        { 2, -0.5f, { 0.0f, 0.0625f, 0.25f, 0.5625f }, { -0.0f, -0.0625f, -0.5f, -0.5625f } },
        { 2, 0.0f, { 0.0f, 0.0625f, 0.0f, 0.5625f }, { -0.0f, -0.0625f, 0.0f, -0.5625f } },
        { 9, 1.0f, { 0.0f, 0.0625f, 0.25f, 0.5625f }, { -0.0f, -0.0625f, -0.25f, -0.5625f } },
    };
    for (const Case& c : cases) {
        RingSampleProvider ring(4);
        ring.setSample(0, c.index, c.value);
        EXPECT_EQ(ring.positive, c.positive) << c.index << " " << c.value;
        EXPECT_EQ(ring.negative, c.negative) << c.index << " " << c.value;
    }
}

TEST(RingSampleProvider, ReadsPastTheEndAnswerZero)
{
    RingSampleProvider ring(4);
    // With the write index at 1, adding it to SIZE_MAX wraps round to 0, which looks like a valid
    // slot. The position therefore has to be checked before the sum is formed.
    ring.shiftSamples();
    for (const std::size_t index : { std::size_t { 4 }, std::size_t { 5 }, std::size_t { 1000 }, SIZE_MAX }) {
        float value = -1.0f;
        EXPECT_NO_THROW(value = ring.getSample(index)) << index;
        EXPECT_EQ(value, 0.0f) << index;
    }
    EXPECT_EQ(ring.getInterpolatedSample(3.5f), 0.5f * ring.getSample(3)) << "the last position reads 0 beyond";
}
