/*
 * Checks sample conversion between float and 16-bit or 24-bit integers, the writing of samples as
 * WAV files, and the search for a free file name. The conversion tests run on plain arrays. The
 * writing tests build a sample, write it and parse the resulting bytes, in which the samples start
 * at offset 44. Files live in a real temporary folder or in MemoryZ5Files, which takes over file
 * opening once it is constructed, so the order matters in a test that uses both.
 */
#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/math/RandomGenerators.h"

#include "tests/support/MemoryZ5File.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::littleEndianAt;
using Felu::Test::makeZ5Sample;
using Felu::Test::MemoryZ5Files;
using Felu::Test::readWavHeader;
using Felu::Test::SamplePtr;
using Felu::Test::TempDir;
using Felu::Test::WavHeader;

namespace {

constexpr std::uint32_t kDitherSeed = 0x1F2E3D;

// The bytes fill the top of a 32-bit word so that the shift right by 8 carries the sign down: 00
// 00 80 becomes 0x80000000 and then -8388608 instead of +8388608.
std::int32_t int24At(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>((std::uint32_t(bytes[2]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[0]) << 8)) >> 8;
}

std::vector<std::int32_t> toInt24(const std::vector<float>& values, bool dither)
{
    std::vector<std::uint8_t> bytes(values.size() * 3);
    floatToInt24(bytes.data(), values.data(), static_cast<int>(values.size()), dither);
    std::vector<std::int32_t> result;
    for (std::size_t i = 0; i < values.size(); ++i)
        result.push_back(int24At(bytes.data() + 3 * i));
    return result;
}

float floatAt(const std::string& bytes, std::size_t at)
{
    const std::uint32_t raw = littleEndianAt(bytes, at, 4);
    float value = 0.0f;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

} // namespace

TEST(AudioFileConversions, FloatToInt24RoundsTowardNegativeAndClamps)
{
    struct Case {
        float value;
        std::int32_t expected;
    };
    // Full scale is 2^23 = 8388608. For 1.0 that is one more than 24 signed bits can hold, so it
    // clamps to 0x7FFFFF, while -1.0 just fits. 0.5 gives exactly 4194304, but -0.5 is expected
    // one step below its exact -4194304.
    const Case cases[] = { { 1.0f, 0x7FFFFF }, { -1.0f, -8388608 }, { 0.5f, 0x400000 }, { -0.5f, -4194305 },
        { 0.0f, 0 }, { 2.0f, 0x7FFFFF }, { -3.0f, -8388608 } };
    for (const Case& c : cases)
        EXPECT_EQ(toInt24({ c.value }, false)[0], c.expected) << c.value;
}

TEST(AudioFileConversions, DitherMovesEachValueByAtMostOneStep)
{
    RandomTesting::seedThisThread(kDitherSeed);
    std::printf("dither seed %#x\n", kDitherSeed);
    std::vector<float> values;
    // The sine stays within 0.9, so no value reaches the clamp. The added 0 to 6e-7 spans about
    // five 24-bit steps, which varies where the values fall between two steps.
    for (int i = 0; i < 2000; ++i)
        values.push_back(0.9f * std::sin(0.01f * static_cast<float>(i)) + 1e-7f * static_cast<float>(i % 7));
    const std::vector<std::int32_t> plain = toInt24(values, false);
    const std::vector<std::int32_t> dithered = toInt24(values, true);
    int changed = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_LE(std::abs(dithered[i] - plain[i]), 1) << i;
        changed += dithered[i] != plain[i] ? 1 : 0;
    }
    // Without this check a dither flag that did nothing would pass, since equal results are also
    // within one step.
    EXPECT_GT(changed, 0);
}

TEST(AudioFileConversions, IntegersBecomeFloatsInEitherByteOrderAndStride)
{
    const std::uint8_t little[] = { 0x00, 0x00, 0x80, 0x00, 0x00, 0x40 };
    const std::uint8_t big[] = { 0x80, 0x00, 0x00, 0x40, 0x00, 0x00 };
    float out[4] = { 9.0f, 9.0f, 9.0f, 9.0f };
    // With a stride of 2 the results land in out[0] and out[2], and the 9.0 left in out[1] shows
    // that the gap is not written.
    int24ToFloat(out, little, 2, false, 2);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 9.0f);
    EXPECT_EQ(out[2], 0.5f);
    int24ToFloat(out, big, 2, true, 1);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);
    // The add variants sum into what is already there: -1.0 plus -1.0 gives -2.0 here, and 0.5
    // plus 0.5 gives 1.0 for the 16-bit data below.
    int24AddToFloat(out, big, 1, true, 1);
    EXPECT_EQ(out[0], -2.0f);

    const std::int16_t shorts[] = { -32768, 16384 };
    int16ToFloat(out, shorts, 2, 1);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);
    int16AddToFloat(out, shorts, 2, 1);
    EXPECT_EQ(out[1], 1.0f);
}

