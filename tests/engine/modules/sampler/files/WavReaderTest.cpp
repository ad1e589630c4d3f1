/*
 * Assembles RIFF files chunk by chunk in memory and checks how the reader walks, interprets and
 * converts them. Construction does the parsing, so hasFile() tells at once whether a usable format
 * and data were found. Frame reads then continue from the current position and return the number
 * of frames delivered. The cases cover chunk order and padding, sample scaling, refused formats,
 * loops and cue points, and sizes that promise more than the file holds.
 */
#include "engine/modules/sampler/files/WavReader.h"

#include "tests/support/ContentFixtures.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;
using Vor::WavReader;

namespace {

// The reader takes ownership of the in-memory handle, so the result can be returned without
// keeping the handle alive elsewhere.
std::unique_ptr<WavReader> readerOver(const std::string& bytes)
{
    return std::make_unique<WavReader>(std::make_unique<MemoryHandle>(bytes));
}

// Reads from the current position, so it needs a fresh reader to return the whole file. The buffer
// is first sized for all frames and then cut to those delivered, which makes a short read visible
// in the size.
std::vector<float> readAll(WavReader& reader)
{
    std::vector<float> samples(static_cast<std::size_t>(reader.getNumFrames()) * reader.getNumChannels());
    const auto got = reader.readFloatFrames(samples.data(), static_cast<std::uint32_t>(reader.getNumFrames()));
    samples.resize(static_cast<std::size_t>(got) * reader.getNumChannels());
    return samples;
}

} // namespace

TEST(WavReader, OpensDataBeforeFormatAcrossAnOddChunkAndConvertsByTheLaterFormat)
{
    // The data comes before its format, so the reader must remember where it was and interpret it
    // later. The 3-byte junk chunk is followed by a pad byte; without skipping it, the format
    // chunk would be looked for one byte too early.
    const std::string bytes = Riff::wave({ Riff::chunk("data", Riff::pcm16({ 32767, -16384, 0, 1 })),
                                           Riff::chunk("junk", "abc"), Riff::fmt(1, 1, 48000, 16) });
    auto reader = readerOver(bytes);
    ASSERT_TRUE(reader->hasFile());
    EXPECT_EQ(reader->getNumFrames(), 4);
    EXPECT_EQ(reader->getSampleRate(), 48000u);
    const auto samples = readAll(*reader);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_FLOAT_EQ(samples[0], 1.0f);
    EXPECT_FLOAT_EQ(samples[1], -16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ(samples[2], 0.0f);
    EXPECT_FLOAT_EQ(samples[3], 1.0f / 32767.0f);
}

TEST(WavReader, SkipsThePadByteOfAnOddDataChunkAndFindsTheLoopAfterIt)
{
    // The explicit length of 3 keeps the trailing zero byte, which a plain literal would lose.
    // Three 8-bit mono samples are 3 frames, and the odd size puts a pad byte before the loop
    // chunk.
    const std::string bytes = Riff::wave({ Riff::fmt(1, 1, 44100, 8), Riff::chunk("data", std::string("\x80\xFF\x00", 3)),
                                           Riff::smpl(60, 0, { { 0, 1, 2 } }) });
    auto reader = readerOver(bytes);
    ASSERT_TRUE(reader->hasFile());
    EXPECT_EQ(reader->getNumFrames(), 3);
    std::uint32_t start = 0, end = 0;
    ASSERT_TRUE(reader->getFirstForwardLoop(start, end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
}

TEST(WavReader, ConvertsEachIntegerWidthByItsOwnScale)
{
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::string data;
        std::vector<float> expected;
    };
    // Samples of 8 bits are unsigned around 128 and divided by 127, so 0 becomes -128/127. Those
    // of 24 bits are moved up by 8 bits, get 0.5 added and are scaled by 2^-31, so a stored 0
    // becomes 2^-32 rather than 0. At full scale float rounding swallows that half, and -8388608
    // gives exactly -1.
    const Case cases[] = {
        { "8-bit", 8, std::string("\x80\xFF\x00", 3), { 0.0f, 1.0f, -128.0f / 127.0f } },
        { "16-bit", 16, Riff::pcm16({ -32768 }), { -32768.0f / 32767.0f } },
        { "24-bit", 24, Riff::pcm24({ 0, 8388607, -8388608 }),
          { std::ldexp(1.0f, -32), (8388607.0f * 256.0f + 0.5f) * std::ldexp(1.0f, -31),
            (-8388608.0f * 256.0f + 0.5f) * std::ldexp(1.0f, -31) } },
    };
    for (const auto& c : cases) {
        auto reader = readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, c.bits), Riff::chunk("data", c.data) }));
        ASSERT_TRUE(reader->hasFile()) << c.name;
        const auto samples = readAll(*reader);
        ASSERT_EQ(samples.size(), c.expected.size()) << c.name;
        // The comparison is exact, so a change in scale or in the order of the float operations
        // can fail it.
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i], c.expected[i]) << c.name << " sample " << i;
    }
    // Division by 32767 takes the lowest 16-bit value slightly below -1, and the reader does not
    // clamp it.
    auto reader = readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16({ -32768 })) }));
    EXPECT_LT(readAll(*reader).front(), -1.0f);
}

