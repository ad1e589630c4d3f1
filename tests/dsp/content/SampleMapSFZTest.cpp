/*
 * Checks how SFZ text turns into sample zones, from opcode parsing to the order, lookup and
 * release of the zones. The fixture writes the text to a temporary folder and loads it through a
 * real content cache, so a sample path in the text resolves against WAV files beside the map. A
 * load gives null when the text yields no zone, and several tests rely on that result. The key and
 * number readers are also called directly on short strings, where the position they stop at
 * matters as much as the value.
 */
#include "dsp/content/SampleMapSFZ.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// A copy of the zone fields that the checks compare, with the sample reduced to its name.
struct ZoneView {
    std::string sample;
    int lowKey, highKey, lowVelocity, highVelocity, rootKey;
    float tune, gain;
};

std::vector<ZoneView> zonesOf(const SampleMapSFZ& map)
{
    std::vector<ZoneView> zones;
    // Zones are chained through their own next pointers, so the result has the map's sorted order,
    // which can differ from the order of regions in the text.
    for (SampleZone* zone = map.getZones().first(); zone != nullptr; zone = zone->next)
        zones.push_back({ zone->sample->name, zone->lowKey, zone->highKey, zone->lowVelocity, zone->highVelocity,
                          zone->rootKey, zone->tune, zone->gain });
    return zones;
}

// A cache over a temporary folder holding maps/a.wav, maps/b.wav, maps/a b.wav and maps/notes.txt.
class SampleMapSFZTest : public ::testing::Test {
protected:
    SampleMapSFZTest() : paths(folder.str())
    {
        std::filesystem::create_directories(folder / "maps");
        for (const char* name : { "maps/a.wav", "maps/b.wav", "maps/a b.wav" }) {
            auto sample = Felu::Test::makeZ5Sample(100, 1, 1000.0f, 16);
            // EXPECT is used because the ASSERT macros return from the function, which a
            // constructor does not allow.
            EXPECT_TRUE(writeSampleAsWav(sample.get(), (folder / name).string().c_str(), false, false));
        }
        folder.write("maps/notes.txt", "not audio");
    }

    // The map the cache makes of `text` saved as maps/map.sfz, or null.
    SampleMapSFZ* loadMap(const std::string& text)
    {
        folder.write("maps/map.sfz", text);
        Z5ContentItem* item = cache.load("maps/map.sfz", false, false);
        // The fixture keeps the reference that the load returned, so the caller only borrows the
        // pointer. It must not be used after the next loadMap() or map.reset().
        map.reset(item);
        return dynamic_cast<SampleMapSFZ*>(item);
    }

    // Gives back one reference instead of deleting, because an item is reference counted and may
    // have other holders.
    struct Release {
        void operator()(Z5ContentItem* item) const { item->release(); }
    };

    // The order of these members matters. The folder must exist before the path handler is built
    // from it, and the map, declared last, is destroyed first and so released while the cache is
    // still alive.
    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
    content cache;
    std::unique_ptr<Z5ContentItem, Release> map;
};

