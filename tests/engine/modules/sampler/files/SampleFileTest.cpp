#include "engine/modules/sampler/files/SampleFile.h"

#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Felu::Test;
using Vor::SampleFile;
using Vor::SampleMetaData;
using Vor::SampleScrambler;
using Vor::WavReader;

namespace {
namespace SampleFileTestHelpers {
constexpr std::uint32_t kSeed = 0x1234;
constexpr std::uint32_t kMasterKey = 0xA5C3F00Du;
} // namespace SampleFileTestHelpers

struct RawCase {
    const char* name;
    std::uint32_t format;
    std::uint32_t bits;
};

const RawCase kRawCases[] = {
    { "8-bit", SampleMetaData::kFormatPcm, 8 },
    { "16-bit", SampleMetaData::kFormatPcm, 16 },
    { "24-bit", SampleMetaData::kFormatPcm, 24 },
    { "float", SampleMetaData::kFormatFloat, 32 },
};

// Stored little-endian samples of `bits` bits and the floats they stand for.
void makeRaw(const RawCase& c, std::size_t samples, std::string& stored, std::vector<float>& expected)
{
    stored.clear();
    expected.clear();
    for (std::size_t i = 0; i < samples; ++i) {
        const double unit = std::sin(static_cast<double>(i) * 0.37) * 0.9;
        switch (c.bits) {
        case 8: {
            const int value = static_cast<int>(std::lround(unit * 127.0));
            stored.push_back(static_cast<char>(value + 128));
            expected.push_back(static_cast<float>(value) * (1.0f / 127.0f));
            break;
        }
        case 16: {
            const int value = static_cast<int>(std::lround(unit * 32767.0));
            appendLe(stored, static_cast<std::uint16_t>(value), 2);
            expected.push_back(static_cast<float>(value) * (1.0f / 32767.0f));
            break;
        }
        case 24: {
            const int value = static_cast<int>(std::lround(unit * 8388607.0));
            appendLe(stored, static_cast<std::uint32_t>(value) & 0xFFFFFFu, 3);
            expected.push_back(static_cast<float>(value * (1.0 / 8388607.0)));
            break;
        }
        default: {
            const auto value = static_cast<float>(unit);
            stored.append(reinterpret_cast<const char*>(&value), sizeof(value));
            expected.push_back(value);
            break;
        }
        }
    }
}

struct RawFixture {
    TempDir dir;
    PhysicalFileSystem fileSystem { dir.path() };
    SampleMetaData record { nullptr };

    RawFixture(const RawCase& c, std::uint32_t channels, std::int32_t frames, const std::string& stored,
               std::uint32_t seed = 0, std::uint32_t masterKey = 0)
    {
        dir.write("samples/x.mvcr", stored);
        record.format = c.format;
        record.bitsPerSample = c.bits;
        record.numChannels = channels;
        record.numFrames = frames;
        record.dataPath = "samples/x.mvcr";
        record.scrambleSeed = seed;
        record.scrambleKey = SampleScrambler::deriveKey(seed);
        record.masterKey = masterKey;
    }
};

using SampleFileLocalWav = SamplerRegistryTest;

} // namespace

TEST(SampleFile, ReadsRawDataPlainOrScrambledByEachWidth)
{
    using SampleFileTestHelpers::kSeed;
    for (const auto& c : kRawCases) {
        constexpr std::int32_t kFramesStereo = 300;
        std::string plain;
        std::vector<float> expected;
        makeRaw(c, kFramesStereo * 2, plain, expected);

        std::string scrambled = plain;
        const std::uint32_t key = SampleScrambler::deriveKey(kSeed) ^ SampleFileTestHelpers::kMasterKey;
        SampleScrambler::apply(scrambled.data(), expected.size(), c.bits, key);
        ASSERT_NE(scrambled, plain) << c.name;

        struct Variant {
            const char* what;
            const std::string& stored;
            std::uint32_t seed;
        };
        for (const Variant& v : { Variant { "plain", plain, 0 }, Variant { "scrambled", scrambled, kSeed } }) {
            RawFixture fixture(c, 2, kFramesStereo, v.stored, v.seed, SampleFileTestHelpers::kMasterKey);
            SampleFile file(&fixture.record);
            ASSERT_TRUE(file.openStream(&fixture.fileSystem)) << c.name << " " << v.what;
            std::vector<float> out(expected.size());
            ASSERT_EQ(file.readFrames(out.data(), kFramesStereo), static_cast<std::uint64_t>(kFramesStereo));
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], expected[i]) << c.name << " " << v.what << " sample " << i;
        }

        // Another expansion's master key unscrambles to other values, without an error.
        RawFixture foreign(c, 2, kFramesStereo, scrambled, kSeed, SampleFileTestHelpers::kMasterKey ^ 0x00FF00FFu);
        SampleFile file(&foreign.record);
        ASSERT_TRUE(file.openStream(&foreign.fileSystem)) << c.name;
        std::vector<float> out(expected.size());
        EXPECT_EQ(file.readFrames(out.data(), kFramesStereo), static_cast<std::uint64_t>(kFramesStereo));
        EXPECT_NE(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0) << c.name;
    }
}

