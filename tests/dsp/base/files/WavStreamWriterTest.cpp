/*
 * Checks the writer that produces a WAV file in steps: open, write samples, optionally add the
 * tempo, then close. The files are read back only after close, when the lengths in their headers
 * must match the bytes written. The last two tests make the opening or a write fail and expect
 * false from the calls that follow.
 */
#include "dsp/base/files/WavStreamWriter.h"

#include "tests/support/MemoryZ5File.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ysk::Z5M;
using Felu::Test::MemoryZ5Files;
using Felu::Test::readWavHeader;
using Felu::Test::WavHeader;

TEST(WavStreamWriter, OneFloatWriteAndCloseGiveAReadableFile)
{
    Felu::Test::TempDir folder;
    const auto path = folder / "recording.wav";
    const float samples[] = { 0.0f, 0.5f, -0.5f, 1.0f, 0.25f, -0.25f };
    {
        WavStreamWriter writer;
        ASSERT_TRUE(writer.open(path.c_str(), 48000, 32, 2));
        EXPECT_TRUE(writer.isOpen());
        EXPECT_TRUE(writer.writeFloat32(samples, 6));
        EXPECT_TRUE(writer.close());
        EXPECT_FALSE(writer.isOpen());
    }
    const Felu::Test::WavAudio audio = Felu::Test::readFloatWav(path);
    EXPECT_EQ(audio.info.rate, 48000);
    ASSERT_EQ(audio.info.channels, 2);
    ASSERT_EQ(audio.frames(), 3u);
    // The count of 6 covers both channels, and samples alternate between left and right. That
    // gives three frames, where channels[0][1] is samples[2] and channels[1][2] is samples[5].
    EXPECT_EQ(audio.channels[0][1], -0.5f);
    EXPECT_EQ(audio.channels[1][2], -0.25f);
    const std::string bytes = Felu::Test::readFileBytes(path);
    EXPECT_EQ(readWavHeader(bytes).riffLength, bytes.size() - 8);
}

TEST(WavStreamWriter, PackedAndConvertedChunksArePaddedAndTheTempoFollows)
{
    MemoryZ5Files files;
    WavStreamWriter writer;
    ASSERT_TRUE(writer.open("rec.wav", 44100, 24, 1));
    const float samples[] = { 0.5f };
    EXPECT_TRUE(writer.writeFloatAs24(samples, 1));
    EXPECT_TRUE(writer.writeAcid(90.0f));
    writer.close();
    const std::string bytes = *files.get("rec.wav");
    const WavHeader header = readWavHeader(bytes);
    EXPECT_EQ(header.format, 1);
    EXPECT_EQ(header.bits, 24);
    EXPECT_EQ(header.blockAlign, 3);
    EXPECT_EQ(header.bytesPerSecond, 132300u);
    ASSERT_EQ(header.chunks.size(), 3u);
    EXPECT_EQ(header.chunks[1].size, 3u);
    EXPECT_EQ(header.chunks[2].id, "acid");
    // The data ends at the odd offset 47, so one pad byte puts the tempo chunk at 48. Its 8 header
    // and 24 data bytes bring the file to 80.
    EXPECT_EQ(bytes.size(), 36u + 8u + 3u + 1u + 32u);
    EXPECT_EQ(header.riffLength, bytes.size() - 8);
}

TEST(WavStreamWriter, EveryWriteFailsWhenTheOpenFailed)
{
    MemoryZ5Files files;
    // Set after files is constructed, because that installs an opener of its own which would
    // replace this one.
    Z5File::setOpener([](const char*, bool) -> Z5File* { return nullptr; });
    WavStreamWriter writer;
    EXPECT_FALSE(writer.open("refused.wav", 44100, 16, 2));
    EXPECT_FALSE(writer.isOpen());
    const std::int16_t shorts[] = { 1, 2 };
    const std::uint8_t packed[] = { 1, 2, 3 };
    const float floats[] = { 0.5f };
    EXPECT_FALSE(writer.write16(shorts, 2));
    EXPECT_FALSE(writer.writeFloat32(floats, 1));
    EXPECT_FALSE(writer.writePacked24(packed, 1));
    EXPECT_FALSE(writer.writeFloatAs24(floats, 1));
    EXPECT_FALSE(writer.writeAcid(120.0f));
    EXPECT_FALSE(writer.close());
}

TEST(WavStreamWriter, AWriteThatIsRefusedPartwayAnswersFalse)
{
    MemoryZ5Files files;
    // The 44 header bytes fit under this limit, so the open can succeed. The 32 sample bytes would
    // bring the file to 76, so the write has to fail.
    files.refuseWritesAfter(50);
    WavStreamWriter writer;
    ASSERT_TRUE(writer.open("rec.wav", 44100, 16, 1));
    const std::int16_t shorts[16] = {};
    EXPECT_FALSE(writer.write16(shorts, 16));
}
