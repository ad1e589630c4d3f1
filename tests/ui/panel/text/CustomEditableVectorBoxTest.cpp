// The scripted text box: its skin sets and their defaults, variants, background
// frames, trimming, the edit field with its script callbacks, and the script
// members, in a real script context with a root in a headless frame.

#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/SkinnedPanelRig.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/panel/text/CustomEditableVectorBox.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CFontDesc.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vudarar::CustomEditableVectorBox;

namespace CustomEditableVectorBoxTestHelpers {
const VSTGUI::CColor kRed { 255, 0, 0, 255 };
const VSTGUI::CColor kGreen { 0, 255, 0, 255 };
const VSTGUI::CColor kBlue { 0, 0, 255, 255 };
const VSTGUI::CColor kWhite { 255, 255, 255, 255 };
} // namespace CustomEditableVectorBoxTestHelpers
const VSTGUI::CColor kYellow { 255, 255, 0, 255 };

// One class name ties each test together: it prefixes the skin keys, goes to the script
// constructor and finds the C++ item through box(). Typing goes through the fake platform field,
// and results are read from the log, the item or rendered pixels.
class TextBoxScript : public SkinnedPanelRig {
protected:
    CustomEditableVectorBox* box(const std::string& className) { return item<CustomEditableVectorBox>(className); }

    // The strings a box draws.
    static std::vector<std::string> drawnStrings(CustomEditableVectorBox& item)
    {
        RecordingDrawContext context(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight));
        item.draw(&context);
        std::vector<std::string> strings;
        // Other drawing calls are skipped. A string call is cut just after its closing quote, so
        // the expected values do not depend on the details recorded behind the text.
        for (const std::string& call : context.calls)
            if (call.rfind("string ", 0) == 0)
                strings.push_back(call.substr(0, call.find("\" ") + 1));
        return strings;
    }

    // Fetch the field anew for each use and do not keep the pointer: it is null once an edit has
    // ended, and a new edit brings another field.
    FakeTextEditPlatform* field() { return framePlatform().textEdit; }
};

