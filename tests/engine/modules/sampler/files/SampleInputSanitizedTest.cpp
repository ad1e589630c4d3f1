#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/files/FlacDecoder.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace Felu::Test;
using Vor::SampleMetaData;

// Truncated, oversized and corrupted sample files for every reader of the sampler:
// each gives a refusal or fewer frames, never a crash, a hang or a read out of bounds.

namespace {

constexpr unsigned kSampleInputSeed = 4242u;
constexpr int kCorruptions = 200;

std::size_t countLogLines(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find("[sampler]"); at != std::string::npos; at = text.find("[sampler]", at + 1))
        ++count;
    return count;
}

// `bytes` with a few bytes replaced at random places.
std::string corrupt(const std::string& bytes, std::mt19937& random)
{
    std::string out = bytes;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes && !out.empty(); ++i)
        out[random() % out.size()] = static_cast<char>(random() & 0xFFu);
    return out;
}

// Reads every frame the reader admits to, in blocks, bounded by its own count.
void drainWav(Vor::WavReader& reader)
{
    if (!reader.hasFile())
        return;
    ASSERT_GE(reader.getNumFrames(), 0);
    std::vector<float> block(64 * Vor::WavReader::kMaxChannels);
    std::int64_t total = 0;
    while (const auto got = reader.readFloatFrames(block.data(), 64))
        total += static_cast<std::int64_t>(got);
    EXPECT_EQ(total, reader.getNumFrames());
}

void drainFlac(Vor::FlacDecoder& decoder)
{
    std::vector<float> block(512 * Vor::FlacDecoder::kMaxChannels);
    std::uint64_t total = 0;
    while (const auto got = decoder.readFrames(block.data(), 512)) {
        total += got;
        ASSERT_LE(total, decoder.getTotalFrames() + 65536) << "a stream cannot run on past its frames";
    }
}

} // namespace

TEST(SampleInputSanitized, WavReaderSurvivesEveryTruncationAndRandomCorruption)
{
    std::printf("seed %u\n", kSampleInputSeed);
    std::mt19937 random(kSampleInputSeed);
    const std::string whole = Riff::wave({ Riff::fmt(1, 2, 44100, 24), Riff::chunk("junk", "xyz"),
                                           Riff::chunk("data", Riff::pcm24(std::vector<std::int32_t>(200, -77))),
                                           Riff::smpl(60, 7, { { 0, 1, 50 }, { 1, 2, 3 } }), Riff::cue({ 1, 2, 3 }) });
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        Vor::WavReader reader(std::make_unique<MemoryHandle>(whole.substr(0, length)));
        drainWav(reader);
    }
    for (int i = 0; i < kCorruptions; ++i) {
        Vor::WavReader reader(std::make_unique<MemoryHandle>(corrupt(whole, random)));
        drainWav(reader);
    }

    testing::internal::CaptureStderr();
    Vor::WavReader garbage(std::make_unique<MemoryHandle>(std::string(300, '\x5A')));
    EXPECT_FALSE(garbage.hasFile());
    EXPECT_EQ(countLogLines(testing::internal::GetCapturedStderr()), 1u);
}

TEST(SampleInputSanitized, FlacDecoderSurvivesTruncationsAndCorruption)
{
    std::printf("seed %u\n", kSampleInputSeed);
    std::mt19937 random(kSampleInputSeed);
    TempDir dir;
    const std::string whole = encodeFlac(testPcm(9000, 2, 16), 2, 16, 44100);
    const std::string ogg = encodeFlac(testPcm(3000, 1, 24), 1, 24, 48000, true);
    ASSERT_FALSE(whole.empty());
    std::vector<std::string> fixtures;
    for (std::size_t length = 0; length < 200; length += 7)
        fixtures.push_back(whole.substr(0, length));
    for (const std::size_t length : { whole.size() / 3, whole.size() / 2, whole.size() - 1, ogg.size() / 2 })
        fixtures.push_back((length == ogg.size() / 2 ? ogg : whole).substr(0, length));
    for (int i = 0; i < kCorruptions / 4; ++i) {
        fixtures.push_back(corrupt(whole, random));
        fixtures.push_back(corrupt(ogg, random));
    }
    for (const auto& bytes : fixtures) {
        dir.write("f.flac", bytes);
        Vor::FlacDecoder decoder;
        if (!decoder.openFile((dir / "f.flac").string()))
            continue;
        EXPECT_LE(decoder.getNumChannels(), Vor::FlacDecoder::kMaxChannels);
        drainFlac(decoder);
        decoder.seekToFrame(decoder.getTotalFrames() / 2);
        drainFlac(decoder);
    }

    dir.write("g.flac", std::string(4000, '\x21'));
    testing::internal::CaptureStderr();
    Vor::FlacDecoder garbage;
    EXPECT_FALSE(garbage.openFile((dir / "g.flac").string()));
    EXPECT_EQ(countLogLines(testing::internal::GetCapturedStderr()), 1u);
}

