// The skin store: reading a skin tree, merging, bitmap fix-up, value parsing,
// full-key lookups and the bitmap and font caches.

#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace Felu::Test {
namespace {

using namespace Vudarar;
using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Skin trees are written to disk and read back through GuiProperties, covering the merge, the
// parsers, the getters and the caches. The store reads its root at the first store() call after a
// rebuild, so property files and fonts written before that call are picked up, while later
// property files need an explicit mergeProperties. Images are looked up when asked for. Skin root,
// user-interface scale and lookup counter are static and shared by all stores, so tests set the
// first two before the calls that depend on them.
const auto acceptAll = [](const std::string&) { return true; };

// Copies the entries into an ordered map, so a whole store can be compared with a literal one.
std::map<std::string, std::string> merged(const GuiProperties& store)
{
    return { store.getProperties().begin(), store.getProperties().end() };
}

class SkinStore : public SkinFixture {
protected:
    // The font registry is shared by the process; a face left registered would upset a later test
    // that expects it to be absent.
    void TearDown() override
    {
        VSTGUI::FontRegistry::clear();
        SkinFixture::TearDown();
    }
};

TEST_F(SkinStore, ReadsTheRootColoursFontsAndEveryPropertyFileSorted)
{
    // Only the root's colour file feeds the colour table; the one in sub is neither used for
    // colours nor merged as properties. The extension must be lower-case, which leaves out
    // upper.PROPERTIES.
    root.write("colors.properties", "RED = #FF0000\n");
    root.write("sub/colors.properties", "BLUE = #0000FF\nsubColour = 1\n");
    root.write("x.properties", "shared = x\nxOnly = 1\n");
    root.write("sub/y.properties", "shared = y\nyOnly = 2\n");
    root.write("z.txt", "notMerged = 1\n");
    root.write("upper.PROPERTIES", "upperMerged = 1\n");

    // In path order sub/y.properties comes before x.properties, and the file merged later replaces
    // the value of "shared".
    EXPECT_EQ(merged(store()), (std::map<std::string, std::string> { { "shared", "x" }, { "xOnly", "1" }, { "yOnly", "2" } }));
    EXPECT_EQ(store().parseColor("red"), CColor(255, 0, 0, 255));
    EXPECT_EQ(store().parseColor("blue"), GuiProperties::defaultColor);
}

TEST_F(SkinStore, RegistersOnlyTheTtfFilesDirectlyInFonts)
{
    const auto font = dejaVuSansBytes();
    if (font.empty())
        GTEST_SKIP() << "DejaVu Sans not found";
    const std::string bytes(font.begin(), font.end());
    // Neither file may count: one lies a folder too deep, the other has an upper-case extension.
    root.write("fonts/deep/b.ttf", bytes);
    root.write("fonts/c.TTF", bytes);
    store();
    EXPECT_FALSE(VSTGUI::FontRegistry::isRegistered("DejaVu Sans"));

    // The new store reads the skin at the next store() call, so the font written in between is
    // still found.
    rebuildStore();
    root.write("fonts/a.ttf", bytes);
    store();
    EXPECT_TRUE(VSTGUI::FontRegistry::isRegistered("DejaVu Sans"));
}

TEST_F(SkinStore, AnEmptyRootGivesAnEmptyStoreAndEveryDefault)
{
    EXPECT_TRUE(store().getProperties().empty());
    EXPECT_FALSE(store().hasColorTable());
    EXPECT_EQ(store().getString("k"), "");
    EXPECT_FALSE(store().getBool("k"));
    EXPECT_EQ(store().getInt("k"), 0);
    EXPECT_EQ(store().getFloat("k"), 0.0f);
    EXPECT_EQ(store().getColor("k"), GuiProperties::defaultColor);
    EXPECT_EQ(store().getPoint("k"), GuiProperties::defaultPoint);
    EXPECT_EQ(store().getRect("k"), GuiProperties::defaultRect);
    EXPECT_EQ(store().getAlign("k"), VSTGUI::kLeftText);
    EXPECT_EQ(store().getBitmap("k"), nullptr);
    // The caller owns one reference to the returned font, even when it is the fallback.
    CFontDescEx* font = NamedObject<&CustomClassName>::getFontProperty("font");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getName(), "arial");
    EXPECT_EQ(font->getSize(), 12.0);
    font->forget();
}

