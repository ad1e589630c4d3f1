// Class-named skin lookups of "CustomClass", the variant getters of a named item,
// and the container property sets: generic ones of "CustomClass" and per-class
// panel sets in the set registry, with what the panel draws from them.

#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/panel/containers/CustomContainer.h"
#include "ui/panel/containers/NamedContainer.h"
#include "ui/skin/Named.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using Vudarar::CustomClassName;
using Vudarar::VARIANT_HOVER;
using Vudarar::VARIANT_NONE;
using Skin = Vudarar::NamedObject<&CustomClassName>;
using Generic = Vudarar::NamedContainer<&CustomClassName>;

namespace SkinSetsTestHelpers {
// The channels are red, green, blue and alpha, all opaque here. A six-digit skin colour is opaque
// as well, so "#00FF00" compares equal to kGreen.
const VSTGUI::CColor kRed { 255, 0, 0, 255 };
const VSTGUI::CColor kBlue { 0, 0, 255, 255 };
const VSTGUI::CColor kGreen { 0, 255, 0, 255 };
const VSTGUI::CColor kYellow { 255, 255, 0, 255 };
const VSTGUI::CColor kWhite { 255, 255, 255, 255 };
} // namespace SkinSetsTestHelpers

// Tests built on this fixture describe a skin as text, install it with useSkin() and only then
// read keys or create panels. It can be called again within one test, which the loops over cases
// depend on.
class ClassNamedLookup : public SkinFixture {
protected:
    void useSkin(const std::string& lines)
    {
        root.write("skin.properties", lines);
        // The file has to be written before the rebuild, which picks up the new text. Property
        // sets are also made afresh afterwards: later loops reuse one class name with a different
        // skin in each round and expect the new values.
        rebuildStore();
    }
};

