/*
 * Writes small sampler programs to a temporary folder, loads them through the content cache and
 * checks the zones that come out: their fields by version, which ones are dropped, their order,
 * and how a stored path leads to a sample file. loadMap does the writing and loading and keeps the
 * resulting item alive until the next call. The rule that last found a sample is process-wide
 * state, so the fixture sets it before each test and restores it after.
 */
#include "dsp/content/SampleMapHalion.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5ProgramFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::ProgramZone;

namespace {

// A cache over a temporary folder with maps/samples/Piano/C4.wav and maps/D3.wav; the
// process-wide first path rule starts at 0 and is restored after.
class SampleMapHalionTest : public ::testing::Test {
protected:
    SampleMapHalionTest() : paths(folder.str()), savedRule(SampleMapHalion::getFirstPathRule())
    {
        // Without this the order of the path attempts would depend on which tests ran earlier in
        // the process.
        SampleMapHalion::setFirstPathRule(0);
        for (const char* name : { "maps/samples/Piano/C4.wav", "maps/D3.wav" }) {
            std::filesystem::create_directories((folder / name).parent_path());
            auto sample = Felu::Test::makeZ5Sample(100, 1, 1000.0f, 16);
            EXPECT_TRUE(writeSampleAsWav(sample.get(), (folder / name).string().c_str(), false, false));
        }
    }
    ~SampleMapHalionTest() override { SampleMapHalion::setFirstPathRule(savedRule); }

    // Returns null if the load fails or gives another type of item. The pointer is not owned by
    // the caller and is good until the next loadMap, which releases the item held in `map`.
    SampleMapHalion* loadMap(const std::string& bytes)
    {
        folder.write("maps/prog.fxp", bytes);
        Z5ContentItem* item = cache.load("maps/prog.fxp", false, false);
        map.reset(item);
        return dynamic_cast<SampleMapHalion*>(item);
    }

    // Cached items are reference-counted, so the pointer gives back its reference instead of
    // deleting the item. unique_ptr does not call this for null, which covers a failed load.
    struct Release {
        void operator()(Z5ContentItem* item) const { item->release(); }
    };

    // `map` is declared last and so destroyed first: its release happens while the cache, the path
    // handler and the folder still exist.
    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
    int savedRule;
    content cache;
    std::unique_ptr<Z5ContentItem, Release> map;
};

TEST_F(SampleMapHalionTest, ZoneFieldsAreReadByVersion)
{
    // The versions lie on both sides of the layout changes, so a field read at the offset of a
    // neighbouring version shows up as a wrong value.
    for (const std::uint32_t version : { 0x1000u, 0x100Fu, 0x1010u }) {
        for (const std::uint32_t switchWord : { 0u, 1u }) {
            SCOPED_TRACE(testing::Message() << "version " << std::hex << version << " switch " << switchWord);
            ProgramZone zone;
            zone.version = version;
            // An absolute path from another machine; only its last part matches a file in the
            // temporary folder.
            zone.path = "D:\\lib\\D3.wav";
            zone.switchWord = switchWord;
            SampleMapHalion* loaded = loadMap(Felu::Test::programFile({ Felu::Test::programZoneChunk(zone) }));
            ASSERT_NE(loaded, nullptr);
            const SampleZone* first = loaded->getZones().first();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->next, nullptr);
            EXPECT_STREQ(first->sample->name, "maps/D3.wav");
            // A nonzero switch word makes the zone ignore its stored root key and use 0.
            EXPECT_EQ(first->rootKey, switchWord == 0 ? zone.rootKey : 0);
            // 12 × (A − 5) + N + 2 × F − 1
            EXPECT_FLOAT_EQ(first->tune, 12.0f * (zone.octave - 5) + zone.note + 2.0f * zone.fine - 1.0f);
            EXPECT_FLOAT_EQ(first->gain, static_cast<float>(zone.gain));
            EXPECT_EQ(first->lowKey, zone.lowKey);
            EXPECT_EQ(first->highKey, zone.highKey);
            EXPECT_EQ(first->lowVelocity, zone.lowVelocity);
            EXPECT_EQ(first->highVelocity, zone.highVelocity);
        }
    }
}

