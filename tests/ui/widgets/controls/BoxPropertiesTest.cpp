// Box property sets of fixed skin classes: keys, defaults, the template, variant
// keys and their fallbacks, routing by variant, sets read once and kept.

#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/widgets/text/TextVectorBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// Each test writes a skin, then checks its keys from two ends: on the property set that get()
// returns for a class and variant, and on a box of that class, through its pixels, recorded calls
// or getters. The box templates take the address of a name string, and the text of that string is
// the prefix of the class's keys, so the strings need static storage. Sets are shared by all boxes
// of a class and keep what they first read, so a skin has to be in place before its sets are
// fetched.
const std::string PlainClass = "PlainBox";
const std::string TextClass = "LabelBox";

using BoxPropertiesDragBox = VectorBox<&DragBoxName>;
using DragTextBox = TextVectorBox<&DragBoxName>;
using PlainBox = VectorBox<&PlainClass>;
using LabelBox = TextVectorBox<&TextClass>;

namespace BoxPropertiesTestHelpers {
// The value of a colour key that neither the class nor its template sets: alpha 0 with white in
// the other channels.
const CColor kTransparent { 255, 255, 255, 0 };
} // namespace BoxPropertiesTestHelpers

class BoxProperties : public SkinFixture {
protected:
    // Replaces the whole file, so no key of an earlier skin survives. Writing alone would not be
    // enough: a set already filled keeps its values until the store is rebuilt. Fetch sets again
    // after each call.
    void skin(const std::string& text)
    {
        root.write("boxes.properties", text);
        rebuildStore();
    }
};

TEST_F(BoxProperties, TheTemplateGivesMissingKeysOneLevelDeep)
{
    // In the last case DragBox leads to Base, which has no borderColor of its own but names Other.
    // The lookup stops there, so Other's red is not found and the frame stays at the default.
    const struct {
        const char* name;
        const char* skin;
        CColor frame;
    } cases[] = {
        { "template only", "DragBox.template = Base\nBase.borderColor = #FF0000\n", CColor(255, 0, 0, 255) },
        { "own key wins", "DragBox.template = Base\nBase.borderColor = #FF0000\nDragBox.borderColor = #00FF00\n",
          CColor(0, 255, 0, 255) },
        { "template's template ignored", "DragBox.template = Base\nBase.template = Other\nOther.borderColor = #FF0000\n",
          BoxPropertiesTestHelpers::kTransparent },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        skin(c.skin);
        const auto* set = BoxPropertiesDragBox::Properties<&VARIANT_NONE>::get();
        EXPECT_EQ(set->borderColor, c.frame);
        EXPECT_EQ(set->borderWidth, 1.0);
        BoxPropertiesDragBox box(CRect(0, 0, 20, 10), nullptr, 0);
        const juce::Image image = renderView(box);
        ImageArtefact artefact(image, std::string("box-template-") + c.name);
        // Column 0 at half height lies on the left frame line and column 1 just inside it. No case
        // sets a background, so the inside stays unpainted, and so does the frame when its colour
        // is the transparent default.
        EXPECT_TRUE(pixelIs(image, 0, 5, c.frame == BoxPropertiesTestHelpers::kTransparent ? kTransparentCColor : c.frame));
        EXPECT_TRUE(pixelIs(image, 1, 5, kTransparentCColor)) << "a frame of width 1";
    }
}

TEST_F(BoxProperties, VariantKeysFallBackToPlainDefaultsExceptTheFont)
{
    // Background and font are set for the plain variant only, the frame colour for both. The hover
    // set therefore shows three rules at once: a default for the background, the plain variant's
    // font, and its own frame colour. No foregroundColor is given, so the text colour has to be
    // derived.
    skin("DragBox.backgroundColor = #102030\n"
         "DragBox.font = serif-20\n"
         "DragBox.borderColor = #00FF00\n"
         "DragBox.borderColor.hover = #0000FF\n");
    const auto* normal = BoxPropertiesDragBox::Properties<&VARIANT_NONE>::get();
    const auto* hover = BoxPropertiesDragBox::Properties<&VARIANT_HOVER>::get();
    EXPECT_EQ(normal->backgroundColor, CColor(0x10, 0x20, 0x30, 255));
    EXPECT_EQ(hover->backgroundColor, BoxPropertiesTestHelpers::kTransparent) << "no fallback to the default variant's value";
    ASSERT_NE(hover->font, nullptr);
    EXPECT_EQ(hover->font, normal->font) << "the font falls back to the default variant's";
    EXPECT_EQ(hover->font->getName(), "serif");
    EXPECT_EQ(normal->foregroundColor, CColor(0, 255, 0, 255)) << "text colour = this variant's frame colour";
    EXPECT_EQ(hover->foregroundColor, CColor(0, 0, 255, 255));

    DragTextBox box(CRect(0, 0, 60, 20), nullptr, 0);
    // Setting the flag directly picks the hover set for the draw without any mouse event.
    box.hovered = true;
    box.setText("x");
    RecordingDrawContext recorder(CRect(0, 0, 60, 20));
    box.draw(&recorder);
    // The context still holds the font and colour last set on it, so after the draw they tell what
    // the box chose: blue from the hover frame, and the font object shared with the plain set.
    EXPECT_EQ(recorder.getFontColor(), CColor(0, 0, 255, 255));
    EXPECT_EQ(recorder.getFont(), normal->font);
}