TEST_F(SampleMapSFZTest, OpcodesBecomeZones)
{
    struct Case {
        const char* what;
        const char* text;
        // A failed ASSERT inside a check leaves only that check, so the remaining cases still run.
        std::function<void(const std::vector<ZoneView>&)> check;
    };
    const Case cases[] = {
        { "a sample with a space and note-name keys", "<region> sample=a b.wav lokey=c4 hikey=c#4\n",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 1u);
              EXPECT_EQ(zones[0].sample, "maps/a b.wav");
              // Octave 4 starts at key 60, so c4 is 60 and c#4 is 61. The root is 60 although the
              // text gives no pitch_keycenter.
              EXPECT_EQ(zones[0].lowKey, 60);
              EXPECT_EQ(zones[0].highKey, 61);
              EXPECT_EQ(zones[0].lowVelocity, 0);
              EXPECT_EQ(zones[0].highVelocity, 127);
              EXPECT_EQ(zones[0].rootKey, 60);
              EXPECT_FLOAT_EQ(zones[0].gain, 1.0f);
              EXPECT_FLOAT_EQ(zones[0].tune, 0.0f);
          } },
        { "a group's values reach its regions", "<group> lovel=64\n<region> sample=a.wav\n<region> sample=b.wav\n",
          [](const std::vector<ZoneView>& zones) {
              // Both regions must get the value: the first region does not use up what its group
              // set.
              ASSERT_EQ(zones.size(), 2u);
              for (const auto& zone : zones) {
                  EXPECT_EQ(zone.lowVelocity, 64);
                  EXPECT_EQ(zone.highVelocity, 127);
              }
          } },
        { "volume in decibels", "<region> sample=a.wav volume=-6",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 1u);
              // Gain is 10^(dB / 20), so -6 dB gives 10^-0.3, about 0.501.
              EXPECT_NEAR(zones[0].gain, std::pow(10.0, -0.3), 1e-6);
              EXPECT_NEAR(zones[0].gain, 0.501, 1e-3);
          } },
        { "tune in cents plus transpose", "<region> sample=a.wav tune=-50 transpose=12",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 1u);
              // The zone's tune is in semitones: -50 cents is -0.5, and 12 - 0.5 = 11.5.
              EXPECT_FLOAT_EQ(zones[0].tune, 11.5f);
          } },
        { "no key tracking", "<region> sample=a.wav pitch_keytrack=0 pitch_keycenter=48",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 1u);
              // A root of 0 stands for no key tracking here, and it wins over the pitch_keycenter
              // of 48.
              EXPECT_EQ(zones[0].rootKey, 0);
          } },
        { "key sets both bounds and the root", "<region> sample=a.wav key=G3",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 1u);
              // G3 is (3 + 1) × 12 + 7 = 55.
              EXPECT_EQ(zones[0].lowKey, 55);
              EXPECT_EQ(zones[0].highKey, 55);
              EXPECT_EQ(zones[0].rootKey, 55);
          } },
        { "comments are skipped", "<region> // sample=b.wav lokey=1\nsample=a.wav\n",
          [](const std::vector<ZoneView>& zones) {
              // The comment hides both opcodes up to the line end, but the region stays open, so
              // the sample on the next line belongs to it.
              ASSERT_EQ(zones.size(), 1u);
              EXPECT_EQ(zones[0].sample, "maps/a.wav");
              EXPECT_EQ(zones[0].lowKey, 0);
          } },
        { "a header after a sample value on its line is part of the value",
          "<region> sample=a.wav <region> lokey=5", [](const std::vector<ZoneView>& zones) { EXPECT_TRUE(zones.empty()); } },
        { "unknown opcodes and headers are ignored", "<control> default_path=x <region> amp_veltrack=50 sample=a.wav",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 1u);
              EXPECT_EQ(zones[0].sample, "maps/a.wav");
          } },
        { "a group resets what the group before set", "<group> lovel=64 <region> sample=a.wav\n<group> <region> sample=b.wav",
          [](const std::vector<ZoneView>& zones) {
              ASSERT_EQ(zones.size(), 2u);
              // The second region sorts first, because both start at key 0 and its low velocity is
              // back at 0 while the other has 64.
              EXPECT_EQ(zones[0].lowVelocity, 0);
              EXPECT_EQ(zones[0].sample, "maps/b.wav");
              EXPECT_EQ(zones[1].lowVelocity, 64);
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleMapSFZ* loaded = loadMap(c.text); // null when no zone was made
        c.check(loaded != nullptr ? zonesOf(*loaded) : std::vector<ZoneView>());
    }
}