TEST(SampleFile, ReadsTheFramesLeftAndZeroesTheRestOfTheBuffer)
{
    const RawCase c = kRawCases[1];
    std::string stored;
    std::vector<float> expected;
    makeRaw(c, 2000 * 2, stored, expected);
    RawFixture fixture(c, 2, 2000, stored);
    SampleFile file(&fixture.record);
    ASSERT_TRUE(file.openStream(&fixture.fileSystem));
    ASSERT_TRUE(file.seekFrame(1990, 0));
    std::vector<float> out(2000, 7.0f);
    EXPECT_EQ(file.readFrames(out.data(), 1000), 10u);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], expected[1990 * 2 + i]) << i;
    for (std::size_t i = 20; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(SampleFile, SeeksBackRelativelyInRawAndFlacData)
{
    const RawCase c = kRawCases[1];
    std::string stored;
    std::vector<float> expected;
    makeRaw(c, 1000, stored, expected);
    RawFixture raw(c, 1, 1000, stored);
    SampleFile rawFile(&raw.record);
    ASSERT_TRUE(rawFile.openStream(&raw.fileSystem));
    std::vector<float> out(500);
    ASSERT_EQ(rawFile.readFrames(out.data(), 500), 500u);
    ASSERT_TRUE(rawFile.seekFrame(-64, 1));
    float one = 0.0f;
    ASSERT_EQ(rawFile.readFrames(&one, 1), 1u);
    EXPECT_EQ(one, expected[436]);

    const auto pcm = testPcm(5000, 2, 16);
    RawFixture flac(c, 2, 5000, encodeFlac(pcm, 2, 16, 44100));
    flac.record.format = SampleMetaData::kFormatFlac;
    SampleFile flacFile(&flac.record);
    ASSERT_TRUE(flacFile.openStream(&flac.fileSystem));
    std::vector<float> frames(2 * 3000);
    ASSERT_EQ(flacFile.readFrames(frames.data(), 3000), 3000u);
    ASSERT_TRUE(flacFile.seekFrame(-64, 1));
    float pair[2] = {};
    ASSERT_EQ(flacFile.readFrames(pair, 1), 1u);
    EXPECT_EQ(pair[0], static_cast<float>(pcm[2 * 2936]) / 32768.0f);
    EXPECT_EQ(pair[1], static_cast<float>(pcm[2 * 2936 + 1]) / 32768.0f);
    EXPECT_FALSE(flacFile.seekFrame(-10000, 1)) << "before the first frame";
}

TEST(SampleFile, RefusesToOpenWhatItCannotRead)
{
    const RawCase c = kRawCases[1];
    const std::string stored(400, '\x01');
    struct Case {
        const char* name;
        std::uint32_t channels;
        std::int32_t frames;
        std::uint32_t format;
        const char* dataPath;
    };
    const Case cases[] = {
        { "no frames", 1, 0, SampleMetaData::kFormatPcm, "samples/x.mvcr" },
        { "three channels", 3, 10, SampleMetaData::kFormatPcm, "samples/x.mvcr" },
        { "missing file", 1, 10, SampleMetaData::kFormatPcm, "samples/y.mvcr" },
        { "no path", 1, 10, SampleMetaData::kFormatPcm, "" },
        { "FLAC data that does not decode", 1, 10, SampleMetaData::kFormatFlac, "samples/x.mvcr" },
    };
    for (const auto& k : cases) {
        RawFixture fixture(c, k.channels, k.frames, stored);
        fixture.record.format = k.format;
        fixture.record.dataPath = k.dataPath;
        SampleFile file(&fixture.record);
        EXPECT_FALSE(file.openStream(&fixture.fileSystem)) << k.name;
        EXPECT_FALSE(file.isOpen()) << k.name;
        float buffer[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        EXPECT_EQ(file.readFrames(buffer, 1), 0u) << k.name;
        EXPECT_FALSE(file.seekFrame(0, 0)) << k.name;
    }
    RawFixture cut(c, 2, 100, encodeFlac(testPcm(100, 2, 16), 2, 16, 44100).substr(0, 21));
    cut.record.format = SampleMetaData::kFormatFlac;
    SampleFile cutFile(&cut.record);
    EXPECT_FALSE(cutFile.openStream(&cut.fileSystem)) << "a FLAC header cut in half";
    EXPECT_FALSE(cutFile.isOpen());

    SampleFile unbound;
    EXPECT_FALSE(unbound.openStream(nullptr));
}

// A record the user made from a WAV file on disk streams the file's data chunk, decoded as the
// in-memory path decodes it; the header never reaches the output.
TEST_F(SampleFileLocalWav, StreamsTheDataChunkAsTheInMemoryPathDecodesIt)
{
    constexpr std::size_t kFrames = 600;
    std::vector<std::int16_t> stereo(kFrames * 2);
    for (std::size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<std::int16_t>(std::lround(std::sin(static_cast<double>(i) * 0.05) * 20000.0));
    std::vector<std::int32_t> mono24(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
        mono24[i] = static_cast<std::int32_t>(std::lround(std::sin(static_cast<double>(i) * 0.03) * 4000000.0));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "16-bit stereo", Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", Riff::pcm16(stereo)) }) },
        { "24-bit mono after a list chunk",
          Riff::wave({ Riff::fmt(1, 1, 48000, 24), Riff::chunk("LIST", "INFOISFT" + le32(4) + "felu"),
                       Riff::chunk("data", Riff::pcm24(mono24)) }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.write("user.wav", c.bytes);
        SampleMetaData* record = SampleMetaData::getMetadataFromWavFile(nullptr, path.string(), false);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->isLocalFile());
        const std::size_t values = kFrames * record->numChannels;
        std::vector<float> expected(values);
        WavReader reader(path.string());
        ASSERT_EQ(reader.readFloatFrames(expected.data(), static_cast<std::uint32_t>(kFrames)), kFrames);

        SampleFile file(record);
        ASSERT_TRUE(file.openStream(nullptr));
        std::vector<float> out(values, 9.0f);
        ASSERT_EQ(file.readFrames(out.data(), static_cast<std::uint32_t>(kFrames)), kFrames);
        for (std::size_t i = 0; i < values; ++i)
            ASSERT_EQ(out[i], expected[i]) << "value " << i;

        ASSERT_TRUE(file.seekFrame(-100, 1));
        std::vector<float> tail(record->numChannels);
        ASSERT_EQ(file.readFrames(tail.data(), 1), 1u);
        EXPECT_EQ(tail[0], expected[(kFrames - 100) * record->numChannels]);
        ASSERT_TRUE(file.seekFrame(10, 0));
        ASSERT_EQ(file.readFrames(tail.data(), 1), 1u);
        EXPECT_EQ(tail[0], expected[10 * record->numChannels]);
        EXPECT_EQ(file.readFrames(out.data(), static_cast<std::uint32_t>(kFrames)), kFrames - 11) << "up to the end";
    }
}

// A local WAV file that was replaced by one of another layout is refused, not misread.
TEST_F(SampleFileLocalWav, RefusesAFileThatNoLongerMatchesItsRecord)
{
    TempDir dir;
    const std::vector<std::int16_t> pcm(400, 1000);
    const auto path = dir.write("user.wav", Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16(pcm)) }));
    SampleMetaData* listed = SampleMetaData::getMetadataFromWavFile(nullptr, path.string(), false);
    ASSERT_NE(listed, nullptr);
    SampleMetaData record(*listed);
    dir.write("user.wav", Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", Riff::pcm16(pcm)) }));
    SampleFile stereo(&record);
    EXPECT_FALSE(stereo.openStream(nullptr)) << "two channels where the record has one";
    dir.write("user.wav", "not a wave file at all, just text");
    SampleFile text(&record);
    EXPECT_FALSE(text.openStream(nullptr)) << "no WAV header";
    EXPECT_FALSE(text.isOpen());
}

TEST(SampleFile, ReadsNoFramesOfARawWidthItDoesNotKnow)
{
    const RawCase twelveBits { "12-bit", SampleMetaData::kFormatPcm, 12 };
    RawFixture fixture(twelveBits, 1, 100, std::string(400, '\x33'));
    SampleFile file(&fixture.record);
    ASSERT_TRUE(file.openStream(&fixture.fileSystem));
    std::vector<float> out(100, 5.0f);
    EXPECT_EQ(file.readFrames(out.data(), 100), 0u);
    for (const float value : out)
        ASSERT_EQ(value, 0.0f);
}

TEST(SampleFile, ReadsWithoutAllocatingOnceTheStreamIsOpen)
{
    const RawCase c = kRawCases[2];
    std::string stored;
    std::vector<float> expected;
    makeRaw(c, 4096 * 2, stored, expected);
    RawFixture raw(c, 2, 4096, stored, SampleFileTestHelpers::kSeed, SampleFileTestHelpers::kMasterKey);
    SampleFile rawFile(&raw.record);
    ASSERT_TRUE(rawFile.openStream(&raw.fileSystem));

    RawFixture flac(c, 2, 20000, encodeFlac(testPcm(20000, 2, 24), 2, 24, 48000));
    flac.record.format = SampleMetaData::kFormatFlac;
    SampleFile flacFile(&flac.record);
    ASSERT_TRUE(flacFile.openStream(&flac.fileSystem));

    std::vector<float> block(2 * 256);
    CountingAllocator::Scope scope;
    for (int i = 0; i < 16; ++i) {
        rawFile.readFrames(block.data(), 256);
        flacFile.readFrames(block.data(), 256);
    }
    rawFile.seekFrame(-512, 1);
    EXPECT_EQ(scope.allocations(), 0u);
}