TEST_F(BoxProperties, TheBoxMaskIsAnIntegerKey)
{
    // Decimal and hexadecimal text give the same mask, while letters that are no number give 0,
    // which means no side at all.
    const struct {
        const char* value;
        std::int32_t mask;
    } cases[] = { { "5", 5 }, { "0x5", 5 }, { "tb", 0 } };
    for (const auto& c : cases) {
        skin(std::string("PlainBox.borderMask = ") + c.value +
             "\nPlainBox.backgroundColor = #000000\nPlainBox.borderColor = #FFFFFF\n");
        EXPECT_EQ(PlainBox::Properties<&VARIANT_NONE>::get()->borderMask, c.mask) << c.value;
        PlainBox box(CRect(0, 0, 20, 10), nullptr, 0);
        RecordingDrawContext recorder(CRect(0, 0, 20, 10));
        box.draw(&recorder);
        // Mask 5 is 4 + 1, two sides, so the fill and two strips make 3 calls. Mask 0 leaves the
        // fill alone, 1 call.
        EXPECT_EQ(recorder.calls.size(), c.mask == 5 ? 3u : 1u) << c.value << ": fill plus one strip per side";
    }
}

TEST_F(BoxProperties, AClassWithoutKeysHasTheDefaultsAndDrawsNothing)
{
    // The only key belongs to another class, so nothing here may reach PlainBox.
    skin("Unrelated.borderColor = #FF0000\n");
    for (const std::string* variant : { &VARIANT_NONE, &VARIANT_HOVER }) {
        PlainBox box(CRect(0, 0, 20, 10), nullptr, 0);
        // Variants are told apart by address, so the loop holds pointers to the variant strings
        // themselves and not copies.
        box.hovered = variant == &VARIANT_HOVER;
        const auto* set = box.getCurrentProperties();
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->backgroundBitmap, nullptr);
        EXPECT_EQ(set->borderColor, BoxPropertiesTestHelpers::kTransparent);
        EXPECT_EQ(set->backgroundColor, BoxPropertiesTestHelpers::kTransparent);
        EXPECT_EQ(set->foregroundColor, BoxPropertiesTestHelpers::kTransparent);
        EXPECT_EQ(set->borderWidth, 1.0);
        // 15 is 8 + 4 + 2 + 1, all four sides.
        EXPECT_EQ(set->borderMask, 15);
        EXPECT_EQ(set->radius, 0);
        ASSERT_NE(set->font, nullptr);
        EXPECT_EQ(set->font->getName(), "arial");
        EXPECT_EQ(set->font->getSize(), 12.0);
        RecordingDrawContext recorder(CRect(0, 0, 20, 10));
        // Marked dirty first, so that a clean view afterwards proves the draw cleared the flag
        // even though it painted nothing.
        box.setDirty(true);
        box.draw(&recorder);
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_FALSE(box.isDirty());
    }
}

TEST_F(BoxProperties, ASetKeepsItsValuesUntilTheSingletonsGo)
{
    skin("PlainBox.backgroundColor = #FF0000\n");
    const auto* before = PlainBox::Properties<&VARIANT_NONE>::get();
    EXPECT_EQ(before->backgroundColor, CColor(255, 0, 0, 255));
    // The store receives green under the same key after the set was filled with red. The set must
    // stay the same object with the same value, because boxes look at it on every draw and do not
    // go back to the store.
    PropertiesLoader later;
    later.loadText("PlainBox.backgroundColor = #00FF00\n");
    store().merge(later);
    EXPECT_EQ(PlainBox::Properties<&VARIANT_NONE>::get(), before);
    EXPECT_EQ(before->backgroundColor, CColor(255, 0, 0, 255));

    root.write("boxes.properties", "PlainBox.backgroundColor = #0000FF\n");
    rebuildStore();
    // The set is fetched anew after the rebuild; the pointer in before is not read past that
    // point.
    EXPECT_EQ(PlainBox::Properties<&VARIANT_NONE>::get()->backgroundColor, CColor(0, 0, 255, 255));
}

