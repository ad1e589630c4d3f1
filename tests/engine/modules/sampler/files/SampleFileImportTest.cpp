#include "engine/modules/sampler/files/SampleFile.h"

#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Vor::SampleFile;
using Vor::SampleMetaData;
using Vor::SampleMetaDataRegistry;

namespace {

constexpr std::uint32_t kMasterKey = 0x5EED1234u;
namespace SampleFileImportTestHelpers {
constexpr std::size_t kFrames = 1500;
} // namespace SampleFileImportTestHelpers

std::string stereoWav(std::size_t frames)
{
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(std::sin(static_cast<double>(i) * 0.01) * 30000.0));
    return Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", Riff::pcm16(samples)),
                        Riff::smpl(57, 0, { { 0, 100, 900 } }) });
}

std::vector<float> wavFloats(const std::filesystem::path& path)
{
    Vor::WavReader reader(path.string());
    std::vector<float> floats(static_cast<std::size_t>(reader.getNumFrames()) * reader.getNumChannels());
    reader.readFloatFrames(floats.data(), static_cast<std::uint32_t>(reader.getNumFrames()));
    return floats;
}

std::vector<float> readBack(SampleMetaData* record, VorExpansion& expansion, std::size_t frames)
{
    SampleFile file(record);
    auto fileSystem = expansion.getFileSystem();
    EXPECT_TRUE(file.openStream(fileSystem.get()));
    std::vector<float> floats(frames * record->numChannels);
    EXPECT_EQ(file.readFrames(floats.data(), static_cast<std::uint32_t>(frames)), frames);
    return floats;
}

class SampleFileImport : public SamplerRegistryTest {
protected:
    void SetUp() override
    {
        SamplerRegistryTest::SetUp();
        savedRandom = Vudarar::sharedRandomState.getState();
        Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed);
    }
    void TearDown() override
    {
        Vudarar::sharedRandomState.setState(savedRandom);
        SamplerRegistryTest::TearDown();
    }

    std::uint64_t savedRandom = 0;
};

} // namespace

TEST_F(SampleFileImport, ConvertsAWavIntoScrambledRawDataThatReadsBackExactly)
{
    for (const std::uint32_t masterKey : { kMasterKey, 0u }) {
        SampleMetaDataRegistry::clearAll();
        TempDir dir;
        const auto wavPath = dir.write("source/Strings.wav", stereoWav(SampleFileImportTestHelpers::kFrames));
        TestExpansion expansion(dir, "EXP1", masterKey);
        const auto fileSystemBefore = expansion->getFileSystem();

        SampleFile result;
        ASSERT_TRUE(SampleFile::importWavIntoExpansion(result, expansion.get(), wavPath.string(), "samples/", false, true))
            << masterKey;
        SampleMetaData* record = result.getMetaData();
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(result.isOpen());
        EXPECT_EQ(record->dataPath, "samples/Strings.mvcr");
        EXPECT_FALSE(record->isLocalFile());
        EXPECT_FALSE(record->modified);
        EXPECT_EQ(SampleMetaDataRegistry::instance().find("samples/Strings.mvcr"), record);
        EXPECT_EQ(SampleMetaDataRegistry::instance().find(wavPath.string()), nullptr);

        const std::string stored = readFileBytes(expansion.root / "samples/Strings.mvcr");
        ASSERT_EQ(stored.size(), SampleFileImportTestHelpers::kFrames * 4);
        const std::string wavData = readFileBytes(wavPath).substr(44, SampleFileImportTestHelpers::kFrames * 4);
        picojson::value descriptor;
        ASSERT_TRUE(picojson::parse(descriptor, readFileBytes(expansion.root / "samples/Strings.mvcs")).empty());
        const auto seed = descriptor.get("x").get<std::int64_t>();
        if (masterKey != 0) {
            EXPECT_NE(seed, 0) << "a scrambling seed is stored";
            EXPECT_NE(stored, wavData);
        } else {
            EXPECT_EQ(seed, 0);
            EXPECT_EQ(stored, wavData) << "plain bytes without a master key";
        }
        EXPECT_EQ(descriptor.get("P").get<std::string>(), "samples/Strings.mvcr");
        EXPECT_EQ(descriptor.get("k").get<std::int64_t>(), 57);

        EXPECT_EQ(readBack(record, *expansion.get(), SampleFileImportTestHelpers::kFrames), wavFloats(wavPath)) << masterKey;

        // A fresh record from the descriptor reads the same frames.
        SampleMetaDataRegistry::clearAll();
        SampleMetaData* loaded = SampleMetaData::getOrLoad(expansion.get(), "Strings.mvcs", true);
        EXPECT_EQ(loaded->scrambleSeed, static_cast<std::uint32_t>(seed));
        EXPECT_EQ(readBack(loaded, *expansion.get(), SampleFileImportTestHelpers::kFrames), wavFloats(wavPath)) << masterKey;

        EXPECT_NE(expansion->getFileSystem(), fileSystemBefore) << "the content was rescanned";
        EXPECT_EQ(expansion->getSamples(), (std::vector<std::string> { "Strings.mvcs" }));
    }
}

TEST_F(SampleFileImport, BindsAnExistingDescriptorWithoutOpeningTheWav)
{
    TempDir dir;
    TestExpansion expansion(dir, "EXP1", kMasterKey,
                            { { "samples/Strings.mvcs", R"({"c":1,"e":3,"n":"existing","P":"samples/Strings.mvcr"})" } });
    SampleFile result;
    ASSERT_TRUE(SampleFile::importWavIntoExpansion(result, expansion.get(), (dir / "nowhere/Strings.wav").string(),
                                                   "samples/", false, true));
    ASSERT_NE(result.getMetaData(), nullptr);
    EXPECT_EQ(result.getMetaData()->name, "existing");
    EXPECT_EQ(result.getMetaData(), SampleMetaDataRegistry::instance().find("samples/Strings.mvcs"));
}