TEST_F(SkinStore, WithoutASkinRootTheStoreIsEmpty)
{
    // Has to happen before the first store() call. The file exists on disk, but with no root set
    // it must not be found.
    GuiProperties::skinRoot.clear();
    root.write("x.properties", "k = v\n");
    EXPECT_TRUE(store().getProperties().empty());
}

TEST_F(SkinStore, AFolderLinkedToItselfIsMergedOnce)
{
    root.write("a.properties", "k = v\n");
    // The link leads back to the folder that holds it; following it without remembering visited
    // folders would descend through loop/loop without end.
    std::filesystem::create_directory_symlink(root.path(), root / "loop");
    store().mergeProperties(root.str(), false, acceptAll);
    EXPECT_EQ(merged(store()), (std::map<std::string, std::string> { { "k", "v" } }));
}

TEST_F(SkinStore, MergesOnlyStemsTheFilterAccepts)
{
    // A missing folder is simply ignored. This call also builds the store while the root is still
    // empty, so the files written next enter only through the explicit merges.
    store().mergeProperties((root / "none").string(), false, acceptAll);
    root.write("pc.properties", "pc = 1\n");
    root.write("mac.properties", "mac = 1\n");
    // The filter sees the file name without its extension.
    store().mergeProperties(root.str(), false, [](const std::string& stem) { return stem != "pc"; });
    EXPECT_EQ(merged(store()), (std::map<std::string, std::string> { { "mac", "1" } }));
    // A path may also name a single file. The empty filter accepts nothing, so this merge leaves
    // the store as it was.
    store().mergeProperties((root / "pc.properties").string(), false, {});
    EXPECT_EQ(store().getProperties().count("pc"), 0u);
    store().mergeProperties((root / "pc.properties").string(), false, acceptAll);
    EXPECT_EQ(store().getString("pc"), "1");
}

TEST_F(SkinStore, FixesBitmapValuesAgainstTheFileFolderAndScaleFolder)
{
    GuiProperties::setUiScale("x2/", 1.0f);
    root.write("sub/p.properties", "k = k.png\nupper = k.PNG\njpeg = k.jpg\n");
    struct Case {
        const char* what;
        std::string path;
        std::string scaleFolder;
        std::map<std::string, std::string> expected;
    };
    const std::string sub = root.str() + "/sub";
    // The scale folder goes between the file's folder and the image name: sub, then x2/, then
    // k.png. An absolute scale folder replaces the file's folder, and a doubled slash collapses.
    // Only values ending in lower-case .png are rewritten.
    const Case cases[] = {
        { "relative", sub + "/p.properties", "x2/", { { "k", sub + "/x2/k.png" }, { "upper", "k.PNG" }, { "jpeg", "k.jpg" } } },
        { "folder ending in a slash", sub + "//p.properties", "x2/", { { "k", sub + "/x2/k.png" }, { "upper", "k.PNG" }, { "jpeg", "k.jpg" } } },
        { "absolute with the scale folder", sub + "/p.properties", "/abs/x2/", { { "k", "/abs/x2/k.png" }, { "upper", "k.PNG" }, { "jpeg", "k.jpg" } } },
    };
    for (const auto& c : cases) {
        // The table reads the scale folder while it is being constructed, so the folder is set
        // first.
        GuiProperties::setUiScale(c.scaleFolder, 1.0f);
        GuiProperties::BitmapFixupProperties table(c.path);
        const std::map<std::string, std::string> fixed(table.getProperties().begin(), table.getProperties().end());
        EXPECT_EQ(fixed, c.expected) << c.what;
    }
    GuiProperties::setUiScale("x2/", 1.0f);
    // Passing true applies the same rewriting during a merge; with false, as in the other tests,
    // values are kept as written.
    store().mergeProperties(root.str(), true, acceptAll);
    EXPECT_EQ(store().getString("k"), sub + "/x2/k.png");
}

