// Text boxes: the selected variants, the text colour and alpha, the displayed
// copy, the text rectangle, clipping and the strike line.

#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/widgets/text/TextVectorBox.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// Passed to the box template by address; its value is the prefix of the property keys written in
// SetUp.
const std::string CaptionClass = "CaptionBox";

// A caption box whose hooks a test switches on.
class CaptionBox : public TextVectorBox<&CaptionClass> {
public:
    CaptionBox() : TextVectorBox(CRect(0, 0, 100, 20), nullptr, 0) {}

    bool isSelectable() override { return selectable; }
    bool drawsStrikeLine() override { return strike; }
    bool clipsText() override { return clip; }
    void adjustDisplayedText(std::string& shown) override
    {
        // The text has the same length afterwards, as each byte is replaced in place. The cast to
        // unsigned char matters because toupper is undefined for negative values other than EOF.
        if (shout)
            for (char& c : shown)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }

    // The hooks read these on every call, so a test can change them at any time before it draws.
    bool selectable = true;
    bool strike = false;
    bool clip = false;
    bool shout = false;
};

class TextBoxes : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        // The hover colour has an alpha of zero, which the alpha test relies on; the plain colour
        // gives no alpha and is opaque.
        root.write("caption.properties", "CaptionBox.foregroundColor = #0A141E\n"
                                         "CaptionBox.foregroundColor.hover = #FFFFFF00\n"
                                         "CaptionBox.textPosition = 3x2\n"
                                         "CaptionBox.horizontalPadding = 5\n"
                                         "CaptionBox.align = left\n");
    }

    // Returns everything the recorder has collected so far, so a test that counts calls needs a
    // fresh recorder.
    std::vector<std::string> draw(CaptionBox& box, RecordingDrawContext& recorder)
    {
        box.draw(&recorder);
        return recorder.calls;
    }
};

TEST_F(TextBoxes, OnlyExactlyOneSelects)
{
    const struct {
        float value;
        bool hovered;
        bool selectable;
        // A pointer, because the test compares addresses: getVariant has to return a reference to
        // the shared constant itself, not to an equal string.
        const std::string* variant;
    } cases[] = {
        { 0.999f, false, true, &VARIANT_NONE },  { 1.0f, false, true, &VARIANT_SELECTED },
        { 1.0f, true, true, &VARIANT_SELECTED_HOVER }, { 0.0f, true, true, &VARIANT_HOVER },
        { 1.0f, false, false, &VARIANT_NONE }, { 1.0f, true, false, &VARIANT_HOVER },
    };
    for (const auto& c : cases) {
        // A new box for each case, so no value or hover state carries over.
        CaptionBox box;
        box.setValue(c.value);
        box.hovered = c.hovered;
        box.selectable = c.selectable;
        EXPECT_EQ(&box.getVariant(), c.variant) << c.value << " hovered " << c.hovered << " selectable " << c.selectable;
    }
}

TEST_F(TextBoxes, TextAlphaReplacesTheAlphaOfAVisibleColourOnly)
{
    CaptionBox box;
    box.setText("abc");
    // Takes the place of the opaque colour's 255 in the first draw and stays set for the second,
    // where the hover colour must ignore it.
    box.textAlpha = 128;
    RecordingDrawContext recorder(CRect(0, 0, 100, 20));
    box.draw(&recorder);
    EXPECT_EQ(recorder.getFontColor(), CColor(10, 20, 30, 128));

    box.hovered = true;
    box.draw(&recorder);
    EXPECT_EQ(recorder.getFontColor(), CColor(255, 255, 255, 0)) << "a transparent text colour stays transparent";
}

TEST_F(TextBoxes, ANullTextEmptiesTheBoxAndItDrawsOnlyItself)
{
    CaptionBox box;
    box.setText("abc");
    // Cleared so that the dirty check below can only pass through the null text, not through the
    // earlier setText.
    box.setDirty(false);
    // The cast gives the argument the type const char*, so the call is resolved for a C string and
    // not for a bare nullptr.
    box.setText(static_cast<const char*>(nullptr));
    EXPECT_EQ(box.text, "");
    EXPECT_TRUE(box.isDirty());
    RecordingDrawContext recorder(CRect(0, 0, 100, 20));
    for (const auto& call : draw(box, recorder))
        EXPECT_EQ(call.find("string"), std::string::npos) << call;
}

TEST_F(TextBoxes, TheTextRectangleTakesPositionAndPadding)
{
    CaptionBox box;
    CRect rect(0, 0, 100, 20);
    box.adjustTextRect(rect);
    // Left is position 3 plus padding 5, top is position 2, right is 100 less padding 5, and the
    // bottom stays at 20.
    EXPECT_EQ(rect, CRect(8, 2, 95, 20));

    box.setText("abc");
    box.shout = true;
    RecordingDrawContext recorder(CRect(0, 0, 100, 20));
    const auto calls = draw(box, recorder);
    ASSERT_EQ(calls.size(), 1u);
    // The hook has made the text upper case, the rectangle is the one worked out above, and the
    // clip is still the whole context because clip is off.
    EXPECT_EQ(calls[0], "string \"ABC\" (8,2,95,20) align 0 clip (0,0,100,20)");
    EXPECT_EQ(box.text, "abc") << "the hook works on a copy";
}

TEST_F(TextBoxes, ClippingIsToTheTextRectangleAndRestoredAfter)
{
    CaptionBox box;
    box.setText("abc");
    box.clip = true;
    RecordingDrawContext recorder(CRect(0, 0, 100, 20));
    const auto calls = draw(box, recorder);
    ASSERT_EQ(calls.size(), 1u);
    // With clip on, the clip recorded with the string equals the text rectangle.
    EXPECT_NE(calls[0].find("clip (8,2,95,20)"), std::string::npos) << calls[0];
    CRect clip;
    // Read after the draw: a clip left narrowed would cut off whatever is drawn next in the same
    // context.
    EXPECT_EQ(recorder.getClipRect(clip), CRect(0, 0, 100, 20));
}

TEST_F(TextBoxes, TheStrikeLineIsMeasuredOnTheStoredText)
{
    CaptionBox box;
    box.setText("abc");
    box.strike = true;
    // Makes the displayed copy differ from the stored text while the line is measured.
    box.shout = true;
    RecordingDrawContext recorder(CRect(0, 0, 100, 20));
    const auto calls = draw(box, recorder);
    // The string is recorded first and the line second, so the line lies over the text.
    ASSERT_EQ(calls.size(), 2u);
    // Width of "abc" 18: x0 = trunc((100 - 18) / 2) - 4 = 37; y = trunc((2 + 20) / 2) = 11.
    EXPECT_EQ(calls[1], "line (45,11)-(58,11) rgba(10,20,30,255) clip (0,0,100,20)");
    // Width and mode are read from the context after the draw, which leaves them as the line set
    // them.
    EXPECT_EQ(recorder.getLineWidth(), 2.0);
    EXPECT_EQ(recorder.getDrawMode(), kAntiAliasing);
}

} // namespace
} // namespace Felu::Test