TEST_F(TextBoxScript, RightTrimDropsCharactersOnlyWithinTheText)
{
    struct Case {
        const char* className;
        int trim;
        std::vector<std::string> drawn;
    };
    // The text has six characters. Trimming 3 leaves "abc" and trimming 6 leaves nothing, but 7 is
    // more than the text holds and is ignored altogether, as is a negative count.
    const Case cases[] = {
        { "Trim3", 3, { "string \"abc\"" } },
        { "Trim6", 6, { "string \"\"" } }, // an empty text: no ink
        { "Trim7", 7, { "string \"abcdef\"" } },
        { "TrimNeg", -1, { "string \"abcdef\"" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Each case has its own class name, because the boxes of earlier cases stay in the window
        // and box() looks items up by that name.
        useSkin(std::string(c.className) + ".rightTrim = " + std::to_string(c.trim) + "\n");
        run(std::string("var b = new TextBox('") + c.className
            + "', -1); b.text = 'abcdef'; window.addView(b); b.x = 10; b.y = 10;");
        ASSERT_NE(box(c.className), nullptr);
        EXPECT_EQ(drawnStrings(*box(c.className)), c.drawn);
        // Trimming affects only what is drawn; the stored text stays whole.
        EXPECT_EQ(run("b.text"), "abcdef");
    }
}

TEST_F(TextBoxScript, ShowsTheSelectedVariantOnlyAtExactlyOneAndTheScriptVariantWins)
{
    useSkin("Sel.useSelectedVariant = true\n");
    run("var b = new TextBox('Sel', -1); window.addView(b); b.x = 10; b.y = 10;");
    CustomEditableVectorBox* item = box("Sel");
    ASSERT_NE(item, nullptr);
    struct Case {
        float value;
        bool hovered;
        const char* variant;
    };
    // Only a value equal to 1 selects, so 0.999 does not. NaN equals nothing and falls to the
    // default form. Hovering then picks the hover form of whichever variant was chosen.
    const Case cases[] = {
        { 1.0f, false, "selected" },
        { 1.0f, true, "selected.hover" },
        { 0.999f, false, "default" },
        { 0.999f, true, "hover" },
        { std::numeric_limits<float>::quiet_NaN(), false, "default" },
    };
    for (const Case& c : cases) {
        item->setValue(c.value);
        item->hovered = c.hovered;
        EXPECT_EQ(item->getVariant(), c.variant) << c.value << " " << c.hovered;
    }
    // A variant set by a script replaces the choice by value, even at 1.
    run("b.variant = 'special';");
    item->setValue(1.0f);
    EXPECT_EQ(item->getVariant(), "special");

    // Without useSelectedVariant in the skin, a value of 1 changes nothing.
    useSkin("Plain.backgroundColor = #000000\n");
    run("var p = new TextBox('Plain', -1); window.addView(p); p.value = 1;");
    EXPECT_EQ(box("Plain")->getVariant(), "default");
}

TEST_F(TextBoxScript, PicksTheBackgroundFrameByValue)
{
    // Four frames of 20 x 10 lie below one another, so the offsets run 0, 10, 20 and 30 in the
    // order red, green, blue, yellow.
    VSTGUI::CBitmap* strip = makeFrameStrip(20, 10, { CustomEditableVectorBoxTestHelpers::kRed, CustomEditableVectorBoxTestHelpers::kGreen, CustomEditableVectorBoxTestHelpers::kBlue, kYellow });
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(strip->getPlatformBitmap(), png);
    // The PNG now holds the pixels, so the test gives up its reference to the bitmap here; the box
    // loads its own copy from the skin folder.
    strip->forget();
    skinFolder.write("strip.png", std::string(static_cast<const char*>(png.getData()), png.getDataSize()));
    // Background and border have alpha 0, the last pair of digits, so the pixel checked below
    // comes from the strip alone. Hovering is off for the same reason.
    useSkin("Frames.position = 40x50\nFrames.size = 20x10\nFrames.numFrames = 4\n"
            "Frames.backgroundBitmap = strip.png\nFrames.backgroundColor = #FFFFFF00\n"
            "Frames.borderColor = #FFFFFF00\nFrames.hasHover = false\n");
    run("var b = new TextBox('Frames', -1); window.addView(b); b.x = 40; b.y = 50; b.value = 0.5;");
    CustomEditableVectorBox* item = box("Frames");
    ASSERT_NE(item, nullptr);
    // A value of 0.5 picks the third frame, 20 pixels down the strip, which is the blue one.
    EXPECT_EQ(item->getBackgroundOffset(), VSTGUI::CPoint(0, 20));
    // The box covers x 40 to 60 and y 50 to 60, so this pixel is at its middle.
    EXPECT_TRUE(pixelIs(render(), 50, 55, CustomEditableVectorBoxTestHelpers::kBlue));
    // Out of range values stay on the strip.
    item->setValue(3.0f);
    // 3 is held at the last frame and -2 at the first. An unclamped offset would read outside the
    // bitmap.
    EXPECT_EQ(item->getBackgroundOffset(), VSTGUI::CPoint(0, 30));
    item->setValue(-2.0f);
    EXPECT_EQ(item->getBackgroundOffset(), VSTGUI::CPoint(0, 0));
}

TEST_F(TextBoxScript, HoverFormsFallBackAsTheTableSays)
{
    // Only the plain form has keys. What the hover form shows therefore comes from its fallbacks.
    useSkin("Hov.position = 10x10\nHov.size = 40x20\nHov.borderWidth = 3\nHov.borderColor = #FF0000\n"
            "Hov.backgroundColor = #0000FF\n");
    run("var b = new TextBox('Hov', -1); window.addView(b); b.x = 10; b.y = 10;");
    CustomEditableVectorBox* item = box("Hov");
    ASSERT_NE(item, nullptr);
    const juce::Image plain = render();
    EXPECT_TRUE(pixelIs(plain, 12, 20, CustomEditableVectorBoxTestHelpers::kRed)); // plain: a 3 pixel border inside the box
    // The box starts at x 10, so a border of 3 covers 10, 11 and 12, and the fill begins at 13.
    EXPECT_TRUE(pixelIs(plain, 13, 20, CustomEditableVectorBoxTestHelpers::kBlue));
    item->hovered = true;
    const juce::Image hovered = render();
    EXPECT_TRUE(pixelIs(hovered, 10, 20, CustomEditableVectorBoxTestHelpers::kRed));
    EXPECT_TRUE(pixelIs(hovered, 11, 20, CustomEditableVectorBoxTestHelpers::kBlue)); // 1 pixel wide, plain fill
    const auto* hover = item->getCustomProperties(Vudarar::VARIANT_HOVER);
    // The hover form takes both colours from the plain form but not the border width, which falls
    // back to 1 and not to the plain 3.
    EXPECT_EQ(hover->borderWidth, 1.0);
    EXPECT_EQ(hover->backgroundColor, CustomEditableVectorBoxTestHelpers::kBlue);
    EXPECT_EQ(hover->borderColor, CustomEditableVectorBoxTestHelpers::kRed);
}

TEST_F(TextBoxScript, ReadsDefaultsAndScaledLengths)
{
    // The scale is set before the skin is loaded, so that the lengths read from it are scaled by
    // 1.5.
    Vudarar::GuiProperties::setUiScale({}, 1.5f);
    useSkin("Ink.borderColor = #10203040\nScaled.borderWidth = 3\nScaled.radius = 3\n"
            "Scaled.horizontalPadding = 3\n");
    run("var a = new TextBox('Ink', -1); window.addView(a); var s = new TextBox('Scaled', -1); window.addView(s);");
    const auto* ink = box("Ink")->getCustomProperties(Vudarar::VARIANT_NONE);
    // With no foreground key, the ink takes the border colour with its alpha of 64. The background
    // has no such source and falls back to opaque magenta.
    EXPECT_EQ(ink->foregroundColor, VSTGUI::CColor(16, 32, 48, 64));
    EXPECT_EQ(ink->backgroundColor, VSTGUI::CColor(255, 0, 255, 255));
    EXPECT_EQ(ink->numFrames, 1);
    EXPECT_EQ(ink->rightTrim, 0);
    EXPECT_EQ(ink->borderMask, Vudarar::AbstractVectorBox::kClosedMask);
    EXPECT_EQ(box("Ink")->getCustomTextProperties()->align, VSTGUI::kCenterText);

    // The text ink takes the border colour with alpha 255.
    box("Ink")->setText("x");
    RecordingDrawContext context(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight));
    box("Ink")->draw(&context);
    EXPECT_EQ(context.getFontColor(), VSTGUI::CColor(16, 32, 48, 255));

    const auto* scaled = box("Scaled")->getCustomProperties(Vudarar::VARIANT_NONE);
    // 3 times 1.5 is 4.5. The border width keeps the fraction, while radius and padding are whole
    // numbers and drop it to 4.
    EXPECT_EQ(scaled->borderWidth, 4.5);
    EXPECT_EQ(scaled->radius, 4);
    EXPECT_EQ(box("Scaled")->getCustomTextProperties()->horizontalPadding, 4);
}

TEST_F(TextBoxScript, TheFieldTakesTheBoxColoursAndFontWhenTheEditorKeysAreAbsent)
{
    // Ed has no editor keys, so its field must borrow the box's own colours and font. Own has all
    // three, and those must win.
    useSkin("Ed.position = 10x10\nEd.size = 60x20\nEd.backgroundColor = #11223344\n"
            "Ed.foregroundColor = #556677\nEd.font = sans-17\nEd.align = right\n"
            "Own.position = 10x40\nOwn.size = 60x20\nOwn.editorBackgroundColor = #010203\n"
            "Own.editorForegroundColor = #040506\nOwn.editorFont = sans-9\n");
    run("var b = new TextBox('Ed', -1); window.addView(b); b.x = 10; b.y = 10; b.editText();");
    CustomEditableVectorBox* item = box("Ed");
    ASSERT_NE(item->textEdit, nullptr);
    // The colour comes from the box's background, but its alpha of 0x44 is replaced by 255, so the
    // field is opaque.
    EXPECT_EQ(item->textEdit->getBackColor(), VSTGUI::CColor(0x11, 0x22, 0x33, 255));
    EXPECT_EQ(item->textEdit->getFontColor(), VSTGUI::CColor(0x55, 0x66, 0x77, 255));
    ASSERT_NE(item->textEdit->getFont(), nullptr);
    EXPECT_EQ(item->textEdit->getFont()->getSize(), 17.0);
    EXPECT_EQ(item->textEdit->getHoriAlign(), VSTGUI::kRightText);
    // The field covers the box exactly: 60 x 20 from (10, 10) ends at (70, 30).
    EXPECT_EQ(item->textEdit->getViewSize(), VSTGUI::CRect(10, 10, 70, 30));

    // Opening this field takes the focus from the first box's field, which is still open at this
    // point; the last check relies on that.
    run("var o = new TextBox('Own', -1); window.addView(o); o.x = 10; o.y = 40; o.editText();");
    CustomEditableVectorBox* own = box("Own");
    ASSERT_NE(own->textEdit, nullptr);
    EXPECT_EQ(own->textEdit->getBackColor(), VSTGUI::CColor(1, 2, 3, 255));
    EXPECT_EQ(own->textEdit->getFontColor(), VSTGUI::CColor(4, 5, 6, 255));
    EXPECT_EQ(own->textEdit->getFont()->getSize(), 9.0);
    EXPECT_EQ(item->textEdit, nullptr); // the other field lost the focus
}

TEST_F(TextBoxScript, MeasuresStringsWithTheVariantFont)
{
    useSkin("Wide.font = sans-20\n");
    run("var b = new TextBox('Wide', -1); window.addView(b); b.x = 10; b.y = 10;");
    EXPECT_EQ(run("b.getStringWidth('')"), "0");
    const auto* properties = box("Wide")->getCustomProperties(Vudarar::VARIANT_NONE);
    // The expected width is measured with the box's own font, because the number differs between
    // platforms and installed fonts.
    const float width = properties->font->getPlatformFont().getStringWidthFloat("Abc");
    // The script gets whole pixels, rounded to the nearest: a width of 31.6 would give 32, and
    // 31.4 would give 31.
    EXPECT_EQ(run("b.getStringWidth('Abc')"), std::to_string(static_cast<int>(width + 0.5)));
    // Without this check, a font that measures everything as 0 would pass the comparison above.
    EXPECT_GT(width, 0.0f);
}

TEST_F(TextBoxScript, TakesTheTagFromTheDescriptionAndTheSkinTextWhenEmpty)
{
    useSkin("Tagged.text = hello\nTagged.position = 5x6\nTagged.size = 30x10\nTagged.hasHover = false\n");
    run("var c = new TextBox('Tagged2', 3); c.text = 'own';");
    CustomEditableVectorBox* item = nullptr;
    {
        // The box starts with tag -1, and init() must replace it with the description's
        // "parameter", 5.
        auto* made = new CustomEditableVectorBox("Tagged", -1);
        picojson::object params;
        params["parameter"] = picojson::value(5.0);
        made->init(picojson::value(params), {}, "Tagged", &root());
        root().VSTGUI::CViewContainer::addView(made);
        item = made;
    }
    // The tag is kept twice, in the panel item and in the toolkit control, and both must carry the
    // new value.
    EXPECT_EQ(item->CustomPanelItem::tag, 5);
    EXPECT_EQ(item->getTag(), 5);
    EXPECT_EQ(item->getText(), "hello");
    // Position and size come from the skin alone: 30 x 10 from (5, 6) ends at (35, 16).
    EXPECT_EQ(item->getViewSize(), VSTGUI::CRect(5, 6, 35, 16));
    EXPECT_FALSE(item->hoverEnabled);
    // A text given by the script before the box joins the window must survive the attaching.
    run("window.addView(c);");
    EXPECT_EQ(run("c.text"), "own");
}

TEST_F(TextBoxScript, TypingCallsWhenKeyPressedAndAScriptRewriteReachesTheField)
{
    useSkin("Typed.position = 10x10\nTyped.size = 60x20\n");
    run("var b = new TextBox('Typed', -1); window.addView(b); b.x = 10; b.y = 10;"
        "b.whenKeyPressed = function() { log('key', b.text); };"
        "b.whenTextEntered = function() { log('entered', b.text); };"
        "b.editText();");
    ASSERT_NE(field(), nullptr);
    // The box takes the typed text before whenKeyPressed runs, so the script already reads the new
    // text in b.text.
    field()->type("a");
    field()->type("b");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "key:a", "key:ab" }));
    EXPECT_EQ(run("b.text"), "ab");

    clearLog();
    // The callback now writes to the box while the field is open. The new text must reach the
    // field as well, or the next key would continue from the old one.
    run("b.whenKeyPressed = function() { b.text = b.text.toUpperCase(); };");
    field()->type("c");
    EXPECT_EQ(field()->getText(), "ABC");
    EXPECT_EQ(run("b.text"), "ABC");
    // Return confirms the edit: whenTextEntered runs once with the final text, and the box lets go
    // of its field.
    field()->pressReturn();
    EXPECT_EQ(logLines(), (std::vector<std::string> { "entered:ABC" }));
    EXPECT_EQ(box("Typed")->textEdit, nullptr);
}