TEST_F(ClassNamedLookup, FollowsTheTemplateOneStepAndReadsEachType)
{
    struct Case {
        const char* skin;
        int radius;
    };
    // The class's own key wins over the template (7 over 4), and the template wins over the
    // caller's default of 2. The lookup does not go on to the template of the template, so the 9
    // under Other is not found. With a blank template neither the bare "radius" nor ".radius" is
    // read.
    const Case cases[] = {
        { "CustomClass.template=Base\nBase.radius=4\n", 4 },
        { "CustomClass.template=Base\nBase.radius=4\nCustomClass.radius=7\n", 7 },
        { "CustomClass.template=Base\n", 2 },
        { "CustomClass.template=Base\nBase.template=Other\nOther.radius=9\n", 2 },
        { "CustomClass.template=\nradius=5\n.radius=6\n", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        useSkin(c.skin);
        EXPECT_EQ(Skin::getIntProperty("radius", 2), c.radius);
    }

    useSkin("CustomClass.size=100x40\nCustomClass.wide=wide\nCustomClass.hex=0x10\nCustomClass.ten=ten\n"
            "CustomClass.empty=\nCustomClass.color=#00FF00\nCustomClass.flag=true\nCustomClass.label=hello\n");
    EXPECT_EQ(Skin::getPointProperty("size"), VSTGUI::CPoint(100, 40));
    // A key that is there but holds no point gives 0,0.
    EXPECT_EQ(Skin::getPointProperty("wide"), VSTGUI::CPoint(0, 0));
    // Integers may be written in hexadecimal: 0x10 is 16. Text that is no number gives 0 in the
    // next line and not the default of 1, because the default stands for a missing key only.
    EXPECT_EQ(Skin::getIntProperty("hex", 1), 16);
    EXPECT_EQ(Skin::getIntProperty("ten", 1), 0);
    // For text a blank value counts as a value and hides the fallback. For a colour, in the next
    // line, the same blank value leads to the default.
    EXPECT_EQ(Skin::getStringProperty("empty", "fallback"), "");
    EXPECT_EQ(Skin::getColorProperty("empty", SkinSetsTestHelpers::kBlue), SkinSetsTestHelpers::kBlue);
    EXPECT_EQ(Skin::getColorProperty("color", SkinSetsTestHelpers::kBlue), SkinSetsTestHelpers::kGreen);
    EXPECT_TRUE(Skin::getBoolProperty("flag", false));
    EXPECT_EQ(Skin::getStringProperty("label"), "hello");
    EXPECT_EQ(Skin::getBitmapProperty("missing"), nullptr);
    EXPECT_EQ(Skin::getHoverColorProperty("color", SkinSetsTestHelpers::kRed), SkinSetsTestHelpers::kRed) << "a hover form does not fall back to the plain key";
}

TEST_F(ClassNamedLookup, VariantGettersOfAnItemFollowTheOneAndTwoStepRules)
{
    useSkin("Knob.color=#00FF00\nKnob.spot=3x4\nKnob.align=center\nKnob.align.hover=right\n"
            "Knob.text=plain\nKnob.text.hover=hovered\nKnob.position=1x2\nKnob.size=10x20\n");
    const Vudarar::Named knob("Knob");
    // There is no "color.hover" key, so the getter takes the second step to the plain "color". If
    // that is missing too, as in the next line, the shared default colour is the last resort.
    EXPECT_EQ(knob.getVariantColorPropertyWithFallback("color", VARIANT_HOVER), SkinSetsTestHelpers::kGreen);
    EXPECT_EQ(knob.getVariantColorPropertyWithFallback("missing", VARIANT_HOVER), Vudarar::GuiProperties::defaultColor);
    EXPECT_EQ(knob.getVariantPointPropertyWithFallback("spot", VARIANT_HOVER), VSTGUI::CPoint(3, 4));
    // This getter and those below take a default from the caller. The variant picks the key:
    // "align" gives center, "align.hover" gives right.
    EXPECT_EQ(knob.getVariantAlignProperty("align", VSTGUI::kLeftText, VARIANT_NONE), VSTGUI::kCenterText);
    EXPECT_EQ(knob.getVariantAlignProperty("align", VSTGUI::kLeftText, VARIANT_HOVER), VSTGUI::kRightText);
    EXPECT_EQ(knob.getVariantStringProperty("text", std::string("d"), VARIANT_HOVER), "hovered");
    EXPECT_EQ(knob.getVariantStringProperty("other", std::string("d"), VARIANT_HOVER), "d");
    const VSTGUI::CRect fallback(0, 0, 5, 5);
    EXPECT_EQ(knob.getVariantRectProperty("missing", fallback, VARIANT_HOVER), fallback);
}

// Adds nothing to ClassNamedLookup. It only gives the container tests a suite name of their own.
class ContainerSets : public ClassNamedLookup {};

TEST_F(ContainerSets, PanelSetsScaleTheBorderAndReadTheMask)
{
    struct Case {
        const char* skin;
        float scale;
        std::int32_t border;
        std::int32_t mask;
    };
    // The first row scales the border: 2 * 1.5 = 3. The other rows read the mask. "tb" gives 5 and
    // all four letters give 15, which leaves 10 for "l" and "r". A missing or blank mask means all
    // sides, while a mask made only of unknown letters means no side at all.
    const Case cases[] = {
        { "Panel.border=2\n", 1.5f, 3, 15 },
        { "Panel.border=2\nPanel.borderMask=tb\n", 1.0f, 2, 5 },
        { "Panel.border=2\nPanel.borderMask=\n", 1.0f, 2, 15 },
        { "Panel.border=2\nPanel.borderMask=lrtb\n", 1.0f, 2, 15 },
        { "Panel.border=2\nPanel.borderMask=xyz\n", 1.0f, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        // Each row sets its own scale before the skin is installed and the panel is made, so the
        // 1.5 of the first row does not carry over into the rows that expect an unscaled 2.
        Vudarar::GuiProperties::setUiScale({}, c.scale);
        useSkin(c.skin);
        auto* panel = new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 10, 10), "Panel");
        const auto* set = panel->getCustomProperties(VARIANT_NONE);
        EXPECT_EQ(set->borderWidth, c.border);
        EXPECT_EQ(set->borderMask, c.mask);
        // None of the skins names these three switches, so the values are the defaults: overlay
        // above the children, border below them, background bitmap stretched.
        EXPECT_EQ(set->overlayOverChilds, true);
        EXPECT_EQ(set->borderOverChilds, false);
        EXPECT_EQ(set->stretchBackgroundBitmap, true);
        // The panel was never added to a parent, so the test holds the only reference and has to
        // give it up itself.
        panel->forget();
    }
    Vudarar::GuiProperties::setUiScale({}, 1.5f);
    useSkin("CustomClass.border=2\n");
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma between the template arguments. At scale 1.5 a per-class panel set would hold 3
    // here.
    EXPECT_EQ((Vudarar::IBorderDrawer::BorderProperties<&CustomClassName, &VARIANT_NONE>::get()->borderWidth), 2)
        << "the generic border set is not scaled";
}