TEST_F(SampleMapSFZTest, KeyValuesReadNoteNames)
{
    struct Case {
        const char* text;
        int key;
    };
    // Flats lower the note, so cb4 is 60 - 1 = 59, and octave -1 starts at key 0, so a-1 is 9. In
    // a plain number a minus sign negates the whole value wherever it stands: 7-2 collects the
    // digits 72 and gives -72.
    const Case cases[] = { { "G3", 55 }, { "Bb2", 46 }, { "a-1", 9 }, { "c4", 60 }, { "C#4", 61 },
                           { "cb4", 59 }, { "72", 72 }, { "-3", -3 }, { "7-2", -72 } };
    for (const auto& c : cases) {
        const std::string text = c.text;
        const char* at = text.c_str();
        EXPECT_EQ(SampleMapSFZ::readKey(&at, text.c_str() + text.size()), c.key) << c.text;
        // The reader moves the caller's pointer past what it used, here the whole text.
        EXPECT_EQ(at, text.c_str() + text.size()) << c.text;
    }
    const std::string value = "-12.25x";
    const char* at = value.c_str();
    EXPECT_FLOAT_EQ(SampleMapSFZ::readFloat(&at, value.c_str() + value.size()), -12.25f);
    // Reading stops at the first character that cannot belong to the number and leaves it for the
    // caller.
    EXPECT_EQ(*at, 'x');
}

TEST_F(SampleMapSFZTest, EqualSortValuesKeepFileOrderAndTheFirstMatchPlays)
{
    SampleMapSFZ* loaded = loadMap("<region> sample=b.wav lokey=60 hikey=72\n"
                                   "<region> sample=a.wav lokey=60 hikey=64\n"
                                   "<region> sample=a b.wav lokey=10 hikey=20\n");
    ASSERT_NE(loaded, nullptr);
    const auto zones = zonesOf(*loaded);
    ASSERT_EQ(zones.size(), 3u);
    // The region with low key 10 moves to the front. The two at 60 tie, and their different high
    // keys do not affect the order.
    EXPECT_EQ(zones[0].sample, "maps/a b.wav");
    EXPECT_EQ(zones[1].sample, "maps/b.wav");
    EXPECT_EQ(zones[2].sample, "maps/a.wav");
    // Key 62 lies in both 60-72 and 60-64, so the earlier zone in the list decides.
    EXPECT_STREQ(loaded->getZone(62, 100)->sample->name, "maps/b.wav");
    EXPECT_EQ(loaded->getZone(90, 100), nullptr);
}

TEST_F(SampleMapSFZTest, ASampleThatIsNoAudioFileMakesNoZoneAndIsReleased)
{
    EXPECT_EQ(loadMap("<region> sample=notes.txt"), nullptr);
    Z5ContentItem* notes = cache.firstItem();
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->name, "maps/notes.txt");
    // The text file was loaded to find out what it is. It stays listed in the cache, but the
    // failed region must not keep a reference to it.
    EXPECT_EQ(notes->refCount.load(), 0);
    EXPECT_EQ(loadMap("<region> lokey=3"), nullptr) << "no sample, no zone";
    EXPECT_EQ(loadMap("<region> sample=missing.wav"), nullptr);
}

TEST_F(SampleMapSFZTest, SharedSamplesAreReleasedWithTheMap)
{
    SampleMapSFZ* loaded = loadMap("<region> sample=a.wav\n<region> sample=a.wav");
    ASSERT_NE(loaded, nullptr);
    Sample* sample = loaded->getZones().first()->sample;
    // One reference for each of the two zones that share the sample.
    EXPECT_EQ(sample->refCount.load(), 2);
    // The test's own reference raises the count to 3, so the sample can still be read after the
    // map has given back its two.
    sample->retain();
    map.reset();
    EXPECT_EQ(sample->refCount.load(), 1);
    sample->release();
}

TEST_F(SampleMapSFZTest, AMapNamingAMapGetsNoZoneFromIt)
{
    // This map would produce a zone on its own, so the null below comes from its being a map and
    // not from bad content.
    folder.write("maps/other.sfz", "<region> sample=a.wav");
    EXPECT_EQ(loadMap("<region> sample=map.sfz\n<region> sample=other.sfz"), nullptr);
}

} // namespace