TEST(WavReader, TakesTheExtensibleSubFormatAsTheFormat)
{
    // The reported format is the one named in the sub-format, not the extensible tag. 0x400000 is
    // half of the 24-bit range, hence 0.5.
    auto pcm = readerOver(Riff::wave({ Riff::fmtExtensible(1, 1, 44100, 24), Riff::chunk("data", Riff::pcm24({ 0x400000 })) }));
    ASSERT_TRUE(pcm->hasFile());
    EXPECT_EQ(pcm->getAudioFormat(), WavReader::kFormatPcm);
    EXPECT_NEAR(readAll(*pcm).front(), 0.5f, 1e-6f);

    // -0.375 has an exact binary form and float data is not scaled, so it must come back
    // unchanged.
    const float value = -0.375f;
    std::string floatBytes(reinterpret_cast<const char*>(&value), sizeof(value));
    auto ieee = readerOver(Riff::wave({ Riff::fmtExtensible(3, 1, 44100, 32), Riff::chunk("data", floatBytes) }));
    ASSERT_TRUE(ieee->hasFile());
    EXPECT_EQ(ieee->getAudioFormat(), WavReader::kFormatFloat);
    EXPECT_EQ(readAll(*ieee).front(), value);
}

TEST(WavReader, RefusesFormatsItCannotConvert)
{
    // The same data opens with a valid format at the end of this test, so a refusal in the table
    // comes from the format alone.
    const std::string data = Riff::chunk("data", std::string(16, '\x11'));
    struct Case {
        const char* name;
        std::string format;
    };
    const Case cases[] = {
        { "32-bit integer PCM", Riff::fmt(1, 1, 44100, 32) },
        { "64-bit float", Riff::fmt(3, 1, 44100, 64) },
        { "0 channels", Riff::fmt(1, 0, 44100, 16) },
        { "3 channels", Riff::fmt(1, 3, 44100, 16) },
        { "extensible naming another format", Riff::fmtExtensible(2, 1, 44100, 16) },
        { "a-law", Riff::fmt(6, 1, 44100, 8) },
        { "sample rate 0", Riff::fmt(1, 1, 0, 16) },
        { "sample rate above 1 MHz", Riff::fmt(1, 1, 1000001, 16) },
    };
    for (const auto& c : cases) {
        auto reader = readerOver(Riff::wave({ c.format, data }));
        EXPECT_FALSE(reader->hasFile()) << c.name;
        // Eight floats have room for 2 frames even at 3 channels. A refused file must still answer
        // calls, with 0 frames read and a length of 0.
        float buffer[8] = {};
        EXPECT_EQ(reader->readFloatFrames(buffer, 2), 0u) << c.name;
        EXPECT_EQ(reader->getNumFrames(), 0) << c.name;
    }
    EXPECT_FALSE(readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, 16) }))->hasFile()) << "no data chunk";
    // Both limits of the sample rate are inclusive: 1 and 1000000 open, while 0 and 1000001 are
    // refused above.
    for (const std::uint32_t rate : { 1u, 1000000u })
        EXPECT_TRUE(readerOver(Riff::wave({ Riff::fmt(1, 1, rate, 16), data }))->hasFile()) << rate << " Hz";
}

TEST(WavReader, FindsTheFirstForwardLoopOnly)
{
    const std::string data = Riff::chunk("data", Riff::pcm16(std::vector<std::int16_t>(100, 0)));
    // Each loop is given as type, start, end. Types 1 and 2 are passed over, so the third entry,
    // 10 to 20, is the first of type 0, and the later one is ignored.
    auto looped = readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, 16), data,
                                          Riff::smpl(60, 0, { { 1, 5, 6 }, { 2, 7, 8 }, { 0, 10, 20 }, { 0, 30, 40 } }) }));
    std::uint32_t start = 0, end = 0;
    ASSERT_TRUE(looped->getFirstForwardLoop(start, end));
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 20u);

    auto unlooped = readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, 16), data, Riff::smpl(60, 0, {}) }));
    EXPECT_FALSE(unlooped->getFirstForwardLoop(start, end));
    // A loop of type 1 on its own counts as no forward loop, the same answer as an empty list.
    auto backwardOnly = readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, 16), data, Riff::smpl(60, 0, { { 1, 5, 6 } }) }));
    EXPECT_FALSE(backwardOnly->getFirstForwardLoop(start, end));
}

TEST(WavReader, AnswersCuePointOffsetsAndZeroBeyondThem)
{
    auto reader = readerOver(Riff::wave({ Riff::fmt(1, 1, 44100, 16),
                                          Riff::chunk("data", Riff::pcm16(std::vector<std::int16_t>(10, 0))),
                                          Riff::cue({ 3, 7 }) }));
    EXPECT_EQ(reader->getCuePointOffset(0), 3u);
    EXPECT_EQ(reader->getCuePointOffset(1), 7u);
    // An index past the two cue points answers 0, so a caller cannot tell it from a cue point at
    // offset 0.
    EXPECT_EQ(reader->getCuePointOffset(3), 0u);
}