TEST_F(ContainerSets, GenericSetsReadThePolygonAndTheHoverKeysWithoutFallback)
{
    // Points are numbered from 1 in the skin and from 0 in the vector. npoints fixes the length,
    // so the missing point2 still takes its place at index 1, as 0,0.
    useSkin("CustomClass.backgroundColor=#FF0000\nCustomClass.solidColorPolygon.npoints=3\n"
            "CustomClass.solidColorPolygon.point1=1x2\nCustomClass.solidColorPolygon.point3=5x6\n"
            "CustomClass.overlayOverChilds=false\nCustomClass.borderColor=#0000FF\n");
    const auto* plain = Generic::Properties<&VARIANT_NONE>::get();
    ASSERT_EQ(plain->polygon.size(), 3u);
    EXPECT_EQ(plain->polygon[0], VSTGUI::CPoint(1, 2));
    EXPECT_EQ(plain->polygon[1], VSTGUI::CPoint(0, 0));
    EXPECT_EQ(plain->polygon[2], VSTGUI::CPoint(5, 6));
    EXPECT_EQ(plain->backgroundColor, SkinSetsTestHelpers::kRed);
    EXPECT_FALSE(plain->overlayOverChilds);
    // The hover set reads hover keys alone. The red background and the three points exist only
    // under plain keys, so this set has a transparent background and no polygon.
    const auto* hover = Generic::Properties<&VARIANT_HOVER>::get();
    EXPECT_EQ(hover->backgroundColor, Vudarar::GuiProperties::transparentColor);
    EXPECT_TRUE(hover->polygon.empty());
    // A second call must return the same object, since the container below is also compared with
    // these sets by address.
    EXPECT_EQ(Generic::Properties<&VARIANT_NONE>::get(), plain) << "built once";
    EXPECT_EQ((Vudarar::IBorderDrawer::BorderProperties<&CustomClassName, &VARIANT_NONE>::get()->borderColor), SkinSetsTestHelpers::kBlue);

    auto* container = new Generic(VSTGUI::CRect(0, 0, 10, 10));
    EXPECT_EQ(container->getProperties(VARIANT_HOVER), hover);
    EXPECT_EQ(container->getProperties(VARIANT_NONE), plain);
    container->applyProperties(nullptr);
    EXPECT_FALSE(container->getTransparency());
    // The background of the hover set is transparent, and applying the set passes that on to the
    // view's own transparency flag.
    container->applyProperties(hover);
    EXPECT_TRUE(container->getTransparency());
    container->forget();
}

TEST_F(ContainerSets, NegativeOrMissingPointCountsGiveNoPolygon)
{
    // The count comes from skin text and can be negative. Taken as an unsigned size, -2 would turn
    // into a huge number, so it has to count as no points.
    useSkin("CustomClass.solidColorPolygon.npoints=-2\n");
    EXPECT_TRUE(Generic::Properties<&VARIANT_NONE>::get()->polygon.empty());
}

// A set type of another widget under the same class name.
class TextBoxSet : public Vudarar::Named::NamedProperties {
public:
    // The parameters match the item and variant given to Registry::get. Neither is read, as the
    // test compares nothing but addresses.
    TextBoxSet(const Vudarar::Named&, const std::string&) {}
};