// Tiny is judged by magnitude and leaves out zero: 5e-8 is reported, while 0.0 and -1e-7 pass. A
// count of 0 answers true.
TEST(AudioFileConversions, TinySamplesAreFound)
{
    const float tiny[] = { 0.5f, 0.0f, 5e-8f };
    const float clean[] = { 0.5f, 0.0f, -1e-7f };
    EXPECT_FALSE(hasNoTinySamples(tiny, 3));
    EXPECT_TRUE(hasNoTinySamples(clean, 3));
    EXPECT_TRUE(hasNoTinySamples(tiny, 0));
}

TEST(WriteSampleAsWav, FloatDataAs24BitsGivesAPaddedPcmFile)
{
    TempDir folder;
    const std::string path = (folder / "take.wav").string();
    SamplePtr sample = makeZ5Sample(3, 1, 48000.0f, 32, [](int frame, int) { return frame * 0.5; });
    // The third argument makes the sample take the path as its name; the next test passes false
    // and its sample stays "test". The fourth turns float data into 24-bit PCM.
    ASSERT_TRUE(writeSampleAsWav(sample.get(), path.c_str(), true, true));
    EXPECT_STREQ(sample->name, path.c_str());

    const std::string bytes = Felu::Test::readFileBytes(path);
    const WavHeader header = readWavHeader(bytes);
    ASSERT_TRUE(header.isWav);
    EXPECT_EQ(header.format, 1);
    EXPECT_EQ(header.bits, 24);
    EXPECT_EQ(header.channels, 1);
    EXPECT_EQ(header.blockAlign, 3);
    EXPECT_EQ(header.rate, 48000);
    EXPECT_EQ(header.bytesPerSecond, 144000u);
    const auto* data = header.find("data");
    ASSERT_NE(data, nullptr);
    // Three samples of three bytes give an odd 9. The chunk size leaves out the pad byte, but the
    // RIFF length counts it: 54 file bytes less 8 is 46.
    EXPECT_EQ(data->size, 9u);
    EXPECT_EQ(data->dataOffset, 44u);
    EXPECT_EQ(bytes.size(), 44u + 9u + 1u); // the pad byte
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(header.riffLength, bytes.size() - 8);
    const auto* second = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 44 + 3;
    EXPECT_LE(std::abs(int24At(second) - 0x400000), 1);
}

TEST(WriteSampleAsWav, StereoSixteenBitsRoundsTheRateAndEndsWithTheTempo)
{
    TempDir folder;
    const std::string path = (folder / "loop.wav").string();
    // Each value encodes its frame and channel, so the 101 read back at sample index 3 proves the
    // left, right, left, right order.
    SamplePtr sample = makeZ5Sample(4, 2, 44100.4f, 16, [](int frame, int channel) { return frame * 100 + channel; });
    sample->numTransients = 1;
    sample->tempo = 126.5f;
    ASSERT_TRUE(writeSampleAsWav(sample.get(), path.c_str(), false, true));
    EXPECT_STREQ(sample->name, "test");

    const std::string bytes = Felu::Test::readFileBytes(path);
    const WavHeader header = readWavHeader(bytes);
    EXPECT_EQ(header.format, 1);
    EXPECT_EQ(header.bits, 16);
    EXPECT_EQ(header.rate, 44100);
    EXPECT_EQ(header.bytesPerSecond, 176400u);
    EXPECT_EQ(header.blockAlign, 4);
    ASSERT_EQ(header.chunks.size(), 3u);
    EXPECT_EQ(header.chunks[1].id, "data");
    EXPECT_EQ(header.chunks[1].size, 16u);
    EXPECT_EQ(littleEndianAt(bytes, 44 + 2 * 3, 2), 101u); // frame 1, right channel

    // The 16 data bytes need no pad, so this chunk's data starts at 44 + 16 + 8 = 68 and ends with
    // the file at 92. The previous test sets neither numTransients nor tempo, and its file has no
    // such chunk.
    const auto& acid = header.chunks[2];
    EXPECT_EQ(acid.id, "acid");
    EXPECT_EQ(acid.size, 24u);
    EXPECT_EQ(acid.dataOffset + 24, bytes.size());
    EXPECT_EQ(littleEndianAt(bytes, acid.dataOffset, 4), 5u);
    EXPECT_EQ(littleEndianAt(bytes, acid.dataOffset + 16, 2), 4u);
    EXPECT_EQ(littleEndianAt(bytes, acid.dataOffset + 18, 2), 4u);
    EXPECT_EQ(floatAt(bytes, acid.dataOffset + 20), 126.5f);
    EXPECT_EQ(header.riffLength, bytes.size() - 8);
}