TEST_F(SkinStore, ParsesColours)
{
    // Names are looked up in upper case, so "red" finds RED, while the key written as "lower" can
    // never match. PLAIN is found, but its value lacks the leading # and gives the default.
    root.write("colors.properties", "RED = #FF0000\nlower = #00FF00\nPLAIN = 0000FF\n");
    // The digits are read as one hexadecimal number: #123 is 0x000123, so (0, 1, 35). Eight
    // characters add alpha as the last byte. Reading stops at the first non-hex character, so
    // #FF00zzzz is 0x0000FF00, blue 255 with alpha 0.
    const struct {
        const char* text;
        CColor expected;
    } cases[] = {
        { "#FF0000", { 255, 0, 0, 255 } }, { "#FF000080", { 255, 0, 0, 128 } }, { "#00FF0", { 0, 15, 240, 255 } },
        { "#123", { 0, 1, 35, 255 } },     { "#FF00zzzz", { 0, 0, 255, 0 } },   { "#x", GuiProperties::defaultColor },
        { "#", GuiProperties::defaultColor }, { "none", GuiProperties::transparentColor },
        { "NONE", GuiProperties::transparentColor }, { "red", { 255, 0, 0, 255 } }, { "Red", { 255, 0, 0, 255 } },
        { "lower", GuiProperties::defaultColor }, { "plain", GuiProperties::defaultColor },
        { "unknown", GuiProperties::defaultColor },
    };
    for (const auto& c : cases)
        EXPECT_EQ(store().parseColor(c.text), c.expected) << c.text;
}

TEST_F(SkinStore, ParsesNumbersBooleansAndAlignments)
{
    // Only the lower-case 0x prefix selects hexadecimal; "0X1F" is read as decimal and stops after
    // the 0.
    const struct {
        const char* text;
        int expected;
    } ints[] = { { "0x1F", 31 }, { "0X1F", 0 }, { "12px", 12 }, { " -7", -7 }, { "abc", 0 } };
    for (const auto& c : ints)
        EXPECT_EQ(GuiProperties::parseInt(c.text), c.expected) << c.text;

    const struct {
        const char* text;
        float expected;
    } floats[] = { { "1.5abc", 1.5f }, { "abc", 0.0f }, { "-2", -2.0f } };
    for (const auto& c : floats)
        EXPECT_EQ(GuiProperties::parseFloat(c.text), c.expected) << c.text;

    // Just the all-lower and all-upper spellings are recognised; other texts, "1" and the empty
    // one included, give the fallback.
    const struct {
        const char* text;
        bool fallback;
        bool expected;
    } bools[] = { { "true", false, true }, { "TRUE", false, true }, { "false", true, false }, { "FALSE", true, false },
                  { "True", false, false }, { "True", true, true }, { "1", false, false }, { "", true, true } };
    for (const auto& c : bools)
        EXPECT_EQ(GuiProperties::parseBool(c.text, c.fallback), c.expected) << c.text;

    // Matching is exact and case-sensitive, and anything unknown aligns left.
    const struct {
        const char* text;
        VSTGUI::CHoriTxtAlign expected;
    } aligns[] = { { "center", VSTGUI::kCenterText }, { "Center", VSTGUI::kLeftText }, { "right", VSTGUI::kRightText },
                   { "left", VSTGUI::kLeftText }, { "middle", VSTGUI::kLeftText } };
    for (const auto& c : aligns)
        EXPECT_EQ(GuiProperties::parseAlign(c.text), c.expected) << c.text;
}

TEST_F(SkinStore, ParsesPointsInFourFormsScalingTheFirstThree)
{
    // The square-bracket form keeps its numbers unscaled. Scaled values are not rounded: 101 * 1.5
    // stays 151.5. Spaces around the x, a capital X or a single number give (0, 0).
    const struct {
        const char* text;
        float scale;
        CPoint expected;
    } cases[] = {
        { "100x50", 2.0f, { 200, 100 } },  { "(100, 50)", 2.0f, { 200, 100 } }, { "(100,50)", 2.0f, { 200, 100 } },
        { "100*50", 2.0f, { 200, 100 } },  { "[100, 50]", 2.0f, { 100, 50 } },  { "100 x 50", 2.0f, { 0, 0 } },
        { "100X50", 2.0f, { 0, 0 } },      { "101x51", 1.5f, { 151.5, 76.5 } },  { "100", 2.0f, { 0, 0 } },
    };
    for (const auto& c : cases) {
        GuiProperties::setUiScale({}, c.scale);
        EXPECT_EQ(GuiProperties::parsePoint(c.text), c.expected) << c.text << " at " << c.scale;
    }
}

