/*
 * Feeds awkward region descriptions to the renderer and checks the result in memory, on disk and
 * in the log. The fixture writes one 100-frame mono WAV and an empty session folder, and each test
 * builds a text of a rate-and-name line followed by lines of destination, start, end and path.
 * Some tests go through the cache, which also writes a session file, while others construct the
 * region directly and read its samples. A line that contributes nothing shows up as a null item or
 * as silent frames.
 */
#include "dsp/content/ProToolsRegion.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "tests/support/AudioChunkImage.h"
#include "tests/support/SampleFileImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>

using namespace Ysk::Z5M;

namespace {

class ProToolsRegionSanitized : public ::testing::Test {
protected:
    ProToolsRegionSanitized() : paths(folder.str())
    {
        std::filesystem::create_directories(folder / "session");
        paths.setSessionFolder(folder.str() + "/session");
        regionPath = (folder / "region.wav").string();
        auto sample = Felu::Test::makeZ5Sample(100, 1, 48000.0f, 16, [](int frame, int) { return frame + 1; });
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(writeSampleAsWav(sample.get(), regionPath.c_str(), false, false));
    }

    std::string description(const std::string& name, const std::string& numbers) const
    {
        // The literal is split after \x01 because a hex escape takes in all hex digits that follow
        // it; joined, it would swallow the rate.
        return "\x01" "48000 " + name + "\n" + numbers + "\t" + regionPath + "\n";
    }

    // Every file below the test folder, relative.
    std::set<std::string> files() const
    {
        // The set is sorted, so comparisons do not depend on directory order. The walk starts one
        // level above session/, so a "../x" that escaped would appear as x.wav at the top.
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
            if (entry.is_regular_file())
                found.insert(std::filesystem::relative(entry.path(), folder.path()).string());
        return found;
    }