TEST_F(SampleFileImport, RefusesMissingAndForeignWavsWithoutWritingAnything)
{
    TempDir dir;
    ScopedAlertSink alerts;
    TestExpansion expansion(dir, "EXP1", kMasterKey);
    SampleFile result;
    EXPECT_FALSE(SampleFile::importWavIntoExpansion(result, expansion.get(), (dir / "none.wav").string(), "samples/",
                                                    false, true));
    EXPECT_EQ(alerts->count(), 0u);

    const auto wavPath = dir.write("source/Pad.wav", stereoWav(100));
    TestExpansion other(dir, "EXP2", kMasterKey, {}, nullptr, "other");
    ASSERT_NE(SampleMetaData::getMetadataFromWavFile(other.get(), wavPath.string(), false), nullptr);
    EXPECT_FALSE(SampleFile::importWavIntoExpansion(result, expansion.get(), wavPath.string(), "samples/", false, true));
    const auto requests = alerts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Error");
    EXPECT_EQ(requests[0].message, "File already used in another expansion");
    EXPECT_EQ(requests[0].kind, Vudarar::AlertKind::Caution);
    EXPECT_EQ(requests[0].buttons.size(), 1u) << "no Cancel";
    EXPECT_FALSE(std::filesystem::exists(expansion.root / "samples/Pad.mvcr"));
    EXPECT_FALSE(std::filesystem::exists(expansion.root / "samples/Pad.mvcs"));
}

TEST_F(SampleFileImport, LeavesNothingBehindWhenTheDataCannotBeWritten)
{
    TempDir dir;
    const auto wavPath = dir.write("source/Choir.wav", stereoWav(SampleFileImportTestHelpers::kFrames));
    TestExpansion expansion(dir, "EXP1", kMasterKey);
    // A file named like the samples folder: nothing can be created in it.
    dir.write("content/blocked", "file");
    SampleMetaData* before = SampleMetaData::getMetadataFromWavFile(expansion.get(), wavPath.string(), false);
    ASSERT_NE(before, nullptr);
    const auto fileSystemBefore = expansion->getFileSystem();

    struct Case {
        const char* name;
        const char* folder;
        rlim_t sizeLimit;
    };
    const Case cases[] = {
        { "uncreatable data file", "blocked/", RLIM_INFINITY },
        { "short write", "samples/", 1000 },
    };
    for (const auto& c : cases) {
        SampleFile result;
        bool imported = true;
        {
            ScopedFileSizeLimit limit(c.sizeLimit);
            imported = SampleFile::importWavIntoExpansion(result, expansion.get(), wavPath.string(), c.folder, false, true);
        }
        EXPECT_FALSE(imported) << c.name;
        const std::string folder = c.folder;
        EXPECT_FALSE(std::filesystem::exists(expansion.root / (folder + "Choir.mvcr"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(expansion.root / (folder + "Choir.mvcs"))) << c.name;
        EXPECT_EQ(SampleMetaDataRegistry::instance().find(wavPath.string()), before) << c.name;
        EXPECT_EQ(SampleMetaDataRegistry::instance().find(folder + "Choir.mvcr"), nullptr) << c.name;
        EXPECT_EQ(before->dataPath, wavPath.string()) << c.name;
        EXPECT_EQ(before->scrambleSeed, 0u) << c.name;
        EXPECT_TRUE(before->isLocalFile()) << c.name;
        EXPECT_EQ(expansion->getFileSystem(), fileSystemBefore) << c.name << ": no rescan";
    }
}

TEST_F(SampleFileImport, CopiesFlacIntoTheSamplesFolderOrFromTheRoot)
{
    const auto pcm = testPcm(4000, 2, 16);
    struct Case {
        const char* folder;
        const char* dataPath;
        const char* stored;
        const char* descriptor;
    };
    const Case cases[] = {
        { "samples/", "Horn.mvcr", "samples/Horn.mvcr", "Horn.mvcs" },
        { "other/", "/other/Horn.mvcr", "other/Horn.mvcr", "other/Horn.mvcs" },
    };
    for (const auto& c : cases) {
        SampleMetaDataRegistry::clearAll();
        TempDir dir;
        const std::string flacBytes = encodeFlac(pcm, 2, 16, 44100);
        const auto flacPath = dir.write("source/Horn.flac", flacBytes);
        TestExpansion expansion(dir, "EXP1", kMasterKey);

        SampleFile result;
        ASSERT_TRUE(SampleFile::importFlacIntoExpansion(result, expansion.get(), flacPath.string(), c.folder, true))
            << c.folder;
        SampleMetaData* record = result.getMetaData();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->dataPath, c.dataPath);
        EXPECT_EQ(readFileBytes(expansion.root / c.stored), flacBytes) << "copied unchanged";

        std::vector<float> expected(pcm.size());
        for (std::size_t i = 0; i < pcm.size(); ++i)
            expected[i] = static_cast<float>(pcm[i]) / 32768.0f;
        EXPECT_EQ(readBack(record, *expansion.get(), 4000), expected) << c.folder;

        SampleMetaDataRegistry::clearAll();
        SampleMetaData* loaded = SampleMetaData::getOrLoad(expansion.get(), c.descriptor, true);
        EXPECT_EQ(loaded->dataPath, c.stored) << c.folder;
        EXPECT_EQ(loaded->format, SampleMetaData::kFormatFlac);
        EXPECT_EQ(readBack(loaded, *expansion.get(), 4000), expected) << c.folder;
    }
}
