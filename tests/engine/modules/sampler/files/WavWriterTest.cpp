/*
 * Writes a two-frame stereo file with a loop and compares it byte by byte with an image built by
 * hand. The calls run in the order open, write frames, write loop, close, and the file is examined
 * after closing. A reader then confirms the loop and cue point, and a last case covers a failed
 * open.
 */
#include "engine/modules/sampler/files/WavWriter.h"

#include "engine/modules/sampler/files/WavReader.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(WavWriter, WritesTheHeaderFramesCueAndLoopChunksByteForByte)
{
    TempDir dir;
    const auto path = dir / "out.wav";
    {
        Vor::WavWriter writer;
        ASSERT_TRUE(writer.open(path.string(), 44100, 2));
        // Each channel has its own array and the file interleaves them. Values beyond full scale
        // are clamped, so 2 becomes 32767 and -2 becomes -32768.
        const float left[] = { 0.5f, 2.0f };
        const float right[] = { -0.25f, -2.0f };
        const float* channels[] = { left, right };
        ASSERT_TRUE(writer.writeFrames(channels, 2));
        ASSERT_TRUE(writer.writeLoop(10, 20));
        ASSERT_TRUE(writer.close());
    }

    // 148 counts what follows the size field: 4 + 24 + 16 + 36 + 68 bytes.
    std::string expected = "RIFF" + le32(148) + "WAVE";
    expected += "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
    expected += "data" + le32(8) + Riff::pcm16({ 16384, -8192, 32767, -32768 });
    expected += "cue " + le32(28) + le32(1) + le32(1) + le32(0) + "data" + le32(0) + le32(0) + le32(10);
    expected += "smpl" + le32(60) + le32(0) + le32(0) + le32(22) + le32(0) + le32(0) + le32(0) + le32(0) + le32(1)
        + le32(0) + le32(1) + le32(0) + le32(10) + le32(20) + le32(0) + le32(0);
    EXPECT_EQ(readFileBytes(path), expected);

    Vor::WavReader reader(path.string());
    ASSERT_TRUE(reader.hasFile());
    std::uint32_t start = 0, end = 0;
    ASSERT_TRUE(reader.getFirstForwardLoop(start, end));
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 20u);
    EXPECT_EQ(reader.getCuePointOffset(0), 10u);
}

TEST(WavWriter, ReportsAFileItCannotCreate)
{
    TempDir dir;
    Vor::WavWriter writer;
    // Opening does not create parent folders, so it reports failure.
    EXPECT_FALSE(writer.open((dir / "missing/folder/out.wav").string(), 44100, 1));
}
