// The panel's bitmap buttons: stepping buttons and kick buttons through the
// frame, radio groups by frame and by value slice, the group's reach, what the
// engine, the outer listener and the script hear, their skin view and hover look,
// and single-frame buttons.

#include "tests/support/ui/ToolkitRender.h"
#include "tests/support/ui/ValueControlRig.h"
#include "ui/panel/controls/CustomButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using Vudarar::CustomButton;
using Vudarar::CustomKickButton;

// A test sets up a skin, adds buttons by script, binds them and calls settle(), so that only its
// own actions are heard afterwards. It then compares three listeners: outerEvents() for the outer
// listener with its begin, value and end lines, automated() for values sent under a tag, and
// logLines() for the script callbacks.
class ButtonItem : public ValueControlRig {
protected:
    // A script variable `name` of `kind` ("Button", "KickButton") and class `className`,
    // added to `parent` at (x, 0), logging its callbacks with its name.
    void addButton(const std::string& name, const std::string& kind, const std::string& className, int tag,
                   double x, const std::string& parent = "window")
    {
        // The name becomes a script variable that later scripts in the test can use, and it also
        // marks the log lines: whenSet of a button named "two" logs "set:two".
        script("var " + name + " = new " + kind + "('" + className + "', " + std::to_string(tag) + "); " + parent
               + ".addView(" + name + "); " + name + ".x = " + std::to_string(static_cast<int>(x)) + "; " + name
               + ".y = 0;" + name + ".whenSet = function() { log('set', '" + name + "'); };" + name
               + ".whenUnset = function() { log('unset', '" + name + "'); };" + name
               + ".whenChanged = function() { log('changed', '" + name + "'); };");
    }
    void click(CPoint where)
    {
        mouseDown(where);
        mouseUp(where);
    }
    template <class Item>
    Item* button(const std::string& className, std::size_t index = 0)
    {
        // The index chooses among items of one class, counted from 0. The result is null if there
        // are too few or if the item is of another type, so callers that use it unchecked rely on
        // having added the right button first.
        const auto items = answeringRoot().getControls(className);
        return index < items.size() ? dynamic_cast<Item*>(items[index]) : nullptr;
    }
    void settle()
    {
        clearLog();
        // The result is dropped on purpose: reading the outer events also empties them. The script
        // log has no such effect and stays until clearLog(), which is why the loops below clear
        // only the log.
        outerEvents();
    }
    // The frames are 20x20 and stacked downwards, so strip(3) is a picture of 20x60.
    std::string strip(int frames) { return bitmap("strip" + std::to_string(frames) + ".png", 20, 20 * frames); }
};