TEST_F(ContainerSets, SetsOfOneClassNameAndDifferentKindsLiveSideBySide)
{
    useSkin("Knob.border=1\n");
    auto* knob = new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 10, 10), "Knob");
    auto* knob2 = new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 10, 10), "Knob2");
    const Vudarar::Named item("Knob");
    auto* panelSet = knob->getCustomProperties(VARIANT_HOVER);
    auto* textSet = Vudarar::Named::Registry::get<TextBoxSet>(item, VARIANT_HOVER);
    // Going round twice alternates between the two set types, so a lookup of one type that
    // replaced the entry of the other would show up as a changed address.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(knob->getCustomProperties(VARIANT_HOVER), panelSet);
        EXPECT_EQ((Vudarar::Named::Registry::get<TextBoxSet>(item, VARIANT_HOVER)), textSet);
    }
    // The pointers have different class types, so their addresses are compared as void pointers.
    // Together with the two checks below this shows that set type, class name and variant each
    // lead to a separate set.
    EXPECT_NE(static_cast<void*>(panelSet), static_cast<void*>(textSet));
    EXPECT_NE(knob2->getCustomProperties(VARIANT_HOVER), panelSet);
    EXPECT_NE(knob->getCustomProperties(VARIANT_NONE), panelSet);
    knob->forget();
    knob2->forget();
}

TEST_F(ContainerSets, AHalfTransparentPanelShowsItsParentThrough)
{
    // The last two digits are alpha: 0x80 is 128 of 255. Red over opaque blue then gives about 128
    // red and 255 - 128 = 127 blue, and the tolerance of 2 in the pixel check allows for rounding.
    useSkin("Glass.backgroundColor=#FF000080\n");
    auto* parent = new VSTGUI::CViewContainer(VSTGUI::CRect(0, 0, 20, 20));
    parent->setBackgroundColor(SkinSetsTestHelpers::kBlue);
    auto* panel = new Vudarar::CustomContainer(VSTGUI::CRect(5, 5, 15, 15), "Glass");
    // The set does not reach the view until this call, which also marks the panel as transparent
    // because its background is not opaque. Without that the parent would not be seen through it.
    panel->updateProperties();
    EXPECT_TRUE(panel->getTransparency());
    parent->addView(panel);
    const juce::Image image = renderView(*parent);
    EXPECT_TRUE(pixelIs(image, 10, 10, VSTGUI::CColor(128, 0, 127, 255), 2));
    EXPECT_TRUE(pixelIs(image, 1, 1, SkinSetsTestHelpers::kBlue));
    // addView() handed the panel over to the parent, so only the parent is released here.
    parent->forget();
}

TEST_F(ContainerSets, TheMaskDecidesWhichBordersAreDrawn)
{
    struct Case {
        const char* mask;
        bool top;
        bool left;
    };
    // "tb" must draw the top but leave the left side alone, a blank mask draws both, and "xyz"
    // draws neither. The points 10,0 and 0,10 lie inside the border of 2 but away from the
    // corners, where two sides meet and could not be told apart. Where no border is drawn, the
    // blue background shows.
    for (const Case c : { Case { "tb", true, false }, Case { "", true, true }, Case { "xyz", false, false } }) {
        SCOPED_TRACE(c.mask);
        useSkin(std::string("Box.backgroundColor=#0000FF\nBox.border=2\nBox.borderColor=#00FF00\nBox.borderMask=")
                + c.mask + "\n");
        auto* panel = new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 20, 20), "Box");
        panel->updateProperties();
        const juce::Image image = renderView(*panel);
        EXPECT_TRUE(pixelIs(image, 10, 0, c.top ? SkinSetsTestHelpers::kGreen : SkinSetsTestHelpers::kBlue));
        EXPECT_TRUE(pixelIs(image, 0, 10, c.left ? SkinSetsTestHelpers::kGreen : SkinSetsTestHelpers::kBlue));
        EXPECT_TRUE(pixelIs(image, 10, 10, SkinSetsTestHelpers::kBlue));
        panel->forget();
    }
}

