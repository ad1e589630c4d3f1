/*
 * Renders region descriptions through the cache and checks the samples, the WAV written to the
 * session folder, the cache's list and the listener's notices. The fixture generates source files
 * whose sample values reveal their frame number and level, so an expected value tells which file
 * and frame it came from. A test composes a text from these paths with the line and description
 * helpers and passes it to render, which keeps the latest item alive. Each further render drops
 * the item before it, so older pointers need their own reference.
 */
#include "dsp/content/ProToolsRegion.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::RecordingContentListener;
using Notice = RecordingContentListener::Notice;

namespace {

constexpr int kRate = 48000;
// One 16-bit step on the float scale, so a stored integer n is expected back as n * kStep.
constexpr float kStep = 1.0f / 32768.0f;

// Region files in regions/, a session folder session/, and a cache that renders into it.
class ProToolsRegionTest : public ::testing::Test {
protected:
    ProToolsRegionTest() : paths(folder.str())
    {
        std::filesystem::create_directories(folder / "regions");
        std::filesystem::create_directories(folder / "session");
        paths.setSessionFolder(session());
        cache.setListener(&listener);
    }

    std::string session() const { return folder.str() + "/session"; }

    // A mono 16-bit WAV whose frame f holds (f % 1000 + 1) × level steps; answers its path.
    std::string regionFile(const std::string& name, int frames, int level)
    {
        const std::string path = (folder / "regions" / name).string();
        // The values repeat after 1000 frames, which keeps them small: level 2 peaks at 2000, well
        // inside 16 bits.
        auto sample = Felu::Test::makeZ5Sample(frames, 1, static_cast<float>(kRate), 16,
                                               [level](int frame, int) { return (frame % 1000 + 1) * level; });
        // A fatal assertion cannot be used here, since it returns without a value and this
        // function answers a string.
        EXPECT_TRUE(writeSampleAsWav(sample.get(), path.c_str(), false, false));
        return path;
    }

    static std::string line(long destination, long start, long end, const std::string& path)
    {
        return std::to_string(destination) + " " + std::to_string(start) + " " + std::to_string(end) + "\t" + path + "\n";
    }
    static std::string description(const std::string& name, const std::vector<std::string>& lines, int rate = kRate)
    {
        std::string text = "\x01" + std::to_string(rate) + " " + name + "\n";
        for (const auto& l : lines)
            text += l;
        return text;
    }

    // Loads with the listing flag set, so the item joins the cache's list and the listener is
    // told. The fixture holds the returned reference and releases the previous item only after the
    // new load has finished; a null result drops the previous item too.
    Sample* render(const std::string& text)
    {
        Z5ContentItem* item = cache.load(text.c_str(), true, false);
        rendered.reset(item);
        return static_cast<Sample*>(item);
    }

    static float at(const Sample& sample, int frame, int channel)
    {
        // Samples are interleaved: in a stereo region, frame 10 of channel 1 is at index 10 * 2 +
        // 1 = 21.
        return sample.floatData()[frame * sample.numChannels + channel];
    }

    // Items are reference counted, so the pointer gives up its reference instead of deleting the
    // item.
    struct Release {
        void operator()(Z5ContentItem* item) const { item->release(); }
    };

    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
    RecordingContentListener listener;
    content cache;
    // Declared last so that it is destroyed first: the item is released while the cache that owns
    // it and the listener still exist.
    std::unique_ptr<Z5ContentItem, Release> rendered;
};

TEST_F(ProToolsRegionTest, MarkedLeftAndRightFilesMakeAStereoRegionWrittenToTheSession)
{
    const std::string left = regionFile("Take.L.wav", kRate, 1);
    const std::string right = regionFile("Take.R.wav", kRate, 2);
    Sample* region = render(description("Take", { line(0, 0, kRate, left), line(0, 0, kRate, right) }));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->numChannels, 2);
    EXPECT_EQ(region->numFrames, kRate);
    EXPECT_EQ(region->sampleRate, static_cast<float>(kRate));
    // The first frame, the top of the first value cycle and the very last frame; 999 and 47999
    // both hold 1000 times the level.
    for (const int frame : { 0, 999, 47999 }) {
        EXPECT_FLOAT_EQ(at(*region, frame, 0), static_cast<float>(frame % 1000 + 1) * kStep) << frame;
        EXPECT_FLOAT_EQ(at(*region, frame, 1), static_cast<float>(frame % 1000 + 1) * 2 * kStep) << frame;
    }
    const std::string written = session() + "/Take.wav";
    EXPECT_STREQ(region->name, written.c_str());
    EXPECT_EQ(region->owner, &cache);
    EXPECT_EQ(cache.firstItem(), region);
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 0, written } }));
    // Reads the file back from disk, so the written audio is checked apart from the samples in
    // memory.
    const Felu::Test::WavAudio audio = Felu::Test::readFloatWav(written);
    EXPECT_EQ(audio.info.channels, 2);
    ASSERT_EQ(audio.frames(), static_cast<std::size_t>(kRate));
    EXPECT_FLOAT_EQ(audio.channels[1][999], 1000 * 2 * kStep);
}