TEST(SampleInputSanitized, RawDataShorterOrLongerThanItsRecordReadsOnlyWhatIsThere)
{
    TempDir dir;
    PhysicalFileSystem fileSystem(dir.path());
    for (const std::size_t bytes : { std::size_t { 0 }, std::size_t { 5 }, std::size_t { 599 }, std::size_t { 5000 } }) {
        dir.write("x.mvcr", std::string(bytes, '\x7F'));
        SampleMetaData record(nullptr);
        record.dataPath = "x.mvcr";
        record.format = SampleMetaData::kFormatPcm;
        record.bitsPerSample = 24;
        record.numChannels = 2;
        record.numFrames = 100;
        Vor::SampleFile file(&record);
        ASSERT_TRUE(file.openStream(&fileSystem)) << bytes;
        std::vector<float> out(2 * 100, 3.0f);
        const auto got = file.readFrames(out.data(), 100);
        EXPECT_EQ(got, std::min<std::uint64_t>(100, bytes / 6)) << bytes;
        for (std::size_t i = static_cast<std::size_t>(got) * 2; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f) << bytes;
    }
}

TEST(SampleInputSanitized, MetadataTextsThatAreCutOrGarbledKeepDefaults)
{
    std::printf("seed %u\n", kSampleInputSeed);
    std::mt19937 random(kSampleInputSeed);
    const std::string whole = R"({"c":2,"e":1000,"f":1,"d":16,"l":[{"s":1,"l":2,"x":3}],"sl":[0,1],"h":[5,6],)"
                              R"("P":"a/b.mvcr","dB":-1.5,"k":61,"n":"x","x":77})";
    std::vector<std::string> texts;
    for (std::size_t length = 0; length < whole.size(); ++length)
        texts.push_back(whole.substr(0, length));
    for (int i = 0; i < kCorruptions; ++i)
        texts.push_back(corrupt(whole, random));
    texts.push_back(R"({"c":2,"e":2147483647})");
    texts.push_back(R"({"l":[{"s":"1","l":2,"x":3},[1,2],null,7],"sl":{"i":1},"h":[[1],{},"2"],"k":1e300})");
    texts.push_back(R"({"l":[1e300,-1e300,1.5,2.5],"e":-1e300,"c":1e300,"dB":1e40})");
    texts.push_back(std::string(1, 'x') + std::string(40, '\x01'));
    for (const auto& text : texts) {
        SampleMetaData record(nullptr);
        record.Vudarar::Serializable::setState(text);
        EXPECT_GE(record.numFrames, 0) << text;
        EXPECT_LE(static_cast<std::uint64_t>(record.numFrames) * record.numChannels, ContentConfig::kMaxSampleValues)
            << text;
        EXPECT_GE(record.numChannels, 1u) << text;
        EXPECT_LE(record.numChannels, 2u) << text;
        for (const auto& loop : record.loops)
            EXPECT_LE(loop.crossfade, SampleMetaData::kMaxCrossfade) << text;
    }

    testing::internal::CaptureStderr();
    SampleMetaData record(nullptr);
    EXPECT_FALSE(record.Vudarar::Serializable::setState(std::string("{\"c\":")));
    EXPECT_EQ(countLogLines(testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(record.numFrames, 0);
}
