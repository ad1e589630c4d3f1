// The vendor exchange codes: each is its four characters, first in the highest
// byte, and the engine's own query and answer are the same values.

#include "engine/host/EngineVst.h"
#include "engine/host/VorVendorCodes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::int64_t packed(const char* text)
{
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(text[i]);
    return static_cast<std::int32_t>(code);
}

TEST(VorVendorCodes, EachCodeIsItsFourCharactersFirstInTheHighestByte)
{
    const struct {
        const char* text;
        std::int64_t code;
    } cases[] = {
        { "VOR?", VorVendorCodes::kQuery },           { "VOR!", VorVendorCodes::kServed },
        { "vor0", VorVendorCodes::kDataFolder },      { "vor1", VorVendorCodes::kMidiInputs },
        { "vor3", VorVendorCodes::kAudioDevices },    { "vor4", VorVendorCodes::kGetConfiguration },
        { "vor5", VorVendorCodes::kSetConfiguration },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, packed(c.text)) << c.text;
    EXPECT_EQ(VorVendorCodes::kQuery, 0x564F523F);
}

TEST(VorVendorCodes, TheEngineAnswersWithTheSameCodes)
{
    EXPECT_EQ(EngineVst::kVendorQuery, VorVendorCodes::kQuery);
    EXPECT_EQ(EngineVst::kVendorAnswer, VorVendorCodes::kServed);
    EXPECT_EQ(EngineVst::kVendorFolderValue, VorVendorCodes::kDataFolder);
}

} // namespace
