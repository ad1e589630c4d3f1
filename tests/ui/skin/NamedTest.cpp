// Lookups by fixed class, by scripted item class and by variant, with the
// one-level template; the per-class set registry; the two instrument readers.

#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/skin/InstrumentSkinReaders.h"
#include "ui/skin/Named.h"
#include "ui/skin/NamedObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Felu::Test {
namespace {

using namespace Vudarar;
using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

using Custom = NamedObject<&CustomClassName>;

// Checks how a property lookup moves from a class to its template, from a variant to the plain
// form and then to a default. The tests write s.properties into the fixture's root first, then
// query it through Named objects or through Custom, which takes its class name from
// CustomClassName. The registry test goes on to cache property sets built from such lookups, and
// the last two tests pass a Named to the readers that turn keys into rectangles and flags. The
// choice of fallback depends on the kind of value and on the method called, so similar calls here
// have different expected results on purpose.
class SkinLookups : public SkinFixture {};

TEST_F(SkinLookups, FollowsTheTemplateOneLevelDeep)
{
    // Item and Base share the work: Item has the position and Base the size, and both define
    // width, label and own. Other.deep sits two levels from Item, out of reach. The key ".x" has
    // an empty class name, so Plain's empty template would find 9 there if it were followed as a
    // name.
    root.write("s.properties", "Item.template = Base\n"
                               "Base.template = Other\n"
                               "Base.colour = #00FF00\n"
                               "Other.deep = 5\n"
                               "Item.width =\n"
                               "Base.width = 7\n"
                               "Item.label =\n"
                               "Base.label = base\n"
                               "Base.own = 1\n"
                               "Item.own = 2\n"
                               "Plain.template =\n"
                               ".x = 9\n"
                               "Item.position = 3x4\n"
                               "Base.size = 10x20\n");
    const Named item("Item");
    const Named plain("Plain");
    EXPECT_EQ(item.getColorProperty("colour", VSTGUI::kBlueCColor), CColor(0, 255, 0, 255)) << "missing: template's";
    EXPECT_EQ(item.getIntProperty("deep", 1), 1) << "the template's template is not followed";
    EXPECT_EQ(plain.getIntProperty("x", 1), 1) << "an empty template is no template";
    // Numbers and strings part ways on an empty value: "Item.width =" holds no number, so Base's 7
    // is used, while "Item.label =" is a complete string and hides Base's "base".
    EXPECT_EQ(item.getIntProperty("width", 1), 7) << "an empty value takes the template's";
    EXPECT_EQ(item.getStringProperty("label", "d"), "") << "an empty string is a value";
    EXPECT_EQ(item.getIntProperty("own", 0), 2);
    // Position and size are resolved separately: 3x4 from Item and 10x20 from Base give right 3 +
    // 10 = 13 and bottom 4 + 20 = 24.
    EXPECT_EQ(item.getRectProperty(), CRect(3, 4, 13, 24));
    EXPECT_EQ(plain.getRectProperty(), GuiProperties::defaultRect);
}

TEST_F(SkinLookups, ResolvesTheTemplateValueEvenWhenTheClassHasItsOwn)
{
    // The two images differ in size so that the width tells which one came back: 2 for the
    // template's, 3 for the class's own.
    root.write("t.png", pngBytes(2, 2));
    root.write("i.png", pngBytes(3, 3));
    root.write("s.properties", "Item.template = Base\nBase.bitmap = t.png\nItem.bitmap = i.png\n");
    const Named item("Item");
    CBitmapEx* bitmap = item.getBitmapProperty("bitmap");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getWidth(), 3);
    // With t.png gone from disk, parseBitmap can answer only from what the store already holds. A
    // non-null result therefore proves that the lookup of Item's bitmap had loaded Base's as well.
    std::filesystem::remove(root / "t.png");
    EXPECT_NE(store().parseBitmap("t.png"), nullptr) << "the template's bitmap was loaded too";
}