TEST_F(SampleMapHalionTest, SilentOrUnplayableZonesAreDroppedAndTheirSamplesReleased)
{
    ProgramZone noVelocity;
    noVelocity.path = "D3.wav";
    noVelocity.highVelocity = 0;
    // Starts from the silent zone and restores the velocity range, so that the gain of 0 is the
    // only reason left to drop it.
    ProgramZone noGain = noVelocity;
    noGain.highVelocity = 127;
    noGain.gain = 0.0;
    for (const ProgramZone& zone : { noVelocity, noGain }) {
        // The dropped zone was the only one, and a map without zones does not load.
        EXPECT_EQ(loadMap(Felu::Test::programFile({ Felu::Test::programZoneChunk(zone) })), nullptr);
        Z5ContentItem* sample = cache.firstItem();
        ASSERT_NE(sample, nullptr);
        EXPECT_STREQ(sample->name, "maps/D3.wav");
        // The sample was loaded before the zone was rejected and is still in the cache; a count of
        // 0 shows that the zone gave back its reference.
        EXPECT_EQ(sample->refCount.load(), 0);
    }
    EXPECT_EQ(loadMap(std::string(2000, '\0')), nullptr) << "no program mark";
}

TEST_F(SampleMapHalionTest, TheRuleThatFoundASampleIsTriedFirstNextTime)
{
    ProgramZone zone;
    zone.path = "D:\\lib\\Piano\\C4.wav"; // found by "samples/" + the last two components
    // Rule 0 tries the last two components, Piano/C4.wav, directly under maps and misses. Rule 1
    // puts samples/ in front and finds the file, so 1 becomes the starting rule.
    ASSERT_NE(loadMap(Felu::Test::programFile({ Felu::Test::programZoneChunk(zone) })), nullptr);
    EXPECT_EQ(SampleMapHalion::getFirstPathRule(), 1);
    // The first entry is the program file itself and is skipped.
    const std::vector<std::string> firstTries(paths.opened.begin() + 1, paths.opened.end());
    EXPECT_EQ(firstTries, (std::vector<std::string> { "maps/Piano/C4.wav", "maps/samples/Piano/C4.wav" }));

    paths.opened.clear();
    ProgramZone other;
    other.path = "E:/Samples/D3.wav"; // "Samples/" is dropped from the last two: found by rule 0 or 2
    ASSERT_NE(loadMap(Felu::Test::programFile({ Felu::Test::programZoneChunk(other) })), nullptr);
    // The search now begins with rule 1, hence samples/D3.wav before D3.wav. Starting from rule 0
    // would have found maps/D3.wav at the first attempt.
    EXPECT_EQ(paths.opened, (std::vector<std::string> { "maps/prog.fxp", "maps/samples/D3.wav", "maps/D3.wav" }));
    EXPECT_EQ(SampleMapHalion::getFirstPathRule(), 2);
}

TEST_F(SampleMapHalionTest, ZonesAreKeptInKeyOrder)
{
    ProgramZone high;
    high.path = "D3.wav";
    high.lowKey = 40;
    ProgramZone low = high;
    low.lowKey = 20;
    // The zone with the higher key is written first, so file order alone would fail the check
    // below.
    SampleMapHalion* loaded = loadMap(Felu::Test::programFile(
        { Felu::Test::programZoneChunk(high), Felu::Test::programZoneChunk(low) }));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getZones().first()->lowKey, 20);
    // Key 40 reaches the low key of both zones, so the order of the list decides which one is
    // returned.
    const SampleZone* playing = loaded->getZone(high.lowKey, 64);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->lowKey, 20) << "the first match plays";
}

} // namespace