TEST(WriteSampleAsWav, FloatDataStaysFloatWithoutTheOption)
{
    MemoryZ5Files files;
    SamplePtr sample = makeZ5Sample(5, 2, 22050.0f, 32, [](int frame, int channel) { return channel == 0 ? frame * 0.25 : -0.75; });
    ASSERT_TRUE(writeSampleAsWav(sample.get(), "memory.wav", false, false));
    const std::string bytes = *files.get("memory.wav");
    const WavHeader header = readWavHeader(bytes);
    EXPECT_EQ(header.format, 3);
    EXPECT_EQ(header.bits, 32);
    EXPECT_EQ(header.blockAlign, 8);
    EXPECT_EQ(header.find("data")->size, 40u);
    // A stereo float frame takes 8 bytes, so frame 3 starts at 44 + 24 = 68 with 3 * 0.25 on the
    // left.
    EXPECT_EQ(floatAt(bytes, 44 + 8 * 3), 0.75f);
    EXPECT_EQ(floatAt(bytes, 44 + 8 * 3 + 4), -0.75f);
    EXPECT_EQ(header.riffLength, bytes.size() - 8);
}

TEST(WriteSampleAsWav, FailuresAnswerFalse)
{
    MemoryZ5Files files;
    SamplePtr sample = makeZ5Sample(1000, 2, 44100.0f, 16);

    // A failing open writes nothing.
    TempDir folder;
    Z5File::setOpener(nullptr); // the stdio opener, for a path in a missing folder
    const std::string unreachable = (folder / "missing" / "x.wav").string();
    EXPECT_FALSE(writeSampleAsWav(sample.get(), unreachable.c_str(), false, false));
    EXPECT_FALSE(std::filesystem::exists(unreachable));

    // Constructing this replaces the stdio opener set above, so the writes below go to memory
    // again.
    MemoryZ5Files refusing;
    refusing.refuseWritesAfter(1000); // the 4000 data bytes stop partway
    EXPECT_FALSE(writeSampleAsWav(sample.get(), "short.wav", false, false));
    EXPECT_EQ(refusing.get("short.wav")->size(), 1000u);

    SamplePtr packed = makeZ5Sample(10, 1, 44100.0f, 16);
    // The sample is built as 16-bit and only this field is changed. The refused file must not
    // contain a data chunk.
    packed->bits = 8;
    EXPECT_FALSE(writeSampleAsWav(packed.get(), "eight.wav", false, false));
    EXPECT_EQ(readWavHeader(*refusing.get("eight.wav")).find("data"), nullptr);
}

TEST(MakeUniqueFileName, NumbersTheNameBeforeItsExtensionUntilItIsFree)
{
    MemoryZ5Files files;
    files.put("out/Render.wav", "");
    files.put("out/Render.1.wav", "");
    files.put("out/v1.0/Take", "");

    struct Case {
        const char* name;
        int capacity;
        bool result;
        const char* expected;
    };
    // The number goes before the extension of the file name itself, so the dot in the folder v1.0
    // does not count. "out/Render.2.wav" needs 17 bytes with its terminator, which is why a
    // capacity of 16 fails and leaves the name as it was.
    const Case cases[] = {
        { "out/Free.wav", 64, true, "out/Free.wav" },
        { "out/Render.wav", 64, true, "out/Render.2.wav" },
        { "out/v1.0/Take", 64, true, "out/v1.0/Take.1" },
        { "out/Render.wav", 16, false, "out/Render.wav" }, // no room for ".2"
        { "out/Render.wav", 17, true, "out/Render.2.wav" },
    };
    for (const Case& c : cases) {
        char path[64] = {};
        std::strcpy(path, c.name);
        EXPECT_EQ(makeUniqueFileName(path, c.capacity), c.result) << c.name << " in " << c.capacity;
        EXPECT_STREQ(path, c.expected) << c.name << " in " << c.capacity;
    }
}

TEST(MakeUniqueFileName, FindsRealFilesAndGivesUpAfterNineHundredNinetyNine)
{
    TempDir folder;
    folder.write("Render.wav", "x");
    folder.write("Render.1.wav", "x");
    char path[512] = {};
    std::strcpy(path, (folder / "Render.wav").c_str());
    EXPECT_TRUE(makeUniqueFileName(path, sizeof path));
    EXPECT_EQ(std::string(path), (folder / "Render.2.wav").string());

    // From here on names are looked up in memory, so the check against real files has to come
    // first.
    MemoryZ5Files files;
    files.put("Full.wav", "");
    for (int i = 1; i <= 999; ++i)
        files.put("Full." + std::to_string(i) + ".wav", "");
    // 32 bytes would hold "Full.1000.wav", so the failure comes from the number limit and not from
    // the capacity.
    char full[32] = "Full.wav";
    EXPECT_FALSE(makeUniqueFileName(full, sizeof full));
    EXPECT_STREQ(full, "Full.wav");
}