TEST_F(ProToolsRegionTest, UnmarkedLinesPairWhenTheirNumbersMatchAndMixOtherwise)
{
    const std::string a = regionFile("a.wav", 1000, 1);
    const std::string b = regionFile("b.wav", 1000, 2);
    // Identical destination, start and end make the two lines one stereo pair, with the first line
    // on the left.
    Sample* pair = render(description("Pair", { line(0, 0, 1000, a), line(0, 0, 1000, b) }));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->numChannels, 2);
    EXPECT_FLOAT_EQ(at(*pair, 10, 0), 11 * kStep);
    EXPECT_FLOAT_EQ(at(*pair, 10, 1), 22 * kStep);

    // An end of 999 instead of 1000 is enough to break the pair, so both files are summed into one
    // channel. Frame 10 becomes 11 + 22 = 33 steps, and frame 999, which only a.wav covers, stays
    // at 1000.
    Sample* mix = render(description("Mix", { line(0, 0, 1000, a), line(0, 0, 999, b) }));
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->numChannels, 1);
    EXPECT_EQ(mix->numFrames, 1000);
    EXPECT_FLOAT_EQ(at(*mix, 10, 0), 33 * kStep);
    EXPECT_FLOAT_EQ(at(*mix, 999, 0), 1000 * kStep);
}

TEST_F(ProToolsRegionTest, DestinationsAreRebasedToTheFirstFrame)
{
    const std::string a = regionFile("a.wav", 1000, 1);
    // The smallest destination, 96000, is subtracted from both lines, leaving 0 and 100. The
    // region is thus 200 frames long rather than 96200, and its frame 100 comes from file frame
    // 500, which holds 501.
    Sample* region = render(description("Late", { line(96000, 0, 100, a), line(96100, 500, 600, a) }));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->numChannels, 1);
    EXPECT_EQ(region->numFrames, 200);
    EXPECT_FLOAT_EQ(at(*region, 0, 0), 1 * kStep);
    EXPECT_FLOAT_EQ(at(*region, 100, 0), 501 * kStep);
}

TEST_F(ProToolsRegionTest, AShortFileWarnsAndRendersWhatItHolds)
{
    const std::string a = regionFile("a.wav", 100, 1);
    testing::internal::CaptureStderr();
    Sample* region = render(description("Short", { line(0, 0, 150, a) }));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(err, "The number of frames given to us by ProTools exceeds the length of the file\nReading as much as possible\n");
    // The region keeps the requested 150 frames; the 50 that the file cannot supply stay exactly
    // zero.
    EXPECT_EQ(region->numFrames, 150);
    EXPECT_FLOAT_EQ(at(*region, 99, 0), 100 * kStep);
    EXPECT_EQ(at(*region, 100, 0), 0.0f);
    EXPECT_EQ(at(*region, 149, 0), 0.0f);
}