TEST_F(SkinLookups, FixedClassFormsAndTheirHoverForms)
{
    // No key here has a hover form, so the hover calls below show what happens when one is
    // missing.
    root.write("s.properties", "CustomClass.template = Shared\n"
                               "Shared.colour = #FF0000\n"
                               "CustomClass.pos = 10x10\n"
                               "CustomClass.font = serif-20\n"
                               "CustomClass.align = right\n"
                               "CustomClass.size = 8x9\n");
    EXPECT_EQ(Custom::getColorProperty("colour"), CColor(255, 0, 0, 255));
    // Colours and points do not fall back from hover to plain: "colour" is red through the
    // template and "pos" is 10x10, yet the caller's defaults come back.
    EXPECT_EQ(Custom::getHoverColorProperty("colour", VSTGUI::kBlueCColor), VSTGUI::kBlueCColor);
    EXPECT_EQ(Custom::getHoverPointProperty("pos", CPoint(3, 3)), CPoint(3, 3));
    EXPECT_EQ(Custom::getAlignProperty("align"), VSTGUI::kRightText);
    // The rectangle ignores "pos"; without a "position" key it starts at the origin and takes its
    // extent from size 8x9.
    EXPECT_EQ(Custom::getRectProperty(), CRect(0, 0, 8, 9));

    // Fonts do fall back from hover to the plain key, and to arial 12 when that is missing too.
    // The result is non-null either way and carries a reference that the caller has to drop with
    // forget().
    CFontDescEx* hoverFont = Custom::getHoverFontProperty("font");
    EXPECT_EQ(hoverFont->getName(), "serif");
    EXPECT_EQ(hoverFont->getSize(), 20);
    hoverFont->forget();
    CFontDescEx* missing = Custom::getHoverFontProperty("other");
    EXPECT_EQ(missing->getName(), "arial");
    EXPECT_EQ(missing->getSize(), 12);
    missing->forget();
}

TEST_F(SkinLookups, VariantFormsWithAndWithoutFallback)
{
    root.write("a.png", pngBytes(2, 2));
    // Only colour has a variant key; text, bitmap and font exist in plain form alone, which
    // separates the methods that fall back from those that do not.
    root.write("s.properties", "V.colour = #FF0000\n"
                               "V.colour.selected.hover = #00FF00\n"
                               "V.text = plain\n"
                               "V.bitmap = a.png\n"
                               "V.font = serif-10\n");
    const Named item("V");
    CColor colour;
    item.getVariantColorProperty(colour, "colour", VSTGUI::kBlueCColor, VARIANT_HOVER);
    EXPECT_EQ(colour, VSTGUI::kBlueCColor) << "plain form: the caller's default";
    item.getVariantColorProperty(colour, "colour", VSTGUI::kBlueCColor, VARIANT_NONE);
    EXPECT_EQ(colour, CColor(255, 0, 0, 255));
    item.getVariantColorProperty(colour, "colour", VSTGUI::kBlueCColor, VARIANT_SELECTED_HOVER);
    EXPECT_EQ(colour, CColor(0, 255, 0, 255));
    // This string is a different object from the VARIANT_ constants, so it does not select the
    // plain form and the result is blue, not V.colour's red. Callers must pass the constants
    // themselves, not copies of their text.
    const std::string lookalike = "default";
    item.getVariantColorProperty(colour, "colour", VSTGUI::kBlueCColor, lookalike);
    EXPECT_EQ(colour, VSTGUI::kBlueCColor) << "variants are compared by identity";

    std::string text;
    item.getVariantStringProperty(text, "text", VARIANT_SELECTED);
    EXPECT_EQ(text, "plain");
    // The out parameter still holds "plain" from the call before, so the empty result shows that a
    // missing key overwrites it.
    item.getVariantStringProperty(text, "missing", VARIANT_SELECTED);
    EXPECT_EQ(text, "");
    CBitmapEx* bitmap = nullptr;
    item.getFallbackVariantBitmapProperty(bitmap, "bitmap", VARIANT_HOVER);
    EXPECT_NE(bitmap, nullptr);
    // Same key and variant as the call before, but this form skips the plain key and writes the
    // caller's default, here null, over the bitmap just found.
    item.getVariantBitmapProperty(bitmap, "bitmap", nullptr, VARIANT_HOVER);
    EXPECT_EQ(bitmap, nullptr);
    item.getFallbackVariantBitmapProperty(bitmap, "missing", VARIANT_HOVER);
    EXPECT_EQ(bitmap, nullptr);

    CFontDescEx* font = nullptr;
    item.getVariantFontProperty(font, "font", VARIANT_HOVER);
    EXPECT_EQ(font->getName(), "serif");
    font->forget();
    item.getVariantFontProperty(font, "missing", VARIANT_HOVER);
    EXPECT_EQ(font->getName(), "arial");
    EXPECT_EQ(font->getSize(), 12);
    font->forget();
}

// A set reads its values once, in the constructor that the registry calls with the class and
// variant. The counter lets the test tell a new set from a reused one.
struct FirstSet : Named::NamedProperties {
    FirstSet(const Named& item, const std::string& variant)
    {
        item.getVariantIntProperty(value, "value", 0, variant);
        ++built;
    }
    int value = 0;
    // Shared by all instances and kept for the whole process, so a test has to reset it before
    // counting.
    static inline int built = 0;
};

// Reads nothing; it exists to request a second type for the same class and variant as FirstSet.
struct SecondSet : Named::NamedProperties {
    SecondSet(const Named&, const std::string&) {}
};

