/*
 * Gives the SFZ map reader input it must not act on: sample paths that point outside the map's
 * folder, and then random text. The first test records which paths are opened during a load and
 * expects the map itself and nothing else. The second parses 2000 short buffers and expects no
 * zone from them.
 */
#include "dsp/content/SampleMapSFZ.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

using namespace Ysk::Z5M;

namespace {

TEST(SampleMapSFZSanitized, SamplePathsNeverLeaveTheMapFolder)
{
    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths(folder.str() + "/root");
    std::filesystem::create_directories(folder / "root/maps/a");
    auto sample = Felu::Test::makeZ5Sample(100, 1, 1000.0f, 16);
    // Files the hostile paths would reach if they were followed.
    for (const char* name : { "x.wav", "root/x.wav", "root/maps/x.wav" })
        ASSERT_TRUE(writeSampleAsWav(sample.get(), (folder / name).string().c_str(), false, false));
    content cache;
    const char* values[] = { "/etc/x.wav", "C:\\x.wav", "c:/x.wav", "../x.wav", "a/../../x.wav", "..\\x.wav", "\\x.wav" };
    for (const char* value : values) {
        folder.write("root/maps/map.sfz", std::string("<region> sample=") + value + "\n");
        // Cleared for each value, so that the expected list of one path covers this round's load
        // alone.
        paths.opened.clear();
        EXPECT_EQ(cache.load("maps/map.sfz", false, false), nullptr) << value;
        EXPECT_EQ(paths.opened, (std::vector<std::string> { "maps/map.sfz" })) << value;
    }
}

TEST(SampleMapSFZSanitized, RandomTextReadsWithinItsBytes)
{
    const std::uint32_t seed = 20261217;
    std::printf("SampleMapSFZSanitized seed %u\n", seed);
    std::mt19937 random(seed);
    const std::string alphabet = "<>=/ \t\n\r-#.abcgkeyloinrsamp0123456789\0";
    for (int round = 0; round < 2000; ++round) {
        const std::size_t length = random() % 200;
        // The buffer has exactly the text's length and no terminator, so a read one byte too far
        // falls outside the block. A length of 0 still gets one byte.
        auto* text = new std::uint8_t[length == 0 ? 1 : length];
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
        SampleMapSFZ map("m.sfz", text, static_cast<std::int64_t>(length), nullptr);
        EXPECT_FALSE(map.hasZones());
    }
}

} // namespace
