/*
 * Reads damaged sampler programs with SampleMapHalion and counts the zones that survive. Each
 * image is built from chunks, then cut, given a false size or overwritten at random, and goes
 * through zonesRead, which places it in a heap block of exactly its size so that AddressSanitizer
 * can report a read past the end. The fixture supplies a real wave file for the zones to refer to
 * and puts the process-wide path rule back afterwards.
 */
#include "dsp/content/SampleMapHalion.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5ProgramFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace Ysk::Z5M;
using Felu::Test::ProgramZone;

namespace {

// The zone count of a map read from `bytes` in an exactly sized heap block.
int zonesRead(content& cache, const std::string& bytes)
{
    // An empty image still gets one byte, so the map receives a pointer to a real block together
    // with size 0. The block is handed to the map and not freed here.
    auto* data = new std::uint8_t[bytes.empty() ? 1 : bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    SampleMapHalion map("maps/prog.fxp", data, static_cast<std::int64_t>(bytes.size()), &cache);
    int count = 0;
    for (SampleZone* zone = map.getZones().first(); zone != nullptr; zone = zone->next)
        ++count;
    return count;
}

// The zones use the bare name x.wav, and the file is written to maps/, the folder of the name that
// zonesRead gives its map.
class SampleMapHalionSanitized : public ::testing::Test {
protected:
    SampleMapHalionSanitized() : paths(folder.str()), savedRule(SampleMapHalion::getFirstPathRule())
    {
        std::filesystem::create_directories(folder / "maps");
        auto sample = Felu::Test::makeZ5Sample(100, 1, 1000.0f, 16);
        EXPECT_TRUE(writeSampleAsWav(sample.get(), (folder / "maps/x.wav").string().c_str(), false, false));
        good.path = "x.wav";
    }
    ~SampleMapHalionSanitized() override { SampleMapHalion::setFirstPathRule(savedRule); }

    // The order matters: `paths` is built from `folder`, and destruction runs backwards, so the
    // cache goes while the path handler and the folder still exist.
    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
    int savedRule;
    content cache;
    ProgramZone good;
};

TEST_F(SampleMapHalionSanitized, ZonesShorterThanTheirFieldsOrWithoutAPathEndAreDropped)
{
    const std::string whole = Felu::Test::programZoneBody(good);
    // Shows that the uncut record gives a zone, so the zeros below come from the cutting.
    ASSERT_EQ(zonesRead(cache, Felu::Test::programFile({ Felu::Test::programChunk("HaSm", whole) })), 1);
    // Steps of 7 keep the number of loads down and still end inside fields of different alignment.
    // `keep` stays below the full size.
    for (std::size_t keep = 0; keep < whole.size(); keep += 7) {
        const std::string cut = Felu::Test::programChunk("HaSm", whole.substr(0, keep));
        EXPECT_EQ(zonesRead(cache, Felu::Test::programFile({ cut })), 0) << "record cut to " << keep;
    }
    ProgramZone newer = good;
    newer.version = 0x100F;
    const std::string newerBody = Felu::Test::programZoneBody(newer);
    EXPECT_EQ(zonesRead(cache, Felu::Test::programFile({ Felu::Test::programChunk("HaSm", newerBody) })), 1);
    EXPECT_EQ(zonesRead(cache, Felu::Test::programFile({ Felu::Test::programChunk("HaSm", newerBody.substr(0, 200)) })), 0);

    // The path has 900 characters and no terminating zero before the record ends.
    std::string noEnd = Felu::Test::programBe32(0x1000) + std::string(4, '\0') + std::string(900, 'p');
    EXPECT_EQ(zonesRead(cache, Felu::Test::programFile({ Felu::Test::programChunk("HaSm", noEnd) })), 0);
}

TEST_F(SampleMapHalionSanitized, TheWalkEndsAtAChunkThatRunsPastTheFile)
{
    const std::string zone = Felu::Test::programZoneChunk(good);
    std::string file = Felu::Test::programFile({ zone });
    // The filler chunk claims more than the file holds.
    std::string overlong = std::string(60, '\0') + "HaPa" + Felu::Test::programBe32(4) + std::string(4, '\0') + zone
        + Felu::Test::programChunk("HaSm", std::string(1000, '\0'), 0xFFFFFFF0ll);
    // The zone read before the overlong chunk is kept; only the walk stops.
    EXPECT_EQ(zonesRead(cache, overlong), 1);
    // Here the leading HaPa chunk itself claims nearly 4 GB, so the walk ends before reaching a
    // zone.
    std::string header = std::string(60, '\0') + "HaPa" + Felu::Test::programBe32(0xFFFFFF00u) + std::string(2000, '\0');
    EXPECT_EQ(zonesRead(cache, header), 0);
    EXPECT_EQ(zonesRead(cache, file.substr(0, 62)), 0);
}

TEST_F(SampleMapHalionSanitized, CorruptedProgramsReadWithinTheirBytes)
{
    const std::uint32_t seed = 3612;
    std::printf("SampleMapHalionSanitized seed %u\n", seed);
    std::mt19937 random(seed);
    ProgramZone newer = good;
    // A second version in the same file brings the fields of the newer layout under the mutation
    // too.
    newer.version = 0x1010;
    const std::string file = Felu::Test::programFile({ Felu::Test::programZoneChunk(good), Felu::Test::programZoneChunk(newer) });
    for (int round = 0; round < 300; ++round) {
        std::string bytes = file;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        // About half of the rounds are also cut short, possibly to nothing, which zonesRead allows
        // for.
        if (random() % 2 == 0)
            bytes.resize(random() % bytes.size());
        // The file has two zone chunks. Damage may drop either, so only the upper bound is
        // certain.
        EXPECT_LE(zonesRead(cache, bytes), 2) << "round " << round;
    }
}

} // namespace