TEST_F(ButtonItem, ButtonsStepThroughTheirFramesOneClickEach)
{
    skin("Two.backgroundBitmap = " + strip(2) + "\nThree.backgroundBitmap = " + strip(3) + "\nThree.numFrames = 3\n");
    addButton("two", "Button", "Two", 4, 0);
    addButton("three", "Button", "Three", 5, 40);
    bind();
    script("two.value = 0; three.value = 0;");
    settle();
    struct Step {
        CPoint where;
        const char* value;
        Lines log;
    };
    // The value is the frame divided by the last frame: with three frames 1/2 = 0.5, then 2/2 = 1,
    // and the next click wraps to 0. whenSet belongs to frame 1 alone, so the three-frame button
    // logs "unset" on reaching frame 2 even though its value is 1.
    const Step steps[] = {
        { { 5, 5 }, "value 4 1", { "set:two", "changed:two" } },
        { { 5, 5 }, "value 4 0", { "unset:two", "changed:two" } },
        { { 5, 5 }, "value 4 1", { "set:two", "changed:two" } },
        { { 45, 5 }, "value 5 0.5", { "set:three", "changed:three" } },
        { { 45, 5 }, "value 5 1", { "unset:three", "changed:three" } },
        { { 45, 5 }, "value 5 0", { "unset:three", "changed:three" } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        click(step.where);
        // The first button covers x 0 to 20 and the second starts at 40, so the place of the click
        // tells which tag to expect.
        const std::string tag = step.where.x < 40 ? "4" : "5";
        EXPECT_EQ(outerEvents(), (Lines { "begin " + tag, step.value, "end " + tag }));
        EXPECT_EQ(logLines(), step.log);
        clearLog();
    }
    EXPECT_FLOAT_EQ(automated(4).back(), 1.0f);
    EXPECT_FLOAT_EQ(automated(5).back(), 0.0f);
}

TEST_F(ButtonItem, AKickButtonSendsOneThenZeroInOneGesture)
{
    skin("Kick.backgroundBitmap = " + strip(2) + "\n");
    addButton("kick", "KickButton", "Kick", 6, 0);
    bind();
    settle();
    auto* kick = button<CustomKickButton>("Kick");
    EXPECT_EQ(mouseDown({ 5, 5 }), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(kick->getFrame(), 1);
    // A move while the button is held must not add a value. The expected events below have just
    // the 1 of the press and the 0 of the release, between one begin and one end.
    mouseMove({ 6, 5 });
    mouseUp({ 6, 5 });
    EXPECT_EQ(kick->getFrame(), 0);
    EXPECT_EQ(outerEvents(), (Lines { "begin 6", "value 6 1", "value 6 0", "end 6" }));
    EXPECT_EQ(logLines(), (Lines { "set:kick", "changed:kick", "unset:kick", "changed:kick" }));
}

TEST_F(ButtonItem, LeftAndRightTogetherStepAButtonButNotAKickButton)
{
    skin("Both.backgroundBitmap = " + strip(2) + "\n");
    addButton("plain", "Button", "Both", 4, 0);
    addButton("kick", "KickButton", "Both", 6, 40);
    bind();
    script("plain.value = 0; kick.value = 0;");
    settle();
    // There is no release here, and yet begin, value and end are all expected: a plain button does
    // its whole gesture on the press.
    mouseDown({ 5, 5 }, VSTGUI::kLButton | VSTGUI::kRButton);
    EXPECT_EQ(outerEvents(), (Lines { "begin 4", "value 4 1", "end 4" }));
    auto* kick = button<CustomKickButton>("Both", 1);
    ASSERT_NE(kick, nullptr);
    CPoint inside(45, 5);
    // The handler is called directly to see its own answer, which is to refuse the press. The same
    // press then goes through the frame, to show that no gesture is started or left open that way
    // either.
    EXPECT_EQ(kick->onMouseDown(inside, VSTGUI::kLButton | VSTGUI::kRButton), VSTGUI::kMouseEventNotHandled);
    mouseDown({ 45, 5 }, VSTGUI::kLButton | VSTGUI::kRButton);
    mouseUp({ 45, 5 }, VSTGUI::kLButton | VSTGUI::kRButton);
    EXPECT_TRUE(outerEvents().empty());
    EXPECT_FALSE(kick->isEditing());
}

TEST_F(ButtonItem, RadioButtonsBySliceSelectOneAnother)
{
    std::string lines;
    // The three buttons share tag 7 and one group, and each stands for one of three slices of the
    // value range. They differ only in class name and radioIndex.
    for (int i = 0; i < 3; ++i) {
        const std::string c = "Slice" + std::to_string(i);
        lines += c + ".backgroundBitmap = " + strip(2) + "\n" + c + ".radioGroup = g\n" + c + ".radioSize = 3\n" + c
                 + ".radioIndex = " + std::to_string(i) + "\n";
    }
    skin(lines);
    for (int i = 0; i < 3; ++i)
        addButton("r" + std::to_string(i), "Button", "Slice" + std::to_string(i), 7, 40 * i);
    bind();
    // The value 1 belongs to the last slice, so the test starts from "001" and the first click
    // really has to move the selection.
    answeringRoot().updateControlsForParameter(7, 1.0f);
    settle();
    // Puts the three frames into one text in index order, so "010" means that only the middle
    // button is selected.
    const auto frames = [&] {
        std::string shown;
        for (int i = 0; i < 3; ++i)
            shown += std::to_string(button<CustomButton>("Slice" + std::to_string(i))->getFrame());
        return shown;
    };
    EXPECT_EQ(frames(), "001");

    struct Case {
        int index;
        const char* value;
        const char* shown;
    };
    // A button sends its index divided by the last index: 0/2, 1/2 and 2/2.
    const Case cases[] = { { 0, "value 7 0", "100" }, { 1, "value 7 0.5", "010" }, { 2, "value 7 1", "001" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        click({ 40.0 * c.index + 5, 5 });
        EXPECT_EQ(outerEvents(), (Lines { "begin 7", c.value, "end 7" }));
        // The clicked button logs first, then the others in the order they were added. A button
        // that was not selected logs "unset" too: clicking r0 while r2 is selected expects
        // "unset:r1" as well as "unset:r2". No "changed" lines are expected in a radio group.
        Lines expected { "set:r" + std::to_string(c.index) };
        for (int other = 0; other < 3; ++other)
            if (other != c.index)
                expected.push_back("unset:r" + std::to_string(other));
        EXPECT_EQ(logLines(), expected);
        EXPECT_EQ(frames(), c.shown);
        clearLog();
    }

    click({ 85, 5 });
    EXPECT_EQ(outerEvents(), (Lines { "begin 7", "end 7" })) << "a selected radio button clicked again sends nothing";
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(frames(), "001");

    // 0.4 lies in the middle third, between 1/3 and 2/3, so the second button shows it although
    // its own value is 0.5. An update from the engine reaches neither the script nor the outer
    // listener.
    answeringRoot().updateControlsForParameter(7, 0.4f);
    EXPECT_EQ(frames(), "010") << "only the slice holding the engine value shows frame 1";
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(outerEvents().empty());
}

TEST_F(ButtonItem, RadioButtonsByFrameDeselectTheOthers)
{
    skin("Frame.backgroundBitmap = " + strip(2) + "\nFrame.radioGroup = f\n");
    addButton("a", "Button", "Frame", 8, 0);
    addButton("b", "Button", "Frame", 9, 40);
    addButton("c", "Button", "Frame", 10, 80);
    bind();
    // Without radioSize the selection is just frame 1. Script writes do not enforce a single
    // selection, so a and c can both start selected, and one click on b has to clear both.
    script("a.value = 1; b.value = 0; c.value = 1;");
    settle();
    click({ 45, 5 });
    // Only the clicked button reports a gesture. The two deselected ones have tags of their own, 8
    // and 10, but the outer listener hears nothing about them.
    EXPECT_EQ(outerEvents(), (Lines { "begin 9", "value 9 1", "end 9" }));
    EXPECT_EQ(logLines(), (Lines { "set:b", "unset:a", "unset:c" }));
    EXPECT_EQ(script("[a.value, b.value, c.value].join()"), "0,1,0");
}

TEST_F(ButtonItem, ButtonsAndKickButtonsNeverDeselectEachOther)
{
    // Both kinds share the class and with it the group, so only their difference in kind keeps the
    // plain button at 1 when the kick button is pressed.
    skin("Mixed.backgroundBitmap = " + strip(2) + "\nMixed.radioGroup = m\n");
    addButton("plain", "Button", "Mixed", 8, 0);
    addButton("kick", "KickButton", "Mixed", 9, 40);
    script("plain.value = 1; kick.value = 0;");
    settle();
    mouseDown({ 45, 5 });
    mouseUp({ 45, 5 });
    EXPECT_EQ(script("plain.value"), "1");
    EXPECT_EQ(logLines(), Lines { "set:kick" });
    EXPECT_EQ(script("kick.value"), "1") << "the radio kick button keeps its selection after the release";
}

TEST_F(ButtonItem, ARadioKickButtonSendsItsSliceTwice)
{
    skin("Pad.backgroundBitmap = " + strip(2) + "\nPad.radioGroup = p\nPad.radioSize = 4\nPad.radioIndex = 2\n");
    addButton("pad", "KickButton", "Pad", 11, 0);
    bind();
    script("pad.value = 0;");
    settle();
    mouseDown({ 5, 5 });
    mouseUp({ 5, 5 });
    // A radio kick button sends the middle of its slice: index 2 of 4 covers 0.5 to 0.75, so (2 +
    // 0.5) / 4 = 0.625. The release sends this value again in place of 0, and the button stays on
    // frame 1.
    EXPECT_EQ(outerEvents(), (Lines { "begin 11", "value 11 0.625", "value 11 0.625", "end 11" }));
    EXPECT_EQ(button<CustomKickButton>("Pad")->getFrame(), 1);
}

TEST_F(ButtonItem, TheRadioDepthReachesSiblingPanels)
{
    skin("Deep.backgroundBitmap = " + strip(2) + "\nDeep.radioGroup = d\nDeep.radioDepth = 1\n"
         "Flat.backgroundBitmap = " + strip(2) + "\nFlat.radioGroup = d\n");
    // Both rounds use the same group name in two sibling panels. With a depth of 1 the click in
    // the first panel clears the button in the second. Without the key the group ends at the
    // panel's own children, and the second button keeps its 1.
    for (const char* kind : { "Deep", "Flat" }) {
        SCOPED_TRACE(kind);
        script("var p1 = new Panel('p'); window.addView(p1); p1.x = 0; p1.y = 0; p1.width = 100; p1.height = 50;"
               "var p2 = new Panel('p'); window.addView(p2); p2.x = 0; p2.y = 100; p2.width = 100; p2.height = 50;");
        addButton("first", "Button", kind, -1, 0, "p1");
        addButton("second", "Button", kind, -1, 0, "p2");
        script("first.value = 0; second.value = 1;");
        settle();
        click({ 5, 5 });
        EXPECT_EQ(script("first.value"), "1");
        EXPECT_EQ(script("second.value"), std::string(kind) == "Deep" ? "0" : "1");
        // The panels of the first round have to go, or the second round would find them at the
        // same place, under the same class names.
        script("p1.destroy(); p2.destroy();");
    }
}

TEST_F(ButtonItem, TheViewComesFromTheStripAndTheSkin)
{
    const std::string wide = bitmap("wide.png", 30, 60);
    skin("Sized.backgroundBitmap = " + wide + "\nSized.position = 10x20\n"
         "Inset.backgroundBitmap = " + wide + "\nInset.mouseableAreaInset = 4x2\n");
    script("var s = new Button('Sized', -1); window.registerView(s); var n = new Button('None', -1);"
           "window.registerView(n);");
    // A strip of 30x60 with two frames makes a view of 30x30, placed at 10,20, so it ends at
    // 40,50. Registering is enough for this, and the button need not be shown. A button without a
    // picture gets a view of 1x1.
    EXPECT_EQ(button<CustomButton>("Sized")->getViewSize(), CRect(10, 20, 40, 50));
    EXPECT_EQ(button<CustomButton>("Sized")->getFrameCount(), 2);
    EXPECT_EQ(button<CustomButton>("None")->getViewSize(), CRect(0, 0, 1, 1));
    addButton("inset", "Button", "Inset", -1, 0);
    auto* inset = button<CustomButton>("Inset");
    // The inset takes 4 off the left and right and 2 off the top and bottom of the 30x30 view.
    // That leaves x 4 to 26 and y 2 to 28: x 2 is outside, x 4 is just inside, and y 29 is below
    // the area though still within the view.
    EXPECT_FALSE(inset->hitTest(CPoint(2, 10)));
    EXPECT_TRUE(inset->hitTest(CPoint(4, 10)));
    EXPECT_FALSE(inset->hitTest(CPoint(10, 29)));
}

TEST_F(ButtonItem, AHoveredButtonWithoutAHoverStripShowsNothing)
{
    const std::string red = bitmap("red.png", 20, 40, juce::Colours::red);
    // Hov has no hasHover key and reacts all the same: unlike a panel, a button hovers unless it
    // is switched off, as it is for Still.
    skin("Hov.backgroundBitmap = " + red + "\nStill.backgroundBitmap = " + red + "\nStill.hasHover = false\n");
    addButton("hov", "Button", "Hov", -1, 0);
    addButton("still", "Button", "Still", -1, 40);
    const VSTGUI::CColor kRed { 255, 0, 0, 255 };
    EXPECT_TRUE(pixelIs(render(), 5, 5, kRed));
    mouseMove({ 5, 5 }, 0);
    EXPECT_FALSE(pixelIs(render(), 5, 5, kRed)) << "the panel shows through";
    mouseMove({ 45, 5 }, 0);
    EXPECT_TRUE(pixelIs(render(), 45, 5, kRed));
}

TEST_F(ButtonItem, ScriptValueWritesMoveTheFrameQuietly)
{
    skin("Quiet.backgroundBitmap = " + strip(2) + "\n");
    addButton("q", "Button", "Quiet", 4, 0);
    bind();
    script("q.value = 0;");
    settle();
    script("q.value = 1;");
    EXPECT_EQ(button<CustomButton>("Quiet")->getFrame(), 1);
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(outerEvents().empty());
    // This call does tell the outer listener, but as a bare value without begin and end. The
    // script's own callbacks stay silent for both ways of writing.
    script("q.setValueAutomated(0);");
    EXPECT_EQ(button<CustomButton>("Quiet")->getFrame(), 0);
    EXPECT_EQ(outerEvents(), Lines { "value 4 0" });
    EXPECT_TRUE(logLines().empty());
}

TEST_F(ButtonItem, SingleFrameButtonsOnlySendFiniteValues)
{
    // None of these classes has a picture, so each button has a single frame, and OneSlice has a
    // single slice as well. Dividing by the last frame or last index would then mean dividing by
    // zero, which is where a value that is not finite could come from.
    skin("One.radioGroup = \nOneRadio.radioGroup = solo\nOneSlice.radioGroup = solo\nOneSlice.radioSize = 1\n");
    int tag = 0;
    for (const char* kind : { "Button", "KickButton" })
        for (const char* className : { "One", "OneRadio", "OneSlice" }) {
            SCOPED_TRACE(std::string(kind) + " " + className);
            const std::string name = std::string("single") + std::to_string(tag);
            addButton(name, kind, className, tag, 0);
            bind();
            settle();
            // The second click meets the button in the state the first one left, so both a change
            // and a repeat are tried.
            for (int i = 0; i < 2; ++i) {
                // The press goes to 0,0 because a button without a picture is only 1x1 there, and
                // a click at 5,5 would miss it.
                mouseDown({ 0, 0 });
                mouseUp({ 0, 0 });
            }
            for (float value : automated(tag))
                EXPECT_TRUE(std::isfinite(value)) << value;
            // std::stof also accepts the texts "NaN" and "Infinity", so a bad value gets as far as
            // the check below and does not end in an exception.
            const float shown = std::stof(script(name + ".value"));
            EXPECT_TRUE(std::isfinite(shown));
            // A kick button differs here: even with one frame it must send something on a click.
            if (std::string(kind) == "Button")
                EXPECT_TRUE(automated(tag).empty()) << "a single frame never changes";
            else
                EXPECT_FALSE(automated(tag).empty());
            // All six buttons are placed at 0,0, so each must be gone before the next one is
            // clicked. The growing tag also gives each its own script name and its own list of
            // sent values.
            script(name + ".destroy();");
            ++tag;
        }
}

} // namespace
} // namespace Felu::Test