TEST_F(ContainerSets, DrawsColourBitmapOverlayChildrenAndBorderInOrder)
{
    struct Case {
        bool stretch;
        bool overlayOver;
    };
    // Two rounds are enough to see both switches on and off. The stretch switch must change no
    // pixel, so any difference between the rounds comes from the overlay switch.
    for (const Case c : { Case { false, true }, Case { true, false } }) {
        SCOPED_TRACE(std::string("stretch ") + (c.stretch ? "on" : "off") + ", overlay over " + (c.overlayOver ? "on" : "off"));
        // The pictures have distinct sizes so that each layer leaves part of the one below
        // visible: the background covers 10x10 and the overlay 4x4 from the top left corner of a
        // 40x40 panel.
        root.write("bg.png", pngBytes(10, 10, juce::Colours::red));
        root.write("ov.png", pngBytes(4, 4, juce::Colour(0xff00ff00)));
        useSkin(std::string("Order.backgroundColor=#0000FF\nOrder.backgroundBitmap=bg.png\nOrder.overlayBitmap=ov.png\n"
                            "Order.border=1\nOrder.borderColor=#FFFF00\nOrder.borderOverChilds=true\n")
                + "Order.stretchBackgroundBitmap=" + (c.stretch ? "true" : "false") + "\n"
                + "Order.overlayOverChilds=" + (c.overlayOver ? "true" : "false") + "\n");
        auto* panel = new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 40, 40), "Order");
        panel->updateProperties();
        // Without the background bitmap the pixel checks below would say nothing about the order,
        // so the test stops here if it is missing.
        ASSERT_NE(panel->getBackground(), nullptr);
        const auto fillWhite = [](VSTGUI::CDrawContext& context, const VSTGUI::CRect& size) {
            context.setFillColor(SkinSetsTestHelpers::kWhite);
            context.drawRect(size, VSTGUI::kDrawFilled);
        };
        // The child starts at x 0 so that it reaches under the left border, and at y 2 so that row
        // 1, just inside the border of 1, stays free of it. Colour, bitmap and overlay can
        // therefore be checked in row 1 without the child in the way.
        panel->addView(new LambdaView(VSTGUI::CRect(0, 2, 30, 30), fillWhite));
        const juce::Image image = renderView(*panel);
        EXPECT_TRUE(pixelIs(image, 5, 1, SkinSetsTestHelpers::kRed)) << "the bitmap over the colour";
        // The toolkit draws bitmaps unscaled: "stretched" gives the bitmap the whole view to draw
        // in, which a smaller bitmap does not fill.
        EXPECT_TRUE(pixelIs(image, 35, 1, SkinSetsTestHelpers::kBlue)) << "beyond the bitmap, stretched or not";
        // Point 2,3 is the one checked place where the overlay and the child overlap, so the
        // overlay switch decides its colour.
        EXPECT_TRUE(pixelIs(image, 2, 3, c.overlayOver ? SkinSetsTestHelpers::kGreen : SkinSetsTestHelpers::kWhite)) << "the overlay over or under the children";
        EXPECT_TRUE(pixelIs(image, 2, 1, SkinSetsTestHelpers::kGreen)) << "the overlay over the bitmap";
        EXPECT_TRUE(pixelIs(image, 15, 20, SkinSetsTestHelpers::kWhite)) << "the children over the bitmap";
        // The child covers this column as well, so yellow here means the border was drawn after
        // it.
        EXPECT_TRUE(pixelIs(image, 0, 20, SkinSetsTestHelpers::kYellow)) << "the border over the children";
        panel->forget();
    }
}

TEST_F(ContainerSets, AHoveredPanelTakesItsHoverSetWithoutFallingBackToThePlainKeys)
{
    useSkin("Hov.backgroundColor=#0000FF\nHov.border=3\n");
    auto* panel = new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 10, 10), "Hov");
    panel->updateProperties();
    EXPECT_FALSE(panel->getTransparency());
    VSTGUI::CPoint where(1, 1);
    // The handlers are called directly, without a frame around the panel. On entering, the hover
    // set applies, and as the skin has no hover keys the blue background and the border of 3 are
    // both gone. Leaving brings the plain set back.
    panel->onMouseEntered(where, 0);
    EXPECT_TRUE(panel->getTransparency());
    EXPECT_EQ(panel->getBorderProperties()->borderWidth, 0);
    panel->onMouseExited(where, 0);
    EXPECT_EQ(panel->getBorderProperties()->borderWidth, 3);
    panel->forget();
}

} // namespace
} // namespace Felu::Test
