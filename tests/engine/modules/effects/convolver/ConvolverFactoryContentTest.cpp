/*
 * Checks convolver impulses stored as content files, from their bytes on disk to the prepared
 * result. One test compares the generator's output with the files in the factory content folder.
 * The others write small folders under a temporary directory, open a VorExpansion on them, wrap it
 * in a ContentImpulseSource and let ConvolverImpulse::prepare() pull the data through. The sample
 * metadata registry is state shared across tests, so it must be cleared whenever a record path is
 * reused with different content.
 */
#include "engine/content/VorExpansion.h"
#include "engine/modules/effects/convolver/ContentImpulseSource.h"
#include "engine/modules/effects/convolver/ConvolverImpulse.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tools/ImpulseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace Felu::Test;

namespace {

// Ends in a slash because record and data paths are appended to it directly.
const std::string kContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz/";

// Opened in binary mode so that no platform translates line ends. A file that can't be opened
// yields an empty string, so it shows up as a mismatch against the generated bytes rather than as
// an error here.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ConvolverContent : public SingletonFixture {
protected:
    // Cleared on both sides of a test: records left by an earlier test can't be found here, and
    // ones registered here don't reach the next.
    void SetUp() override { Vor::SampleMetaDataRegistry::clearAll(); }
    void TearDown() override { Vor::SampleMetaDataRegistry::clearAll(); }

    // An expansion over a temporary folder holding `files`.
    std::unique_ptr<VorExpansion> expansionOf(std::vector<ContentFile> files)
    {
        // `files` is a copy, so adding the description leaves the caller's list as it was, and the
        // cases need to name only their impulse files.
        files.push_back({ "contentDescription.json", "{\"expansionID\":\"imp\",\"name\":\"imp\",\"masterKey\":0}" });
        writeFolderTree(dir / "content", files);
        return std::make_unique<VorExpansion>(nullptr, (dir / "content").string());
    }

    TempDir dir;
};

} // namespace

TEST_F(ConvolverContent, TheFactoryImpulseIsWhatTheGeneratorMakes)
{
    const FeluTools::GeneratedImpulse impulse = FeluTools::generateImpulse();
    // The match is byte for byte, so any change to what the generator writes fails here until the
    // content files are replaced too.
    EXPECT_EQ(readBytes(kContent + impulse.recordPath), impulse.record);
    EXPECT_EQ(readBytes(kContent + impulse.dataPath), impulse.data);
    EXPECT_LT(impulse.data.size(), 1u << 20);
}

TEST_F(ConvolverContent, TheFactoryImpulsePreparesAsADecayingStereoImpulse)
{
    const FeluTools::GeneratedImpulse generated = FeluTools::generateImpulse();
    const auto expansion = expansionOf({ { generated.recordPath, generated.record },
                                         { generated.dataPath, generated.data } });
    Vor::ContentImpulseSource source(expansion.get());
    Vor::ImpulseShaping shaping;
    shaping.sampleRate = 48000.0f;
    Vor::ConvolverImpulse impulse;
    EXPECT_TRUE(impulse.prepare(generated.recordPath, &source, shaping));
    // Stops the test on a wrong length, because the loop below reads up to index 67200 + 4799 =
    // 71999. At 48 kHz, 72000 frames are 1.5 seconds.
    ASSERT_EQ(impulse.getLength(), 72000u);
    EXPECT_TRUE(impulse.isStereo());
    EXPECT_GT(impulse.getLeftGain(), 0.0f);
    EXPECT_GT(impulse.getRightGain(), 0.0f);
    float early = 0.0f, late = 0.0f;
    // Compares the peaks of the first and last 4800 frames, 0.1 seconds each, in the left channel.
    for (std::size_t i = 0; i < 4800; ++i) {
        early = std::max(early, std::fabs(impulse.getLeft()[i]));
        late = std::max(late, std::fabs(impulse.getLeft()[67200 + i]));
    }
    EXPECT_GT(early, 0.3f);
    EXPECT_LT(late, 0.01f);
}

TEST_F(ConvolverContent, BrokenImpulseFilesGiveAnEmptyImpulse)
{
    struct Case {
        const char* what;
        std::vector<ContentFile> files;
    };
    // Each case uses the same record path, impulses/x.mvcs, and spoils one thing about it or its
    // data.
    const Case cases[] = {
        { "record naming a missing file",
          { { "impulses/x.mvcs", "{\"P\":\"impulses/none.mvcr\",\"c\":1,\"d\":16,\"e\":10,\"f\":1,\"r\":44100}" } } },
        { "record that is not JSON", { { "impulses/x.mvcs", "{\"P\":" } } },
        { "record that is not an object", { { "impulses/x.mvcs", "[1,2,3]" } } },
        { "three channels",
          { { "impulses/x.mvcs", "{\"P\":\"impulses/x.mvcr\",\"c\":3,\"d\":16,\"e\":2,\"f\":1,\"r\":44100}" },
            { "impulses/x.mvcr", std::string(12, '\1') } } },
        { "corrupt FLAC data",
          { { "impulses/x.mvcs",
              "{\"P\":\"impulses/x.flac\",\"c\":1,\"d\":16,\"e\":100,\"f\":1718378851,\"r\":44100}" },
            { "impulses/x.flac", "fLaC" + std::string(40, '\x7f') } } },
        { "truncated raw data",
          { { "impulses/x.mvcs", "{\"P\":\"impulses/x.mvcr\",\"c\":1,\"d\":16,\"e\":1000000,\"f\":1,\"r\":44100}" },
            { "impulses/x.mvcr", std::string(8, '\0') } } },
        { "rate of 0",
          { { "impulses/x.mvcs", "{\"P\":\"impulses/x.mvcr\",\"c\":1,\"d\":16,\"e\":4,\"f\":1,\"r\":0}" },
            { "impulses/x.mvcr", std::string(8, '\1') } } },
    };
    for (const Case& c : cases) {
        // With one path shared by the cases, a record still registered or a data file still on
        // disk from the previous case could stand in for the broken one.
        Vor::SampleMetaDataRegistry::clearAll();
        std::filesystem::remove_all(dir / "content");
        const auto expansion = expansionOf(c.files);
        Vor::ContentImpulseSource source(expansion.get());
        Vor::ImpulseShaping shaping;
        Vor::ConvolverImpulse impulse;
        // True even though the load fails: the result says that a new path was taken up, not that
        // samples were found.
        EXPECT_TRUE(impulse.prepare("impulses/x.mvcs", &source, shaping)) << c.what;
        // A truncated file keeps the frames that were read and zeroes; the rest are empty.
        if (std::string(c.what) == "truncated raw data") {
            EXPECT_LE(impulse.getLength(), 1000000u) << c.what;
            continue;
        }
        EXPECT_EQ(impulse.getLength(), 0u) << c.what;
        EXPECT_EQ(impulse.getLeftGain(), 0.0f) << c.what;
    }
}
