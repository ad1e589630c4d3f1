/*
 * Checks the memory layout and resizing of a set of equally long float channels. Channel distances
 * are measured by pointer subtraction, which relies on the channels sharing one block of memory.
 */
#include "framework/plugin/IBlockSizeBuffers.h"

#include <gtest/gtest.h>

using Vudarar::IBlockSizeBuffers;

TEST(IBlockSizeBuffers, LaysChannelsOutOnSixteenFloatStrides)
{
    struct Case {
        int size;
        int stride;
    };
    // The stride is the size rounded up to a multiple of 16 floats: 100 needs seven groups, hence
    // 112, while 16 and 512 stay as they are. The reported length remains the unrounded size.
    const Case cases[] = { { 100, 112 }, { 16, 16 }, { 1, 16 }, { 17, 32 }, { 512, 512 } };
    for (const auto& c : cases) {
        IBlockSizeBuffers buffers(3, c.size);
        EXPECT_EQ(buffers.getChannel(1) - buffers.getChannel(0), c.stride) << c.size;
        EXPECT_EQ(buffers.getChannel(2) - buffers.getChannel(1), c.stride) << c.size;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(buffers.getLength(channel), static_cast<std::uint32_t>(c.size));
    }
}

TEST(IBlockSizeBuffers, SizeZeroGivesNullChannels)
{
    IBlockSizeBuffers buffers(2, 0);
    EXPECT_EQ(buffers.getChannel(0), nullptr);
    EXPECT_EQ(buffers.getChannel(1), nullptr);
    buffers.setBlockSize(32);
    EXPECT_NE(buffers.getChannel(1), nullptr);
    // A negative size acts as zero, and the size reads back as 0 rather than -4.
    buffers.setBlockSize(-4);
    EXPECT_EQ(buffers.getChannel(0), nullptr);
    EXPECT_EQ(buffers.getBlockSize(), 0);
}

TEST(IBlockSizeBuffers, KeepsContentsForTheSameSizeAndClearsThemForAnother)
{
    IBlockSizeBuffers buffers(2, 100);
    buffers.getChannel(1)[99] = 3.0f;
    buffers.setBlockSize(100);
    EXPECT_EQ(buffers.getChannel(1)[99], 3.0f);
    // The detour through 64 is what clears the sample; asking for 100 again directly keeps it, as
    // checked above.
    buffers.setBlockSize(64);
    buffers.setBlockSize(100);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffers.getChannel(channel)[i], 0.0f);
    EXPECT_EQ(buffers.getChannels()[1], buffers.getChannel(1));
}