TEST_F(SkinStore, AppliesTheMissingAndEmptyRulesOfEachGetter)
{
    root.write("s.properties", "empty =\nint = 5\nbool = yes\nbitmap = NONE\npos.position = 10x20\nsize.size = 30x40\n");
    // An empty value counts as present for getString, but as missing for the number, colour, point
    // and bitmap getters below.
    EXPECT_EQ(store().getString("empty", "d"), "");
    EXPECT_EQ(store().getString("missing", "d"), "d");
    EXPECT_EQ(store().getInt("empty", 3), 3);
    EXPECT_EQ(store().getInt("int", 3), 5);
    // "yes" is no recognised boolean, so the fallback of true comes back.
    EXPECT_TRUE(store().getBool("bool", true));
    EXPECT_EQ(store().getColor("empty", VSTGUI::kBlueCColor), VSTGUI::kBlueCColor);
    EXPECT_EQ(store().getPoint("empty", CPoint(1, 2)), CPoint(1, 2));

    // Both temporaries live until the call returns; the length comes from a second image, which
    // relies on pngBytes giving the same bytes for the same arguments.
    auto* fallback = CBitmapEx::fromBytes(pngBytes(2, 2).data(), pngBytes(2, 2).size());
    ASSERT_NE(fallback, nullptr);
    // NONE asks for no bitmap and so overrides the fallback, while an empty value accepts it.
    EXPECT_EQ(store().getBitmap("bitmap", fallback), nullptr);
    EXPECT_EQ(store().getBitmap("empty", fallback), fallback);
    fallback->forget();

    // The fallback is 3 wide and 6 high. A skin position alone moves it to (10, 20, 13, 26); a
    // skin size alone keeps the corner and gives (1, 2, 1 + 30, 2 + 40).
    const CRect fallbackRect(1, 2, 4, 8);
    EXPECT_EQ(store().getRect("pos", fallbackRect), CRect(10, 20, 13, 26));
    EXPECT_EQ(store().getRect("size", fallbackRect), CRect(1, 2, 31, 42));
    EXPECT_EQ(store().getRect("missing", fallbackRect), fallbackRect);
}

TEST_F(SkinStore, ParsesFontTexts)
{
    // Scaled sizes are cut to whole numbers: 13 * 1.5 = 19.5 becomes 19. A text without a size
    // gets 12, unscaled. Styles add up as bits: bold 2 and italic 4 make 6, underline 8 and
    // strikeout 16 make 24. A leading hyphen stays in the face name, an empty part is skipped, and
    // of two sizes the last counts.
    const struct {
        const char* text;
        float scale;
        const char* face;
        double size;
        std::int32_t style;
    } cases[] = {
        { "arial-12", 1.5f, "arial", 18, 0 },        { "arial-13", 1.5f, "arial", 19, 0 },
        { "arial", 1.5f, "arial", 12, 0 },           { "arial-bold-italic-14", 2.0f, "arial", 28, 6 },
        { "arial--bold", 2.0f, "arial", 12, 2 },     { "DejaVu Sans-10", 1.0f, "DejaVu Sans", 10, 0 },
        { "-face-underline-strikeout", 1.0f, "-face", 12, 24 }, { "f-10-20", 1.0f, "f", 20, 0 },
    };
    for (const auto& c : cases) {
        // A fresh store per case keeps the font cache from handing out a font made at another
        // scale.
        rebuildStore();
        GuiProperties::setUiScale({}, c.scale);
        CFontDescEx* font = store().parseFont(c.text);
        ASSERT_NE(font, nullptr) << c.text;
        EXPECT_EQ(font->getName(), c.face) << c.text;
        EXPECT_EQ(font->getSize(), c.size) << c.text;
        EXPECT_EQ(font->getStyle(), c.style) << c.text;
        font->forget();
    }
}

TEST_F(SkinStore, AFaceWithALeadingAtDrawsWithoutItAndKeepsItsName)
{
    if (! juce::Font::findAllTypefaceNames().contains("DejaVu Sans Mono"))
        GTEST_SKIP() << "DejaVu Sans Mono not installed";
    CFontDescEx* font = store().parseFont("@DejaVu Sans Mono-12");
    EXPECT_EQ(font->getName(), "@DejaVu Sans Mono");
    // Reads the platform font through the base type, so the name without the @ must be used even
    // where the caller knows only CFontDesc. A plain CFontDesc does not drop the @.
    const VSTGUI::CFontDesc* asDrawn = font;
    EXPECT_EQ(asDrawn->getPlatformFont().getTypefaceName(), "DejaVu Sans Mono");
    EXPECT_NE(VSTGUI::CFontDesc("@DejaVu Sans Mono", 12).getPlatformFont().getTypefaceName(), "DejaVu Sans Mono");
    font->forget();
}