TEST_F(BoxProperties, VariantsRouteToTheirOwnSets)
{
    skin("LabelBox.align = right\nLabelBox.align.hover = left\n");
    LabelBox box(CRect(0, 0, 20, 10), nullptr, 0);
    // A string of its own, so its address matches none of the variants. The box lookup answers it
    // with null, while the text lookup further down falls back to the plain variant's set.
    const std::string other = "default";
    // A text box has two sets per variant: the box set, shared with VectorBox of the same name
    // string, and the text set of its own class.
    EXPECT_EQ(box.getProperties(VARIANT_NONE), VectorBox<&TextClass>::Properties<&VARIANT_NONE>::get());
    EXPECT_EQ(box.getProperties(VARIANT_SELECTED), VectorBox<&TextClass>::Properties<&VARIANT_SELECTED>::get());
    EXPECT_EQ(box.getProperties(VARIANT_SELECTED_HOVER),
              VectorBox<&TextClass>::Properties<&VARIANT_SELECTED_HOVER>::get());
    EXPECT_EQ(box.getProperties(other), nullptr) << "compared by identity, not by text";
    PlainBox plain(CRect(0, 0, 20, 10), nullptr, 0);
    // A plain box has no selected variants, so a caller must expect null for them; the text box
    // above does have them.
    EXPECT_EQ(plain.getProperties(VARIANT_SELECTED), nullptr);
    EXPECT_NE(plain.getProperties(VARIANT_HOVER), nullptr);

    EXPECT_EQ(box.getTextProperties(other), LabelBox::Properties<&VARIANT_NONE>::get());
    EXPECT_EQ(box.getTextProperties(VARIANT_HOVER), LabelBox::Properties<&VARIANT_HOVER>::get());
    EXPECT_EQ(box.getTextProperties(VARIANT_SELECTED), LabelBox::Properties<&VARIANT_SELECTED>::get());
    EXPECT_EQ(box.getTextAlign(VARIANT_NONE), kRightText);
    EXPECT_EQ(box.getTextAlign(VARIANT_HOVER), kLeftText);
    EXPECT_EQ(box.getTextAlign(VARIANT_SELECTED), kCenterText) << "plain default for every variant";
}

TEST_F(BoxProperties, SkinConstructorsReadRectangleHoverSwitchAndText)
{
    skin("LabelBox.position = 5x6\nLabelBox.size = 30x12\nLabelBox.hasHover = false\nLabelBox.text = hello\n");
    LabelBox box(nullptr, 3);
    // The right and bottom edges are position plus size: 5 + 30 = 35 and 6 + 12 = 18.
    EXPECT_EQ(box.getViewSize(), CRect(5, 6, 35, 18));
    EXPECT_FALSE(box.hoverEnabled);
    EXPECT_EQ(box.text, "hello");
    EXPECT_EQ(box.getTag(), 3);
    PlainBox plain(nullptr, 0);
    // Without position and size keys the box is one pixel at the origin, and hovering is on.
    EXPECT_EQ(plain.getViewSize(), CRect(0, 0, 1, 1));
    EXPECT_TRUE(plain.hoverEnabled);

    EXPECT_TRUE(box.isTypeOf("TextVectorBox<LabelBox>"));
    EXPECT_TRUE(box.isTypeOf("VectorBox"));
    EXPECT_TRUE(box.isTypeOf("CControl"));
    EXPECT_FALSE(plain.isTypeOf("TextVectorBox<PlainBox>"));
    // These values do not come from the skin, so finding them in the copy shows that the state was
    // copied and not read again from the keys.
    box.textAlpha = 77;
    box.hovered = true;
    box.setValue(0.25f);
    auto* copy = dynamic_cast<LabelBox*>(box.newCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text, "hello");
    EXPECT_EQ(copy->textAlpha, 77);
    EXPECT_TRUE(copy->hovered);
    EXPECT_FALSE(copy->hoverEnabled);
    EXPECT_EQ(copy->getValue(), 0.25f);
    EXPECT_EQ(copy->getViewSize(), box.getViewSize());
    // newCopy() hands the caller a reference, which is given back here; box itself lives on the
    // stack.
    copy->forget();
}

TEST_F(BoxProperties, DrawingReadsNoSkinKeyOnceTheSetsAreFilled)
{
    skin("LabelBox.backgroundColor = #202020\nLabelBox.borderColor = #FFFFFF\nLabelBox.textPosition = 2x1\n");
    // Views are reference counted, so the deleter calls forget() instead of delete.
    std::vector<std::unique_ptr<LabelBox, void (*)(LabelBox*)>> boxes;
    for (int i = 0; i < 100; ++i) {
        boxes.emplace_back(new LabelBox(CRect(0, i * 10, 60, i * 10 + 10), nullptr, i),
                           [](LabelBox* box) { box->forget(); });
        boxes.back()->setText("label " + std::to_string(i));
    }
    RecordingDrawContext recorder(CRect(0, 0, 60, 1000));
    const auto drawAll = [&](bool hovered) {
        for (auto& box : boxes) {
            box->hovered = hovered;
            box->draw(&recorder);
        }
    };
    // Both hover states are drawn before the count is taken, since each variant has its own sets
    // to fill. Without the second pass the later hovered draw could still add lookups.
    drawAll(false);
    drawAll(true);
    const std::size_t filled = GuiProperties::getLookupCount();
    drawAll(false);
    drawAll(true);
    EXPECT_EQ(GuiProperties::getLookupCount(), filled);
}

} // namespace
} // namespace Felu::Test