TEST_F(TextBoxScript, FocusLossKeepsTheTypedTextWithoutConfirming)
{
    useSkin("Lost.position = 10x10\nLost.size = 60x20\n");
    run("var b = new TextBox('Lost', -1); window.addView(b); b.x = 10; b.y = 10;"
        "b.whenTextEntered = function() { log('entered'); }; b.editText();");
    field()->type("x");
    field()->loseFocus(); // what a click elsewhere does to the platform field
    EXPECT_EQ(field(), nullptr);
    // The box took the text while it was typed, so closing the field loses nothing. Only the
    // confirming callback is left out.
    EXPECT_EQ(run("b.text"), "x");
    EXPECT_TRUE(logLines().empty());
}

TEST_F(TextBoxScript, ASecondEditReplacesTheFirstFieldWithoutConfirming)
{
    useSkin("Twice.position = 10x10\nTwice.size = 60x20\n");
    run("var b = new TextBox('Twice', -1); window.addView(b); b.x = 10; b.y = 10;"
        "b.whenTextEntered = function() { log('entered'); }; b.editText();");
    field()->type("q");
    // The first field is still open here. It ends as on a loss of focus, without whenTextEntered,
    // and the new one starts with the "q" already typed.
    run("b.editText();");
    EXPECT_TRUE(logLines().empty());
    ASSERT_NE(box("Twice")->textEdit, nullptr);
    EXPECT_EQ(box("Twice")->textEdit->getText(), "q");
    // Two recorded rectangles show that a second field was really opened and the first was not
    // reused.
    EXPECT_EQ(framePlatform().textEditRects.size(), 2u);
}