    // Construction follows this order and destruction reverses it: paths needs the folder's name,
    // and the cache goes before both.
    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
    std::string regionPath;
    content cache;
};

TEST_F(ProToolsRegionSanitized, RegionNamesWriteOnlyInsideTheSessionFolder)
{
    for (const char* name : { "../x", "a/b", "..\\y" }) {
        Z5ContentItem* item = cache.load(description(name, "0 0 100").c_str(), false, false);
        ASSERT_NE(item, nullptr) << name;
        item->release();
    }
    // Both kinds of slash become an underscore while the dots stay, so "../x" turns into the plain
    // file name ".._x.wav".
    EXPECT_EQ(files(), (std::set<std::string> { "region.wav", "session/.._x.wav", "session/a_b.wav", "session/.._y.wav" }));

    Felu::Test::ScopedZ5LogCapture log(0);
    for (const std::string& name : { std::string(".."), std::string("."), std::string(1100, 'n') })
        EXPECT_EQ(cache.load(description(name, "0 0 100").c_str(), false, false), nullptr) << name.size();
    // Still region.wav plus the three renders above, so the refused names left no file behind.
    EXPECT_EQ(files().size(), 4u);
}

TEST_F(ProToolsRegionSanitized, LinesWithoutFramesOrBytesAddNothing)
{
    // The length comes from the numbers, not from the file: "0 500 600" gives 600 - 500 = 100
    // frames even though none of them exists in the file.
    struct Case {
        const char* numbers;
        int frames; // 0: no region at all
    };
    const Case cases[] = {
        { "0 500 600", 100 }, // starts past the 100-frame file: silent
        { "0 100 150", 50 },  // starts at its end: silent
        { "0 60 40", 0 },     // ends before it starts
        { "0 40 40", 0 },     // no frames
        { "0 -5 40", 0 },     // starts before the file
        { "0 0 99999999999", 0 },
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        Z5ContentItem* item = cache.load(description("R", c.numbers).c_str(), false, false);
        testing::internal::GetCapturedStderr();
        if (c.frames == 0) {
            EXPECT_EQ(item, nullptr) << c.numbers;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.numbers;
        auto* sample = static_cast<Sample*>(item);
        EXPECT_EQ(sample->numFrames, c.frames) << c.numbers;
        for (int frame = 0; frame < sample->numFrames; ++frame)
            ASSERT_EQ(sample->floatData()[frame], 0.0f) << c.numbers << " frame " << frame;
        item->release();
    }
}

// With no left line beside it, the right-marked file has to fill channel 0 of a one-channel
// buffer; writing it as a second channel would run past the 100 floats.
TEST_F(ProToolsRegionSanitized, RightMarkedLinesAloneMakeAMonoRegionInsideItsBuffer)
{
    const std::string right = (folder / "Take.R.wav").string();
    std::filesystem::copy_file(regionPath, right);
    ProToolsRegion region(("\x01" "48000 R\n0 0 100\t" + right + "\n").c_str());
    ASSERT_EQ(region.numChannels, 1);
    ASSERT_EQ(region.numFrames, 100);
    EXPECT_FLOAT_EQ(region.floatData()[0], 1.0f / 32768.0f);
    EXPECT_FLOAT_EQ(region.floatData()[99], 100.0f / 32768.0f);
}

// A region file that is an audio file the region reader takes no raw data from (float samples)
// is decoded from its data chunk; its header never plays as sound.
TEST_F(ProToolsRegionSanitized, AFloatWavRegionFileIsReadFromItsDataChunk)
{
    const std::string floats = (folder / "float.wav").string();
    auto sample = Felu::Test::makeZ5Sample(100, 1, 48000.0f, 32, [](int frame, int) { return (frame + 1) / 128.0; });
    ASSERT_TRUE(writeSampleAsWav(sample.get(), floats.c_str(), false, false));
    ProToolsRegion region(("\x01" "48000 F\n0 10 60\t" + floats + "\n").c_str());
    ASSERT_EQ(region.numFrames, 50);
    // The range starts at file frame 10, which holds 11/128, hence frame + 11.
    for (int frame = 0; frame < region.numFrames; ++frame)
        ASSERT_FLOAT_EQ(region.floatData()[frame], static_cast<float>(frame + 11) / 128.0f) << frame;
}

// An audio file of a layout the reader does not take (8-bit data) adds nothing and says so.
TEST_F(ProToolsRegionSanitized, AnAudioFileOfAnotherLayoutAddsNothingAndIsLogged)
{
    Felu::Test::AudioChunkImage eight(Felu::Test::AudioChunkImage::Kind::Riff);
    // Unsigned 8-bit WAV data has its zero at 0x80, so 0x90 bytes would decode to non-zero
    // samples. The silence checked below therefore shows that none of them were used.
    eight.chunk("fmt ", Felu::Test::ChunkData::waveFormat(1, 1, 48000, 8)).chunk("data", std::string(100, '\x90'));
    const std::string bytes = folder.write("eight.wav", eight.bytes()).string();
    Felu::Test::ScopedZ5LogCapture log(LogLevel::kError);
    ProToolsRegion region(("\x01" "48000 E\n0 0 50\t" + bytes + "\n").c_str());
    ASSERT_EQ(region.numFrames, 50);
    for (int frame = 0; frame < region.numFrames; ++frame)
        ASSERT_EQ(region.floatData()[frame], 0.0f) << frame;
    bool named = false;
    for (const std::string& line : Felu::Test::ScopedZ5LogCapture::lines())
        named = named || line.find(bytes) != std::string::npos;
    EXPECT_TRUE(named) << "the file is named in the log";
}

TEST_F(ProToolsRegionSanitized, RandomDescriptionsStayInsideTheirBuffers)
{
    const std::uint32_t seed = 4144;
    std::printf("ProToolsRegionSanitized seed %u\n", seed);
    // The fixed seed gives the same 300 texts on each run, so a failing round can be repeated.
    std::mt19937 random(seed);
    const std::string alphabet = "0123456789 -\t\n\r.LRs";
    testing::internal::CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        std::string text = "\x01" "48000 R\n";
        const int lines = static_cast<int>(random() % 4);
        for (int l = 0; l < lines; ++l) {
            for (int i = 0, n = static_cast<int>(random() % 16); i < n; ++i)
                text += alphabet[random() % alphabet.size()];
            // The optional .L yields a path that does not exist, so missing files are mixed in
            // with readable ones.
            text += "\t" + regionPath + (random() % 2 ? ".L" : "") + "\n";
        }
        ProToolsRegion region(text.c_str());
        EXPECT_LE(region.numFrames, 48000 * 1000) << round;
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
