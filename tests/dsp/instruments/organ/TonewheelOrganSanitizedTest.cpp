/*
 * Checks how the organ accepts, plays and gives up wheel tables. Malformed tables must be refused
 * without disturbing the one in use, a fast table must survive a full bend, and a replaced table
 * must keep its reference until the cache's idle pass. Results are judged by the measured pitch,
 * the returned path and the reference count.
 */
#include "tests/dsp/instruments/organ/OrganRig.h"

#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(TonewheelOrganSanitized, TablesWithWaveformsOutsideTheirDataAreRefusedAndThePreviousOneStays)
{
    struct Case {
        const char* name;
        double rate;
        std::int64_t length;
        std::int64_t offset;
    };
    // Offsets and lengths count 16-bit values, hence the byte size halved.
    const std::int64_t values = static_cast<std::int64_t>(OrganWheelFile::bytes().size() / 2);
    // A -1 keeps the builder's own length or offset, so each case bends a single property.
    const Case cases[] = {
        {"length 0", 1.0, 0, -1},
        {"length not a multiple of 8", 1.0, 8 * 100 + 3, -1},
        {"offset past the data", 1.0, -1, values + 16},
        {"offset plus length past the data", 1.0, -1, values - 8},
        {"a rate the resampler cannot follow", 1000.0, -1, -1},
        {"a rate that is not a number", std::numeric_limits<double>::quiet_NaN(), -1, -1},
    };
    for (const Case& c : cases) {
        OrganPatch p;
        ASSERT_NE(p.organ, nullptr);
        ASSERT_TRUE(p.load("good.bin", OrganWheelFile::bytes()));
        p.driver->midi(0x90, 69, 100);
        p.driver->render(4096);
        EXPECT_TRUE(p.organ->hasTable());
        EXPECT_FALSE(p.load("bad.bin", OrganWheelFile::bytes(c.rate, c.length, c.offset))) << c.name;
        p.driver->render(8192);
        // The window starts at sample 4096, so it covers just what was rendered after the refused
        // load; key 69 must still sound at 440 Hz.
        EXPECT_NEAR(synthPitch(p.driver->out.left, 48000.0, 4096, 8192), 440.0, 9.0) << c.name;
        std::int64_t size = 0;
        EXPECT_EQ(std::string(static_cast<const char*>(p.organ->getData(TonewheelOrgan::kContentIndex, &size))),
                  p.pathOf("good.bin"))
            << c.name;
    }
    // Too short for its header.
    TonewheelOrgan::WheelTable table;
    const std::string shortBytes(40, '\0');
    EXPECT_FALSE(TonewheelOrgan::readWheelTable(shortBytes.data(), static_cast<std::uint32_t>(shortBytes.size()), table));
    EXPECT_FALSE(TonewheelOrgan::readWheelTable(nullptr, 4096, table));
}

TEST(TonewheelOrganSanitized, AFastTableWithAnUpBendFitsItsRing)
{
    // A 96 kHz table at 44.1 kHz with a full up-bend: more than two table samples per output frame.
    OrganPatch p(44100.0f, 512);
    ASSERT_NE(p.organ, nullptr);
    ASSERT_TRUE(p.load("fast.bin", OrganWheelFile::bytes(96000.0 / 44100.0)));
    p.set(2, 1.0f);
    p.driver->midi(0x90, 60, 100);
    p.driver->midi(0xE0, 0x7F, 0x7F);
    p.driver->render(512 * 40);
    EXPECT_NEAR(p.organ->getTableRate(), 96000.0f / 44100.0f, 1e-4f);
    // The bend's 14-bit maximum 16383 lies 8191 above the centre 8192, just short of two
    // semitones. So 261.6 Hz times 2.177 for the table rate times 1.122 for the bend gives about
    // 639 Hz.
    const double expected = (440.0 * std::exp2((60 - 69) / 12.0)) * 96000.0 / 44100.0 * std::exp2(2.0 * 8191.0 / 8192.0 / 12.0);
    EXPECT_NEAR(synthPitch(p.driver->out.left, 44100.0, 8192, 8192), expected, expected * 0.02);
    for (float s : p.driver->out.left)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(TonewheelOrganSanitized, AReplacedTableIsHandedToTheReleaseQueueOnceTheAudioThreadLetsGo)
{
    OrganPatch p;
    ASSERT_NE(p.organ, nullptr);
    ASSERT_TRUE(p.load("first.bin", OrganWheelFile::bytes()));
    content* cache = p.driver->patch.getContent();
    ASSERT_NE(cache, nullptr);
    // This reference belongs to the test and keeps the item alive, so its count can still be read
    // after the organ has dropped its own.
    Z5ContentItem* first = cache->load(p.pathOf("first.bin").c_str(), true, false);
    ASSERT_NE(first, nullptr);
    p.set(2, 1.0f);
    p.driver->midi(0x90, 69, 100);
    p.driver->render(2048);
    const std::int32_t inUse = first->refCount.load();
    // Replaced while it plays: nothing changes until the next block takes the new one.
    ASSERT_TRUE(p.load("second.bin", OrganWheelFile::bytes(0.5)));
    EXPECT_EQ(first->refCount.load(), inUse);
    // One block is enough for the audio thread to switch tables, but the old one is merely queued:
    // its count falls only in idle().
    p.driver->render(256);
    EXPECT_EQ(first->refCount.load(), inUse);
    cache->idle();
    EXPECT_EQ(first->refCount.load(), inUse - 1);
    // The new table is the one playing: half the rate, an octave down.
    p.driver->out.clear();
    p.driver->render(16384);
    EXPECT_NEAR(synthPitch(p.driver->out.left, 48000.0, 8192, 8192), 220.0, 5.0);
    // Gives back the reference taken by cache->load above.
    first->release();
}