TEST_F(SkinStore, CachesBitmapsByTheLowerCasedValue)
{
    root.write("Knob.png", pngBytes(4, 3));
    root.write("s.properties", "knob = knob.PNG\nimage = IMG.png\n");
    CBitmapEx* knob = store().parseBitmap("Knob.png");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getWidth(), 4);
    // With the file gone, the bitmap can only come from the cache: the value "knob.PNG" and the
    // earlier "Knob.png" share one lower-cased key.
    std::filesystem::remove(root / "Knob.png");
    EXPECT_EQ(store().getBitmap("knob"), knob);

    // A failed load is not remembered, so the same name succeeds once the file exists.
    EXPECT_EQ(store().parseBitmap("late.png"), nullptr);
    root.write("late.png", pngBytes(2, 2));
    EXPECT_NE(store().parseBitmap("late.png"), nullptr);

    const std::string png = pngBytes(5, 5);
    // Puts the decoded image into the cache under the given name, where the property's "IMG.png"
    // finds it without a file on disk.
    CBitmapEx* image = store().getBitmapFromMemory("img.png", png.data(), png.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(store().getBitmap("image"), image);
    EXPECT_EQ(store().getBitmapFromMemory("none", png.data(), png.size()), nullptr);
}

TEST_F(SkinStore, ResolvesRelativeBitmapsAgainstRootAndScaleFolderAsWritten)
{
    GuiProperties::setUiScale("x2/", 1.0f);
    root.write("x2/sub/a.png", pngBytes(6, 6));
    // The scale folder is placed between root and value, giving x2/sub/a.png.
    EXPECT_NE(store().parseBitmap("sub/a.png"), nullptr);
    // The right-hand spelling exists on disk; the left one matches through the lower-cased cache
    // key filled by the line above, so the order of these checks matters.
    EXPECT_EQ(store().parseBitmap("sub/A.png"), store().parseBitmap("sub/a.png"));
    // An absolute path is used as it stands, with no scale folder added.
    EXPECT_NE(store().parseBitmap((root / "x2/sub/a.png").string()), nullptr);
}

TEST_F(SkinStore, RefusesPngsDeclaringOversizedSidesBeforeDecoding)
{
    // A PNG signature and an IHDR chunk declaring 20000 × 1 pixels, with no image data.
    std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\0\x01\x08\x06\0\0\0\0\0\0\0", 33);
    // Tested directly, because the two loads below would also give null for lack of image data.
    // The 33 bytes are an 8-byte signature and a chunk of 4 length, 4 type, 13 data and 4 checksum
    // bytes.
    EXPECT_FALSE(CBitmapEx::headerDeclaresAcceptedSize(header.data(), header.size()));
    root.write("huge.png", header);
    EXPECT_EQ(store().parseBitmap("huge.png"), nullptr);
    EXPECT_EQ(store().getBitmapFromMemory("huge", header.data(), header.size()), nullptr);
    const std::string fine = pngBytes(3, 3);
    EXPECT_TRUE(CBitmapEx::headerDeclaresAcceptedSize(fine.data(), fine.size()));
}

TEST_F(SkinStore, HandsOneFontReferencePerRequest)
{
    CFontDescEx* first = store().parseFont("arial-12");
    const auto count = first->getNbReference();
    CFontDescEx* second = store().parseFont("arial-12");
    // The same text returns the same object with one more reference, and each request must be
    // matched by a forget().
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->getNbReference(), count + 1);
    // The cache goes by the exact text, so a trailing space makes a separate font.
    CFontDescEx* other = store().parseFont("arial-12 ");
    EXPECT_NE(other, first);
    first->forget();
    second->forget();
    other->forget();
}

TEST_F(SkinStore, CountsEveryFullKeySearch)
{
    // The counter is never reset here, so only the difference is checked: one search for each
    // getter, even when the key is missing.
    const std::size_t before = GuiProperties::getLookupCount();
    store().getInt("a");
    store().getClassColor("C", "p");
    EXPECT_EQ(GuiProperties::getLookupCount(), before + 2);
}

} // namespace
} // namespace Felu::Test