TEST_F(SkinLookups, TheRegistryKeepsOneSetPerClassVariantAndType)
{
    root.write("s.properties", "X.value = 1\nX.value.selected.hover = 2\n");
    FirstSet::built = 0;
    // Objects a and b are separate but name the same class, so they must share sets. The name of c
    // is chosen for key building: "X" + "selected.hover" and "Xselected." + "hover" run together
    // to the same text, and the registry must still keep them apart.
    const Named a("X"), b("X"), c("Xselected.");
    FirstSet* plain = Named::Registry::get<FirstSet>(a, VARIANT_NONE);
    EXPECT_EQ(plain->value, 1);
    EXPECT_EQ(Named::Registry::get<FirstSet>(b, VARIANT_NONE), plain);
    FirstSet* selectedHover = Named::Registry::get<FirstSet>(a, VARIANT_SELECTED_HOVER);
    EXPECT_EQ(selectedHover->value, 2);
    EXPECT_NE(Named::Registry::get<FirstSet>(c, VARIANT_HOVER), selectedHover);
    EXPECT_NE(static_cast<void*>(Named::Registry::get<SecondSet>(a, VARIANT_NONE)), static_cast<void*>(plain));
    // Three builds: X plain, X selected hover and "Xselected." hover; the request through b reused
    // the first. SecondSet brings the registry to four, a count that holds only if the registry
    // was empty when the test began.
    EXPECT_EQ(FirstSet::built, 3);
    EXPECT_EQ(Named::Registry::instance()->size(), 4u);

    const std::size_t before = GuiProperties::getLookupCount();
    for (int i = 0; i < 100; ++i)
        Named::Registry::get<FirstSet>(b, VARIANT_NONE);
    EXPECT_EQ(GuiProperties::getLookupCount(), before) << "a built set reads no key";
}

TEST_F(SkinLookups, ReadsTheChannelLedRecord)
{
    root.write("s.properties", "Led.position = 5x7\nLed.numFrames = 3\n"
                               "Zero.position = 5x7\nZero.numFrames = 0\n"
                               "Set.hasHover = true\nSet.channel = 1\nSet.scaling = 0.5\n");
    VSTGUI::CBitmap* strip = makeSolidBitmap(20, 60, VSTGUI::kRedCColor);
    // The strip is 20 wide and 60 high, with frames stacked vertically. Led has 3 frames, so one
    // is 60 / 3 = 20 high and the bottom is 7 + 20 = 27. Zero frames means no division: the full
    // height gives 7 + 60 = 67. Without a bitmap the size is 1x1, and Unskinned uses the default 2
    // frames, 30 high, at the origin.
    const struct {
        const char* className;
        bool withBitmap;
        CRect expected;
    } cases[] = {
        { "Led", true, { 5, 7, 25, 27 } },
        { "Zero", true, { 5, 7, 25, 67 } },
        { "Led", false, { 5, 7, 6, 8 } },
        { "Unskinned", true, { 0, 0, 20, 30 } },
    };
    for (const auto& c : cases) {
        const ChannelLedSkin skin = readChannelLedSkin(Named(c.className), c.withBitmap ? strip : nullptr);
        EXPECT_EQ(skin.rect, c.expected) << c.className;
        // No case sets a separate mouse area, so it has to equal the rectangle.
        EXPECT_EQ(skin.mouseArea, c.expected) << c.className;
    }
    const ChannelLedSkin defaults = readChannelLedSkin(Named("Unskinned"), nullptr);
    EXPECT_EQ(defaults.numFrames, 2);
    EXPECT_FALSE(defaults.hasHover);
    EXPECT_EQ(defaults.channel, 0);
    EXPECT_EQ(defaults.scaling, 1.0f);
    const ChannelLedSkin set = readChannelLedSkin(Named("Set"), nullptr);
    EXPECT_TRUE(set.hasHover);
    EXPECT_EQ(set.channel, 1);
    // 0.5 has an exact float form, so plain equality is enough.
    EXPECT_EQ(set.scaling, 0.5f);
    strip->forget();
}

TEST_F(SkinLookups, ReadsTheWaveformCanvas)
{
    root.write("s.properties", "Wave.offset = 4x2\n"
                               "Sized.canvasSize.position = 10x10\nSized.canvasSize.size = 50x20\nSized.offset = 1x1\n");
    // The offset shrinks the canvas from both sides: 4x2 on 100x50 gives left 4, top 2, right 100
    // - 4 = 96 and bottom 50 - 2 = 48.
    EXPECT_EQ(readWaveformCanvas(Named("Wave"), 100, 50), CRect(4, 2, 96, 48));
    // A canvasSize replaces the passed 100x50 before the offset applies: 10, 10, 60, 30 shrunk by
    // 1 becomes 11, 11, 59, 29.
    EXPECT_EQ(readWaveformCanvas(Named("Sized"), 100, 50), CRect(11, 11, 59, 29));
    EXPECT_EQ(readWaveformCanvas(Named("Bare"), 100, 50), CRect(0, 0, 100, 50));
}

} // namespace
} // namespace Felu::Test
