// File-type records of the VST 2 interface are filled with cut, terminated text.

#include "framework/platform/Vst2Interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(VstFileType, LongTextsAreCutToTheirFieldsAndTerminated)
{
    VstFileType type;
    std::memset(&type, 'x', sizeof(type));
    const std::string name(200, 'n');
    const std::string extension(12, 'e');
    fillVstFileType(type, name, extension, extension, extension, name, name);
    EXPECT_EQ(std::strlen(type.name), 127u);
    EXPECT_EQ(std::strlen(type.macType), 7u);
    EXPECT_EQ(std::strlen(type.dosType), 7u);
    EXPECT_EQ(std::strlen(type.unixType), 7u);
    EXPECT_EQ(std::strlen(type.mimeType1), 127u);
    EXPECT_EQ(std::strlen(type.mimeType2), 127u);
    EXPECT_EQ(std::string(type.dosType), std::string(7, 'e'));
}

TEST(VstFileType, ACutNeverSplitsAUtf8Character)
{
    // 126 ASCII bytes, then "é" (two bytes): the 127-byte limit falls inside it.
    const std::string name = std::string(126, 'a') + "\xC3\xA9";
    // Six bytes, then "€" (three bytes) across the 7-byte limit.
    const std::string extension = std::string(6, 'w') + "\xE2\x82\xAC";
    VstFileType type;
    fillVstFileType(type, name, extension, "wav");
    EXPECT_EQ(std::string(type.name), std::string(126, 'a'));
    EXPECT_EQ(std::string(type.macType), std::string(6, 'w'));
    EXPECT_STREQ(type.dosType, "wav");
    EXPECT_STREQ(type.unixType, "");
}

} // namespace