TEST_F(TextBoxScript, EditTextOutsideAFrameDoesNothingAndDestroyingRemovesTheField)
{
    useSkin("Gone.position = 10x10\nGone.size = 60x20\n");
    // This box was never added to the window, so it has no frame to put a field into.
    run("var loose = new TextBox('Loose', -1); loose.editText();");
    EXPECT_EQ(field(), nullptr);
    // An open field is one more child of the frame. The count must rise by one with the edit and
    // return to this number when the box is destroyed.
    const std::size_t before = root().getFrame()->getNbViews();
    run("var b = new TextBox('Gone', -1); window.addView(b); b.x = 10; b.y = 10; b.editText();");
    EXPECT_EQ(root().getFrame()->getNbViews(), before + 1);
    run("b.destroy();");
    EXPECT_EQ(root().getFrame()->getNbViews(), before);
    EXPECT_EQ(field(), nullptr);
}

TEST_F(TextBoxScript, ClicksNotifyAndOpenAFieldOnlyWhenAskedTo)
{
    useSkin("Click.position = 10x10\nClick.size = 60x20\n");
    run("var b = new TextBox('Click', -1); window.addView(b); b.x = 10; b.y = 10;"
        "b.whenClick = function(x, y) { log('whenClick', x, y); };");
    mouseDown({ 20, 15 });
    mouseUp({ 20, 15 });
    // The callback gets the point as it was pressed, (20, 15), not an offset from the box's corner
    // at (10, 10).
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenClick:20:15" }));
    EXPECT_EQ(field(), nullptr);
    box("Click")->editOnMouseDown = true;
    // With the flag set, the press alone opens the field; no release follows here.
    mouseDown({ 20, 15 });
    EXPECT_NE(field(), nullptr);
}

