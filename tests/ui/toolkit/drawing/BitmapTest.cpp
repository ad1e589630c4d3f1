// Bitmaps from bytes, files and sizes, refused when unreadable or out of bounds,
// and pixel access that refuses positions outside the bitmap.

#include "tests/support/TempDir.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "ui/toolkit/drawing/CBitmap.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Checks which bytes, files and sizes give a loaded bitmap, and how pixel access behaves at the
// edges. pngOf encodes a solid image in memory, so the tests need no image files of their own and
// know the exact size to expect. The decoding test passes those bytes whole, cut in half and with
// length 0, and the file test writes them to a temporary folder. A refused bitmap is still a
// usable object that reports isLoaded() as false.
juce::MemoryBlock pngOf(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

TEST(ToolkitBitmap, DecodesPngBytesAndRefusesUnreadableOnes)
{
    const juce::MemoryBlock png = pngOf(7, 5, juce::Colours::red);
    CBitmap decoded(png.getData(), png.getSize());
    ASSERT_TRUE(decoded.isLoaded());
    EXPECT_EQ(decoded.getWidth(), 7);
    EXPECT_EQ(decoded.getHeight(), 5);

    // Starts with the first bytes of a PNG signature, so the data looks right for a moment and
    // then fails.
    const std::string garbage = "\x89PNG but then nothing sensible";
    const juce::MemoryBlock truncated(png.getData(), png.getSize() / 2);
    // The last two cases each spoil one half of the pair: a null pointer with a length of 10, and
    // valid data with a length of 0.
    const struct {
        const char* name;
        const void* bytes;
        std::size_t size;
    } bad[] = { { "garbage", garbage.data(), garbage.size() },
                { "truncated", truncated.getData(), truncated.getSize() },
                { "null", nullptr, 10 },
                { "empty", png.getData(), 0 } };
    for (const auto& c : bad) {
        CBitmap bitmap(c.bytes, c.size);
        EXPECT_FALSE(bitmap.isLoaded()) << c.name;
        EXPECT_EQ(bitmap.getWidth(), 0) << c.name;
    }
}

TEST(ToolkitBitmap, ReadsImageFilesAndRefusesMissingOnes)
{
    TempDir folder;
    const juce::MemoryBlock png = pngOf(3, 4, juce::Colours::green);
    const std::string path = folder.str() + "/tile.png";
    ASSERT_TRUE(juce::File(path).replaceWithData(png.getData(), png.getSize()));
    CBitmap fromFile(path);
    EXPECT_TRUE(fromFile.isLoaded());
    EXPECT_EQ(fromFile.getHeight(), 4);
    EXPECT_FALSE(CBitmap(folder.str() + "/missing.png").isLoaded());
    EXPECT_FALSE(CBitmap(std::string("relative.png")).isLoaded());
}

TEST(ToolkitBitmap, RefusesSizesOfZeroOrLessOrOverTheLimit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit is inclusive: kMaxSide loads and kMaxSide + 1 does not. NaN needs its own case
    // because it compares false with everything, so a test such as width <= 0 would not catch it.
    const struct {
        double width, height;
        bool accepted;
    } cases[] = { { 1, 1, true }, { CBitmap::kMaxSide, 1, true }, { 0, 5, false }, { 5, -2, false },
                  { CBitmap::kMaxSide + 1.0, 1, false }, { nan, 1, false } };
    for (const auto& c : cases)
        EXPECT_EQ(CBitmap(c.width, c.height).isLoaded(), c.accepted) << c.width << " x " << c.height;
}

TEST(ToolkitBitmap, PixelAccessOutsideTheBitmapIsRefusedAndReadsTransparent)
{
    CBitmap* bitmap = makeSolidBitmap(4, 3, kRedCColor);
    CBitmapPixelAccess* access = CBitmapPixelAccess::create(bitmap);
    ASSERT_NE(access, nullptr);
    const struct {
        int x, y;
        bool inside;
    } cases[] = { { 0, 0, true }, { 3, 2, true }, { -1, 0, false }, { 0, -1, false }, { 4, 0, false },
                  { 0, 3, false } };
    for (const auto& c : cases) {
        EXPECT_EQ(access->setPosition(c.x, c.y), c.inside) << c.x << "," << c.y;
        // Starts as a colour that is neither expected result, which shows that getColor writes
        // transparent after a refused position instead of leaving its argument alone.
        CColor color(1, 2, 3, 4);
        access->getColor(color);
        EXPECT_EQ(color, c.inside ? kRedCColor : kTransparentCColor) << c.x << "," << c.y;
    }
    access->forget();
    bitmap->forget();
    CBitmap empty;
    EXPECT_EQ(CBitmapPixelAccess::create(&empty), nullptr);
}

} // namespace
} // namespace Felu::Test