TEST(WavReader, EndsTheWalkAtCountsTheChunkCannotHoldAndKeepsTheDataFoundBefore)
{
    const std::string format = Riff::fmt(1, 1, 44100, 16);
    const std::string data = Riff::chunk("data", Riff::pcm16({ 1, 2, 3, 4 }));
    struct Case {
        const char* name;
        std::string chunk;
    };
    // A sampler chunk takes 36 bytes plus 24 for each loop, so two loops need 84 bytes where 60
    // are present. With 0xFFFFFFFF loops the same sum in 32 bits wraps round to 12 and would seem
    // to fit, so the count must be checked without overflow.
    const Case cases[] = {
        { "two loops declared, one present", Riff::smpl(60, 0, { { 0, 1, 2 } }, 2) },
        { "0xFFFFFFFF loops", Riff::smpl(60, 0, { { 0, 1, 2 } }, 0xFFFFFFFFll) },
        { "cue count 0xFFFFFFF0 in 28 bytes", Riff::cue({ 5 }, 0xFFFFFFF0ll) },
    };
    for (const auto& c : cases) {
        // The format and data come before the bad chunk and stay usable. The valid cue chunk
        // placed last shows whether the walk went on.
        auto reader = readerOver(Riff::wave({ format, data, c.chunk, Riff::cue({ 9 }) }));
        ASSERT_TRUE(reader->hasFile()) << c.name;
        EXPECT_EQ(reader->getNumFrames(), 4) << c.name;
        // Even the one loop that is really present is not kept when the count is wrong.
        EXPECT_TRUE(reader->getSamplerChunk().loops.empty()) << c.name;
        EXPECT_TRUE(reader->getCuePoints().empty()) << c.name << ": the walk ended before the later cue chunk";
    }
}

TEST(WavReader, CountsOnlyTheDataBytesPresent)
{
    std::string bytes = Riff::wave({ Riff::fmt(1, 1, 44100, 16),
                                     Riff::chunk("data", Riff::pcm16(std::vector<std::int16_t>(28, 7)), 0xFFFFFFF0ll) });
    // Pins the layout: 12 bytes of RIFF header, 24 of format chunk, 8 of data header and 56 of
    // samples. The file must really end there for the declared size to exceed it.
    ASSERT_EQ(bytes.size(), 100u);
    auto reader = readerOver(bytes);
    ASSERT_TRUE(reader->hasFile());
    EXPECT_EQ(reader->getNumFrames(), 28);
    EXPECT_EQ(reader->getDataSize(), 56u);
}

TEST(WavReader, ReadsWhatRemainsThenNothingAndLeavesTheRestOfTheBufferAlone)
{
    auto reader = readerOver(Riff::wave({ Riff::fmt(1, 2, 44100, 16),
                                          Riff::chunk("data", Riff::pcm16(std::vector<std::int16_t>(200, 16384))) }));
    // The 200 values make 100 stereo frames, so 30 frames, or 60 floats, remain after seeking to
    // 70.
    ASSERT_TRUE(reader->seekToFrame(70));
    EXPECT_EQ(reader->tellFrame(), 70u);
    // No 16-bit sample converts to 123, so any slot still holding it was not written.
    constexpr float kSentinel = 123.0f;
    std::vector<float> buffer(200, kSentinel);
    EXPECT_EQ(reader->readFloatFrames(buffer.data(), 100), 30u);
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_FLOAT_EQ(buffer[i], 16384.0f / 32767.0f) << i;
    for (std::size_t i = 60; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kSentinel) << i;
    // At the end of the data a read returns 0 and leaves the earlier contents of the buffer in
    // place.
    EXPECT_EQ(reader->readFloatFrames(buffer.data(), 100), 0u);
    EXPECT_EQ(buffer[0], 16384.0f / 32767.0f);
}

TEST(WavReader, ReadsALocalFileThroughAFileStream)
{
    TempDir dir;
    const auto path = dir.write("tone.wav", Riff::wave({ Riff::fmt(1, 1, 22050, 16), Riff::chunk("data", Riff::pcm16({ 100, -100 })) }));
    WavReader reader(path.string());
    ASSERT_TRUE(reader.hasFile());
    EXPECT_EQ(reader.getSampleRate(), 22050u);
    std::int16_t raw[2] = {};
    // The raw read hands out the stored integers without conversion to float.
    EXPECT_EQ(reader.readRawFrames(raw, 2), 2u);
    EXPECT_EQ(raw[0], 100);
    EXPECT_EQ(raw[1], -100);

    // A path that cannot be read must not throw; hasFile() simply answers false. A folder is worth
    // its own check because on some platforms a file stream can open one and fail only when
    // reading.
    EXPECT_FALSE(WavReader((dir / "missing.wav").string()).hasFile());
    EXPECT_FALSE(WavReader(dir.str()).hasFile()) << "a folder";
}
