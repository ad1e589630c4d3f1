// The factory panel's skin: its images are what the generator makes, byte for byte,
// small and decodable, and its property file keeps the panel readable at scale 1
// (text sizes, knob size, text contrast) and in step with the images' colours.

#include "tests/support/SkinProperties.h"
#include "tests/support/TempDir.h"
#include "tools/SkinGenerator.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace Felu::Test {
namespace {

// Ends in a slash because the generator's paths are relative to this folder and are appended as
// they are.
const std::string kContent = std::string(FELU_FACTORY_CONTENT_DIR) + "/data.mvcz/";
// The limit itself is excluded: an image of 65535 bytes passes and one of 65536 fails.
constexpr std::size_t kMaxImageBytes = 64 * 1024;
// The WCAG minimum contrast for text of normal size, which suits the small sizes used here.
constexpr double kMinContrast = 4.5;
constexpr const char* kFace = "DejaVu Sans";

// The factory skin's properties.
std::map<std::string, std::string> readSkin()
{
    return parseSkinProperties(readFileBytes(kContent + "ui/main.properties"));
}

// Reads a colour written as # and six hex digits. "#3A4350" gives 0x3A4350; the shifts and the
// casts to one byte cut out 0x3A, 0x43 and 0x50, that is 58, 67 and 80. Text of another length,
// such as "#FFF", fails the test, which goes on with whatever was read, or black if nothing was.
FeluTools::Rgb parseColour(const std::string& text)
{
    unsigned int value = 0;
    EXPECT_EQ(text.size(), 7u) << text;
    EXPECT_EQ(std::sscanf(text.c_str(), "#%X", &value), 1) << text;
    return { static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value) };
}

