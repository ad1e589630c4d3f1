/*
 * Checks the sorted list that decides which zone a note plays. Zones are linked through their own
 * next pointers and placed in order on insertion, so a lookup can walk from the front and take the
 * first match. Insertion order therefore decides between overlapping zones that sort as equal. The
 * list also gives back the sample reference each zone holds.
 */
#include "dsp/content/SampleZoneList.h"

#include "dsp/content/Sample.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ysk::Z5M;

namespace {

SampleZone* makeZone(int lowKey, int highKey, int lowVelocity, int highVelocity, float tune = 0.0f)
{
    auto* zone = new SampleZone;
    // The bounds are stored as signed bytes, which is just enough for the top key and velocity of
    // 127.
    zone->lowKey = static_cast<std::int8_t>(lowKey);
    zone->highKey = static_cast<std::int8_t>(highKey);
    zone->lowVelocity = static_cast<std::int8_t>(lowVelocity);
    zone->highVelocity = static_cast<std::int8_t>(highVelocity);
    zone->tune = tune; // marks file order in the tests
    return zone;
}

std::vector<float> tunesInOrder(const SampleZoneList& list)
{
    std::vector<float> tunes;
    for (SampleZone* zone = list.first(); zone != nullptr; zone = zone->next)
        tunes.push_back(zone->tune);
    return tunes;
}

} // namespace

TEST(SampleZoneList, KeepsZonesSortedByLowKeyThenLowVelocityInFileOrderAmongEquals)
{
    SampleZoneList list;
    EXPECT_FALSE(list.hasZones());
    list.insert(makeZone(60, 72, 0, 127, 1));
    list.insert(makeZone(48, 59, 64, 127, 2));
    list.insert(makeZone(48, 59, 0, 63, 3));
    list.insert(makeZone(60, 72, 0, 127, 4)); // equal to the first: after it
    list.insert(makeZone(0, 127, 0, 127, 5));
    list.insert(makeZone(60, 60, 0, 127, 6)); // equal again: last of the three
    // High keys take no part in the sorting: the zone ending at 60 still comes after those ending
    // at 72.
    EXPECT_EQ(tunesInOrder(list), (std::vector<float> { 5, 3, 2, 1, 4, 6 }));
    EXPECT_TRUE(list.hasZones());
}

TEST(SampleZoneList, GetZoneReturnsTheFirstZoneCoveringKeyAndVelocity)
{
    SampleZoneList list;
    list.insert(makeZone(48, 59, 0, 63, 1));
    list.insert(makeZone(48, 59, 64, 127, 2));
    list.insert(makeZone(50, 52, 0, 127, 3));
    list.insert(makeZone(48, 59, 0, 63, 4)); // shadowed by the first

    struct Case { int key; int velocity; float tune; };
    // Both bounds are inclusive, as 59 and 63 show. Key 51 also lies in the 50-52 zone, but the
    // zones starting at 48 sort ahead of it and between them cover every velocity.
    const Case cases[] = {
        { 48, 0, 1 }, { 59, 63, 1 }, { 48, 64, 2 }, { 59, 127, 2 }, { 51, 100, 2 }, { 51, 10, 1 },
    };
    for (const auto& c : cases) {
        SampleZone* zone = list.getZone(c.key, c.velocity);
        ASSERT_NE(zone, nullptr) << c.key << "/" << c.velocity;
        EXPECT_EQ(zone->tune, c.tune) << c.key << "/" << c.velocity;
    }
    EXPECT_EQ(list.getZone(47, 64), nullptr);
    EXPECT_EQ(list.getZone(60, 64), nullptr);
    EXPECT_EQ(list.getZone(48, 128), nullptr);
    EXPECT_EQ(list.getZone(48, -1), nullptr);
}

TEST(SampleZoneList, ReleasesEachZoneSampleWhenDestroyed)
{
    auto sample = Felu::Test::makeZ5Sample(16, 1, 48000.0f, 32);
    {
        SampleZoneList list;
        for (int i = 0; i < 2; ++i) {
            SampleZone* zone = makeZone(60, 60, 0, 127);
            // Each zone needs a reference of its own, because the list releases one per zone.
            sample->retain();
            zone->sample = sample.get();
            list.insert(zone);
        }
        // One from the test and one from each of the two zones.
        EXPECT_EQ(sample->refCount.load(), 3);
    }
    EXPECT_EQ(sample->refCount.load(), 1);
}