TEST_F(ProToolsRegionTest, HeaderlessFilesAreBigEndianOfAWidthByTheirSize)
{
    // 100 frames: 200 bytes is below 3 × 100 (16-bit), 300 bytes is not (24-bit).
    std::string narrow;
    std::string wide;
    for (int frame = 0; frame < 100; ++frame) {
        // Big-endian order puts the low byte last. Frame 41 holds 42, stored as 00 2A in the
        // narrow file and 00 00 2A in the wide one.
        const int value = frame + 1;
        narrow += std::string { static_cast<char>(value >> 8), static_cast<char>(value & 0xFF) };
        wide += std::string { static_cast<char>(value >> 16), static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF) };
    }
    const std::string narrowPath = folder.write("regions/narrow.raw", narrow).string();
    const std::string widePath = folder.write("regions/wide.raw", wide).string();
    Sample* region16 = render(description("Raw16", { line(0, 0, 100, narrowPath) }));
    ASSERT_NE(region16, nullptr);
    EXPECT_FLOAT_EQ(at(*region16, 41, 0), 42 * kStep);
    Sample* region24 = render(description("Raw24", { line(0, 0, 100, widePath) }));
    ASSERT_NE(region24, nullptr);
    // 24-bit samples are scaled by 2^23 = 8388608, so the same integer is 256 times quieter than
    // in 16 bits.
    EXPECT_FLOAT_EQ(at(*region24, 41, 0), 42.0f / 8388608.0f);
}

TEST_F(ProToolsRegionTest, ImplausibleRatesAndLengthsGiveNothing)
{
    const std::string a = regionFile("a.wav", 100, 1);
    EXPECT_EQ(render(description("Slow", { line(0, 0, 100, a) }, 39999)), nullptr);
    // One frame more than 1000 seconds at this rate: 48,000,001 frames.
    EXPECT_EQ(render(description("Long", { line(0, 0, 1000L * kRate + 1, a) })), nullptr);
    EXPECT_EQ(render(description("Empty", {})), nullptr);
    EXPECT_TRUE(listener.notices.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "session/Slow.wav"));
}

TEST_F(ProToolsRegionTest, RenderingOneNameTwiceWritesANewFile)
{
    const std::string a = regionFile("a.wav", 100, 1);
    const std::string text = description("Name", { line(0, 0, 100, a) });
    Sample* first = render(text);
    ASSERT_NE(first, nullptr);
    // The second render makes the fixture release this item, so an extra reference is needed to
    // read its name afterwards. The release at the end balances it.
    first->retain();
    Sample* second = render(text);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->name, (session() + "/Name.wav").c_str());
    EXPECT_STREQ(second->name, (session() + "/Name.1.wav").c_str());
    first->release();
}

TEST_F(ProToolsRegionTest, TheFileIsFloatWhenTheCacheAllowsItElse24Bit)
{
    const std::string a = regionFile("a.wav", 100, 1);
    ASSERT_NE(render(description("Float", { line(0, 0, 100, a) })), nullptr);
    const auto floatInfo = Felu::Test::readWavInfo(folder / "session/Float.wav");
    // WAV format tag 3 is IEEE float and tag 1, expected below, is integer PCM.
    EXPECT_EQ(floatInfo.format, 3);
    EXPECT_EQ(floatInfo.bits, 32);
    cache.setAllowFloatSamples(false);
    ASSERT_NE(render(description("Fixed", { line(0, 0, 100, a) })), nullptr);
    const auto fixedInfo = Felu::Test::readWavInfo(folder / "session/Fixed.wav");
    EXPECT_EQ(fixedInfo.format, 1);
    EXPECT_EQ(fixedInfo.bits, 24);
    EXPECT_EQ(fixedInfo.frames, 100);
}

TEST_F(ProToolsRegionTest, WithoutASessionFolderNothingIsWritten)
{
    const std::string a = regionFile("a.wav", 100, 1);
    // Undoes the fixture's setting, so the load has nowhere to write and gives null instead of an
    // item that exists only in memory.
    paths.setSessionFolder(std::nullopt);
    Felu::Test::ScopedZ5LogCapture log(0);
    EXPECT_EQ(render(description("Lost", { line(0, 0, 100, a) })), nullptr);
    EXPECT_TRUE(log.contains("Render PT regions: No session path"));
    EXPECT_TRUE(listener.notices.empty());
}

TEST_F(ProToolsRegionTest, UnlistedRegionsAreNotListed)
{
    const std::string a = regionFile("a.wav", 100, 1);
    // Calls load directly because render always asks for listing. With the flag off the item has
    // no owner, and this test must release its reference itself.
    Z5ContentItem* item = cache.load(description("Loose", { line(0, 0, 100, a) }).c_str(), false, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->owner, nullptr);
    EXPECT_EQ(cache.firstItem(), nullptr);
    EXPECT_TRUE(listener.notices.empty());
    item->release();
}

} // namespace