// The WCAG relative luminance: each sRGB channel is made linear, then weighted by how bright it
// looks. The weights add up to 1, so white gives 1 and black 0.
double relativeLuminance(FeluTools::Rgb colour)
{
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

// The lighter colour goes on top, so the order of the arguments does not matter. White on black
// gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(FeluTools::Rgb a, FeluTools::Rgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool same(FeluTools::Rgb a, FeluTools::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(FactorySkin, TheImagesAreWhatTheGeneratorMakesSmallAndDecodable)
{
    const auto files = FeluTools::generateFactorySkin();
    ASSERT_FALSE(files.empty());
    for (const auto& [path, bytes] : files) {
        EXPECT_EQ(readFileBytes(kContent + path), bytes) << path << ": run felu-skin on content/data.mvcz";
        EXPECT_LT(bytes.size(), kMaxImageBytes) << path;
        const juce::Image image = juce::ImageFileFormat::loadFrom(bytes.data(), bytes.size());
        EXPECT_TRUE(image.isValid()) << path;
    }
    // A second run in the same process must give the same bytes. Otherwise the comparison with the
    // stored images could fail without any change to the skin.
    const auto again = FeluTools::generateFactorySkin();
    ASSERT_EQ(again.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(again[i].bytes, files[i].bytes) << files[i].path << ": the generator is deterministic";
    // A decoder reads back the generator's pixels.
    const auto button = FeluTools::FactorySkin::button();
    const std::string png = FeluTools::encodePng(button);
    const juce::Image decoded = juce::ImageFileFormat::loadFrom(png.data(), png.size());
    // The sizes must match before the pixel loops, which take their bounds from the generator's
    // image. Inside the loops an assertion stops at the first differing pixel instead of reporting
    // thousands.
    ASSERT_EQ(decoded.getWidth(), button.getWidth());
    ASSERT_EQ(decoded.getHeight(), button.getHeight());
    for (int y = 0; y < button.getHeight(); ++y)
        for (int x = 0; x < button.getWidth(); ++x) {
            const juce::Colour pixel = decoded.getPixelAt(x, y);
            const FeluTools::Rgb made = button.at(x, y);
            ASSERT_TRUE(pixel.getRed() == made.r && pixel.getGreen() == made.g && pixel.getBlue() == made.b)
                << x << "," << y;
        }
}

TEST(FactorySkin, TextIsReadableAtScaleOne)
{
    auto skin = readSkin();
    struct Case {
        const char* className;
        int minSize;
        int maxSize;
    };
    // A label is the smallest text: the longest parameter name ("Osc Transpose") fits its cell whole.
    const Case cases[] = { { "panelTitle", 11, 24 }, { "panelPresets", 11, 16 }, { "panelLabel", 9, 11 },
                           { "panelValue", 10, 10 } };
    for (const Case& c : cases) {
        const std::string name(c.className);
        const std::string font = skin[name + ".font"];
        // A search that may match at position 0 only, so this tests for the prefix. It must hold
        // before the size is read, because the offset below counts on the face name being there.
        ASSERT_EQ(font.rfind(std::string(kFace) + "-", 0), 0u) << name << ": " << font;
        // Skips the face name and the dash: in "DejaVu Sans-11" the name has 11 characters, so
        // reading starts at offset 12 and gives 11. Anything but a number there gives 0 and fails
        // the minimum.
        const int size = std::atoi(font.c_str() + std::string(kFace).size() + 1);
        EXPECT_GE(size, c.minSize) << name;
        EXPECT_LE(size, c.maxSize) << name;
        const FeluTools::Rgb ink = parseColour(skin[name + ".foregroundColor"]);
        const FeluTools::Rgb paper = parseColour(skin[name + ".backgroundColor"]);
        EXPECT_GE(contrast(ink, paper), kMinContrast) << name;
        // The text must also be readable on the bare panel colour, not just on the background its
        // own class names.
        EXPECT_GE(contrast(ink, FeluTools::FactorySkin::kBackground), kMinContrast) << name << " on the panel";
    }
}

TEST(FactorySkin, KnobsSweepIn200PixelsAndShareTheButtonFace)
{
    auto skin = readSkin();
    EXPECT_EQ(skin["panelKnob.size"], "40x40");
    // The drag test on the live panel counts on this value: it expects 40 px to move a knob by 40
    // / 200.
    EXPECT_EQ(skin["panelKnob.numSteps"], "200");
    EXPECT_EQ(skin["panelKnob.dragScale"], "1");
    EXPECT_EQ(skin["panelKnob.dragDirection"], "2");
    EXPECT_TRUE(same(parseColour(skin["panelKnob.discBackgroundColor"]), FeluTools::FactorySkin::kControlBody))
        << "one control colour at every control's centre";
    const auto button = FeluTools::FactorySkin::button();
    const int centreX = FeluTools::FactorySkin::kButtonWidth / 2;
    const int centreY = FeluTools::FactorySkin::kButtonHeight / 2;
    EXPECT_TRUE(same(button.at(centreX, centreY), FeluTools::FactorySkin::kControlBody)) << "off";
    // The button image holds two pictures, one above the other: off at the top and on one button
    // height lower. Both must show the control colour at their centre, so the panel's pixel test
    // holds in either state.
    EXPECT_TRUE(same(button.at(centreX, FeluTools::FactorySkin::kButtonHeight + centreY),
                     FeluTools::FactorySkin::kControlBody))
        << "on";
    // Labels sit on the panel's own colour.
    EXPECT_TRUE(same(parseColour(skin["panelLabel.backgroundColor"]), FeluTools::FactorySkin::kBackground));
    EXPECT_TRUE(same(parseColour(skin["panelTitle.backgroundColor"]), FeluTools::FactorySkin::kBackground));
    // The property file names its bitmaps relative to the ui folder. Each name must lead to a file
    // with content, so renaming an image without its property fails here.
    for (const char* key : { "panelBackground.backgroundBitmap", "panelButton.backgroundBitmap",
                             "panelMeter.backgroundBitmap", "panelKeyboard.whiteKey.backgroundBitmap",
                             "panelKeyboard.blackKey.backgroundBitmap" })
        EXPECT_FALSE(readFileBytes(kContent + "ui/" + skin[key]).empty()) << key;
}

} // namespace
} // namespace Felu::Test