TEST_F(TextBoxScript, ARewritingScriptIsNotHeardAgainWhenTheFieldTakesItsText)
{
    useSkin("Echo.position = 10x10\nEcho.size = 60x20\n");
    run("var b = new TextBox('Echo', -1); window.addView(b); b.x = 10; b.y = 10;"
        "b.whenKeyPressed = function() { b.text = b.text + 'x'; log('key'); }; b.editText();");
    // The field now reports a text the box gives it as a change too. Typing "a" makes the script
    // write "ax", which the field takes and reports. If the box passed that on, the script would
    // add another "x" and log a second key.
    field()->echoChanges = true;
    field()->type("a");
    EXPECT_EQ(field()->getText(), "ax");
    EXPECT_EQ(run("b.text"), "ax");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "key" }));
}

// Run under the address sanitizer.
class TextBoxScriptSanitized : public TextBoxScript {};

TEST_F(TextBoxScriptSanitized, ScriptsThatDestroyTheBoxFromItsFieldLeaveNoDanglingCalls)
{
    useSkin("Doomed.position = 10x10\nDoomed.size = 60x20\n");
    // The script destroys the box from inside the field's own change call, so field and box are
    // both still on the call stack when they go.
    run("var a = new TextBox('Doomed', -1); window.addView(a); a.x = 10; a.y = 10;"
        "a.whenKeyPressed = function() { log('key'); a.destroy(); }; a.editText();");
    field()->type("z");
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(root().getControls("Doomed").size(), 0u);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "key" }));

    clearLog();
    // The same again on the confirming path. Typing "y" logs nothing, as this box has no
    // whenKeyPressed; Return then reports the text once, before the box is gone.
    run("var e = new TextBox('Doomed', -1); window.addView(e); e.x = 10; e.y = 10;"
        "e.whenTextEntered = function() { log('entered', e.text); e.destroy(); }; e.editText();");
    field()->type("y");
    field()->pressReturn();
    EXPECT_EQ(logLines(), (std::vector<std::string> { "entered:y" }));
    EXPECT_EQ(root().getControls("Doomed").size(), 0u);
    EXPECT_EQ(field(), nullptr);
}

} // namespace
} // namespace Felu::Test
