// The panel knob: drags through the frame with what the engine, the outer
// listener and the script hear, the reset click, the secondary arc, its skin sets
// (scale, variants, sharing, script writes) and the view it takes from the skin.

#include "tests/support/ui/ToolkitRender.h"
#include "tests/support/ui/ValueControlRig.h"
#include "ui/panel/controls/CustomKnob.h"
#include "tests/support/ui/RecordingDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using Vudarar::CustomKnob;
using Vudarar::VARIANT_HOVER;
using Vudarar::VARIANT_NONE;

namespace CustomKnobTestHelpers {
// The expected listener lines contain this number as text, as in "begin 3", and must change with
// it.
constexpr std::int32_t kTag = 3;
} // namespace CustomKnobTestHelpers

// Log lines compared with numbers ("name:number") within single-precision rounding.
testing::AssertionResult sameLines(const Lines& actual, const Lines& expected)
{
    const auto split = [](const std::string& line, std::string& head, double& number) {
        // The last colon is the one that counts: "whenRelease:20:20" splits into the head
        // "whenRelease:20" and the number 20, so only the final number gets the tolerance.
        const std::size_t colon = line.rfind(':');
        head = line.substr(0, colon == std::string::npos ? line.size() : colon);
        char* end = nullptr;
        number = colon == std::string::npos ? 0.0 : std::strtod(line.c_str() + colon + 1, &end);
        // Text left over after the number makes the line non-numeric, and it is then compared as a
        // whole.
        return colon != std::string::npos && end != nullptr && *end == '\0';
    };
    // Lists of different length fail here, and the loop stops at the first pair that differs, so
    // it doesn't index past either list.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        std::string a, e;
        double x = 0, y = 0;
        const bool numeric = split(actual[i], a, x) && split(expected[i], e, y);
        same = numeric ? a == e && std::fabs(x - y) < 1e-6 : actual[i] == expected[i];
    }
    if (same)
        return testing::AssertionSuccess();
    // Reports the whole actual log, because the expected one is already visible at the call.
    auto failure = testing::AssertionFailure() << "log:";
    for (const auto& line : actual)
        failure << " [" << line << "]";
    return failure;
}

// Keeps the knob under test in the script global `k`, which the tests use to add handlers and
// change properties after addKnob().
class KnobItem : public ValueControlRig {
protected:
    // A 40 × 40 knob of `className` at the origin, bound to CustomKnobTestHelpers::kTag, logging "whenChanged".
    CustomKnob* addKnob(const std::string& className, const std::string& extraSkin = {}, float value = 0.0f)
    {
        // With 200 steps, one pixel of an ordinary drag is one step of 0.005, which is what the
        // expected values in the tests are worked out from.
        skin(className + ".size = 40x40\n" + className + ".numSteps = 200\n" + extraSkin);
        script("var k = new Knob('" + className + "', " + std::to_string(CustomKnobTestHelpers::kTag) + "); window.addView(k); k.x = 0; k.y = 0;"
               "k.whenChanged = function(v) { log('whenChanged', v); };");
        bind();
        script("k.value = " + std::to_string(value) + ";");
        // The handler is installed before the starting value is written, so that write may be
        // logged. This and the next line make the test start from empty records.
        clearLog();
        outerEvents();
        return item<CustomKnob>(className);
    }
    void removeKnob()
    {
        // Frees the origin for the next knob, which is placed at the same spot and has to receive
        // the pointer itself.
        script("k.destroy();");
        clearLog();
        outerEvents();
    }
};

// Each press is at (20, 30), and distances count from there. Moving to y = -20 is 50 pixels up, so
// 50 / 200 = 0.25; Shift divides that by ten, and a dragScale of 2 doubles it.
TEST_F(KnobItem, DragsTellTheEngineTheListenerAndTheScript)
{
    const std::int32_t left = VSTGUI::kLButton;
    struct Case {
        const char* name;
        const char* skin;
        float start;
        std::vector<CPoint> moves;
        std::int32_t buttons;
        float expected;
        Lines outer;
        Lines log;
    };
    // The listener hears a value only when it changes, while the script hears each move that
    // yields one. Past the end, 0.5 plus 100 pixels reaches 1 on the first move, and the next two
    // add only script lines. In the last case, 10 up and then 9 up with 1 to the right both make
    // 10 steps, or 0.05.
    const Case cases[] = {
        { "up", "", 0.0f, { { 20, -20 } }, left, 0.25f, { "begin 3", "value 3 0.25", "end 3" }, { "whenChanged:0.25" } },
        { "fine", "", 0.0f, { { 20, -20 } }, left | VSTGUI::kShift, 0.025f, { "begin 3", "value 3 0.025", "end 3" },
          { "whenChanged:0.025" } },
        { "right", "dragDirection = 2\n", 0.0f, { { 70, 30 } }, left, 0.25f, { "begin 3", "value 3 0.25", "end 3" },
          { "whenChanged:0.25" } },
        { "vertical only for a horizontal knob", "dragDirection = 0\n", 0.0f, { { 20, -20 } }, left, 0.0f,
          { "begin 3", "end 3" }, {} },
        { "scaled", "dragScale = 2\n", 0.0f, { { 20, -20 } }, left, 0.5f, { "begin 3", "value 3 0.5", "end 3" },
          { "whenChanged:0.5" } },
        { "past the end", "", 0.5f, { { 20, -70 }, { 20, -170 }, { 20, -270 } }, left, 1.0f,
          { "begin 3", "value 3 1", "end 3" }, { "whenChanged:1", "whenChanged:1", "whenChanged:1" } },
        { "same step", "", 0.0f, { { 20, 20 }, { 21, 21 } }, left, 0.05f, { "begin 3", "value 3 0.05", "end 3" },
          { "whenChanged:0.05", "whenChanged:0.05" } },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skin sets belong to a class, so a new class name per case keeps one case's dragDirection
        // or dragScale out of the next.
        const std::string className = "Drag" + std::to_string(index++);
        std::string extra;
        // An empty case adds no line at all; prefixing it would leave a class name with a dot and
        // no key.
        if (c.skin[0] != '\0')
            extra = className + "." + c.skin;
        CustomKnob* knob = addKnob(className, extra, c.start);
        ASSERT_NE(knob, nullptr);
        mouseDown({ 20, 30 }, left);
        for (const CPoint& point : c.moves)
            mouseMove(point, c.buttons);
        mouseUp(c.moves.back(), left);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-6);
        EXPECT_EQ(outerEvents(), c.outer);
        EXPECT_TRUE(sameLines(logLines(), c.log));
        // Three events are a begin, a value and an end. The case with only two moves the knob
        // nowhere, so it has no automated value to compare.
        if (c.outer.size() == 3) {
            ASSERT_FALSE(automated(CustomKnobTestHelpers::kTag).empty());
            EXPECT_NEAR(automated(CustomKnobTestHelpers::kTag).back(), c.expected, 1e-6);
        }
        removeKnob();
    }
}

// With notifyOnEndEditOnly the value still follows the pointer, but the engine, the listener and
// the script hear of it only on release. The three moves cover 30 pixels in all, and 30 / 200 =
// 0.15.
TEST_F(KnobItem, EndOnlyModeTellsOnceAtTheRelease)
{
    CustomKnob* knob = addKnob("EndOnly");
    script("k.notifyOnEndEditOnly = true;");
    // Setting up the knob may already have automated the parameter, so the test compares counts
    // with this one rather than with zero.
    const std::size_t automatedBefore = automated(CustomKnobTestHelpers::kTag).size();
    mouseDown({ 20, 30 });
    for (double y : { 20.0, 10.0, 0.0 })
        mouseMove({ 20, y });
    EXPECT_NEAR(knob->getValue(), 0.15, 1e-6) << "the knob follows the pointer";
    EXPECT_EQ(outerEvents(), Lines { "begin 3" });
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(automated(CustomKnobTestHelpers::kTag).size(), automatedBefore);
    mouseUp({ 20, 0 });
    EXPECT_EQ(outerEvents(), (Lines { "value 3 0.15", "end 3" }));
    EXPECT_TRUE(sameLines(logLines(), Lines { "whenChanged:0.15" }));
    EXPECT_EQ(automated(CustomKnobTestHelpers::kTag).size(), automatedBefore + 1);
    EXPECT_EQ(script("k.notifyOnEndEditOnly"), "true");
}

// A script handler for the release runs while the gesture is still open. The order can't be read
// from two separate records, so a hook on the end of the gesture notes how long the log is at that
// moment.
TEST_F(KnobItem, TheReleaseIsLoggedBeforeTheGestureEnds)
{
    addKnob("Release");
    script("k.whenRelease = function(x, y) { log('whenRelease', x, y); };"
           "k.whenClick = function() { log('whenClick'); }; k.whenDrag = function() { log('whenDrag'); };");
    std::size_t linesAtEnd = 0;
    outer->onEndEdit = [&] { linesAtEnd = logLines().size(); };
    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseUp({ 20, 20 });
    EXPECT_TRUE(sameLines(logLines(), Lines { "whenChanged:0.05", "whenRelease:20:20" }))
        << "no click or drag notifications either";
    // Both the change and the release were in the log by then; a release logged after the end
    // would give 1 here.
    EXPECT_EQ(linesAtEnd, 2u);
    EXPECT_EQ(outerEvents(), (Lines { "begin 3", "value 3 0.05", "end 3" }));
}

// A press with Control opens the gesture, writes the default and ends it, so no release is needed.
// Bound knobs take the default from the parameter, unbound ones from their own defaultValue.
TEST_F(KnobItem, AControlClickSetsTheDefaultInOneGesture)
{
    answeringRoot().defaults[CustomKnobTestHelpers::kTag] = 0.7f;
    CustomKnob* bound = addKnob("Reset", {}, 0.2f);
    EXPECT_EQ(mouseDown({ 20, 30 }, VSTGUI::kLButton | VSTGUI::kControl),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(bound->getValue(), 0.7f);
    EXPECT_EQ(outerEvents(), (Lines { "begin 3", "value 3 0.7", "end 3" }));
    EXPECT_EQ(logLines(), Lines { "whenChanged:0.7" });
    // 0.7 has no exact float form; this is the float's value as the script prints it in double
    // precision.
    EXPECT_EQ(script("k.defaultValue"), "0.699999988079071");
    removeKnob();

    // Tag -1 means no parameter, so the 0.7 set for the bound knob must not reach this one.
    script("var u = new Knob('Reset', -1); window.addView(u); u.x = 0; u.y = 0; u.value = 0.5;");
    auto* unbound = dynamic_cast<CustomKnob*>(answeringRoot().getControls("Reset").back());
    ASSERT_NE(unbound, nullptr);
    mouseDown({ 20, 30 }, VSTGUI::kLButton | VSTGUI::kControl);
    EXPECT_FLOAT_EQ(unbound->getValue(), 0.0f) << "the control's own default";
    script("u.defaultValue = 0.25;");
    mouseDown({ 20, 30 }, VSTGUI::kLButton | VSTGUI::kControl);
    EXPECT_FLOAT_EQ(unbound->getValue(), 0.25f);
}

TEST_F(KnobItem, ARightPressIsLeftAlone)
{
    CustomKnob* knob = addKnob("Right", {}, 0.4f);
    script("k.whenRightClick = function() { log('right'); };");
    // The handler needs a modifiable lvalue for the point. Dereferencing the unique_ptr gives one,
    // and the point lives until the end of the full expression.
    EXPECT_EQ(knob->onMouseDown(*std::make_unique<CPoint>(20, 30), VSTGUI::kRButton), VSTGUI::kMouseEventNotHandled);
    mouseDown({ 20, 30 }, VSTGUI::kRButton);
    mouseUp({ 20, 30 }, VSTGUI::kRButton);
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(outerEvents().empty());
    EXPECT_FALSE(knob->isEditing());
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
}

// The range 0 to 1 is enforced for dragging the handle but not for writes from a script, which
// keep 1.5 as given. When both handles lie on the same spot, the press takes the start handle.
TEST_F(KnobItem, TheSecondaryArcStartIsDraggedAndClampedButScriptWritesAreNot)
{
    CustomKnob* knob = addKnob("Arc", "Arc.secondaryArcLineWidth = 2\nArc.secondaryArcHandleStartLength = 6\n"
                                      "Arc.secondaryArcHandleEndLength = 6\nArc.secondaryArcInsetX = 6\n"
                                      "Arc.secondaryArcInsetY = 6\n");
    script("k.whenSecondaryArcStartChanged = function(v) { log('start', v); };"
           "k.whenSecondaryArcEndChanged = function(v) { log('end', v); };"
           "k.secondaryArcStart = 0.5; k.secondaryArcEnd = 0.5;");
    // Script writes to the arc are announced too, because the handlers were assigned earlier in
    // the same script.
    EXPECT_EQ(logLines(), (Lines { "start:0.5", "end:0.5" }));
    clearLog();
    RecordingDrawContext recorder(CRect(0, 0, 400, 300));
    // The knob is drawn before the handle points are read, so that they are read for the arc as
    // just written, with both ends at 0.5.
    knob->draw(&recorder);
    const CPoint handle = knob->getStartHandlePoint();
    EXPECT_EQ(handle, knob->getEndHandlePoint()) << "both handles at one place";
    mouseDown(handle);
    mouseMove({ handle.x, handle.y - 200 });
    mouseUp({ handle.x, handle.y - 200 });
    EXPECT_EQ(logLines(), Lines { "start:1" }) << "the start is dragged, clamped to the range";
    // The drag belongs to the arc's start alone: the knob's value and the arc's end stay where
    // they were.
    EXPECT_FLOAT_EQ(knob->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(knob->getSecondaryArcEnd(), 0.5f);
    clearLog();
    EXPECT_EQ(script("k.secondaryArcStart = 1.5; k.secondaryArcStart"), "1.5");
    EXPECT_EQ(logLines(), Lines { "start:1.5" });
    clearLog();
    // Turning off wantChangesNotifications leaves the arc's own notifications on.
    script("k.wantChangesNotifications = false; k.secondaryArcEnd = 0.25;");
    EXPECT_EQ(logLines(), Lines { "end:0.25" }) << "not gated by the change switch";
}

// Scaled lengths are cut to whole pixels: at 1.5, 2 becomes 3, 7 becomes 10 (from 10.5) and the
// default 1 stays 1 (from 1.5).
TEST_F(KnobItem, SkinSetsAreScaledWithVariantRules)
{
    Vudarar::GuiProperties::setUiScale({}, 1.5f);
    CustomKnob* knob = addKnob("Scaled", "Scaled.arcLineWidth = 2\nScaled.markLength = 7\nScaled.dragDirection = 2\n"
                                         "Scaled.arcColor = #FF0000\nScaled.discFrameColor = #00FF00\n"
                                         "Scaled.markColor.hover = #0000FF\n");
    const auto* plain = knob->getCustomProperties(VARIANT_NONE);
    const auto* hover = knob->getCustomProperties(VARIANT_HOVER);
    EXPECT_EQ(plain->arcLineWidth, 3);
    EXPECT_EQ(plain->markLength, 10);
    EXPECT_EQ(plain->dragDirection, 2);
    EXPECT_EQ(hover->arcLineWidth, 1) << "a missing hover length is the built-in default, scaled 1 → 1";
    EXPECT_EQ(hover->arcColor, VSTGUI::CColor(255, 0, 0, 255)) << "a missing hover colour is the plain one";
    // An exception to the colour rule above: the frame colour of the disc isn't taken from the
    // plain set, so without a hover entry it is transparent.
    EXPECT_EQ(hover->discFrameColor, Vudarar::GuiProperties::transparentColor);
    EXPECT_EQ(hover->markColor, VSTGUI::CColor(0, 0, 255, 255));
    // Inheritance goes one way only. A colour given just for hover leaves the plain one at its
    // default.
    EXPECT_EQ(plain->markColor, Vudarar::GuiProperties::defaultColor);
    EXPECT_EQ(knob->getCustomProperties("hover"), hover) << "variants are sets by their text";
    EXPECT_EQ(knob->getCustomProperties("default"), plain);
}

// A step count of zero or below is replaced by 200, and so is a missing one. Without a size or a
// bitmap, the view is a single pixel.
TEST_F(KnobItem, TheViewAndStepsComeFromTheItemSkin)
{
    // The strip is 400 pixels high and holds 10 frames, so one frame, and with it the view, is 40
    // by 40: from (5, 6) to (45, 46).
    const std::string strip = bitmap("strip.png", 40, 400);
    struct Case {
        const char* name;
        std::string skin;
        CRect view;
        std::int32_t steps;
        std::int32_t frames;
    };
    const Case cases[] = {
        { "Plain", "Plain.size = 30x20\nPlain.position = 3x4\n", CRect(3, 4, 33, 24), 200, 1 },
        { "Strip", "Strip.backgroundBitmap = " + strip + "\nStrip.numFrames = 10\nStrip.position = 5x6\n",
          CRect(5, 6, 45, 46), 200, 10 },
        { "Bare", "", CRect(0, 0, 1, 1), 200, 1 },
        { "Zero", "Zero.numSteps = 0\n", CRect(0, 0, 1, 1), 200, 1 },
        { "Negative", "Negative.numSteps = -5\n", CRect(0, 0, 1, 1), 200, 1 },
        { "Few", "Few.numSteps = 50\n", CRect(0, 0, 1, 1), 50, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skin(c.skin);
        script(std::string("var c = new Knob('") + c.name + "', -1); window.registerView(c);");
        auto* knob = item<CustomKnob>(c.name);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->getViewSize(), c.view);
        EXPECT_EQ(knob->getNumSteps(), c.steps);
        EXPECT_EQ(knob->getFrameCount(), c.frames);
    }
}

// The skin supplies only the initial mode; a later script write replaces it.
TEST_F(KnobItem, ABipolarSkinSetsTheModeAndScriptsMayChangeIt)
{
    skin("Bi.size = 40x40\nBi.bipolar = true\n");
    EXPECT_EQ(script("var b = new Knob('Bi', -1); window.addView(b); b.knobMode"), "1");
    EXPECT_EQ(script("b.knobMode = 2; b.knobMode"), "2");
}

// The inset of 4 makes x = 4 the first column that responds and x = 2 a miss. The drag that
// follows is 20 pixels long and would add 0.1 if the press had been taken.
TEST_F(KnobItem, TheMouseAreaIsInset)
{
    CustomKnob* knob = addKnob("Inset", "Inset.mouseableAreaInset = 4x2\n", 0.5f);
    EXPECT_FALSE(knob->hitTest(CPoint(2, 20)));
    EXPECT_TRUE(knob->hitTest(CPoint(4, 20)));
    mouseDown({ 2, 20 });
    mouseMove({ 2, 0 });
    mouseUp({ 2, 0 });
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(outerEvents().empty());
    EXPECT_FALSE(knob->isEditing());
}

// Since the sets are shared, writing a skin property through one knob changes it for the other
// knob of the class as well.
TEST_F(KnobItem, KnobsOfOneClassShareTheirSetsAndScriptWrites)
{
    Vudarar::GuiProperties::setUiScale({}, 1.5f);
    skin("Twin.size = 40x40\nTwin.arcLineWidth = 2\n");
    script("var a = new Knob('Twin', -1); window.addView(a); var b = new Knob('Twin', -1); window.addView(b);");
    const auto twins = answeringRoot().getControls("Twin");
    ASSERT_EQ(twins.size(), 2u);
    auto* first = dynamic_cast<CustomKnob*>(twins[0]);
    auto* second = dynamic_cast<CustomKnob*>(twins[1]);
    EXPECT_EQ(first->getCustomProperties(VARIANT_NONE), second->getCustomProperties(VARIANT_NONE));
    EXPECT_EQ(first->getProperties(VARIANT_HOVER), second->getProperties(VARIANT_HOVER));
    // The script reads the scaled length: 2 * 1.5 = 3. A write goes in as it is, so the 5 below
    // stays 5 rather than becoming 7.
    EXPECT_EQ(script("a.arcLineWidth"), "3");
    EXPECT_EQ(script("a.arcLineWidth = 5; b.arcLineWidth"), "5") << "written unscaled, shared by the class";
    EXPECT_EQ(script("a.secondaryArcLineWidth = 2; b.secondaryArcLineWidth"), "2");
    EXPECT_EQ(first->getCustomProperties(VARIANT_HOVER)->arcLineWidth, 1) << "the hover set keeps its own";
}

// Samples two points on the circle at a value of 0.25: the eight o'clock position, which the arc
// has already covered, and three o'clock, which it hasn't reached.
TEST_F(KnobItem, TheArcIsDrawnInTheArcColour)
{
    CustomKnob* knob = addKnob("Probe", "Probe.arcColor = #FF0000\nProbe.arcLineWidth = 4\nProbe.hasHover = false\n"
                                        "Probe.markWidth = 0\n",
                               0.25f);
    ASSERT_NE(knob, nullptr);
    const juce::Image image = render();
    // Points on the arc's circle (radius 18 around the centre (20, 20)), y grows downwards.
    const auto at = [&](double degrees) {
        // Angles run counterclockwise from three o'clock. The sine is subtracted because y grows
        // downwards, so 210 degrees lands at about (4, 29), the lower left.
        const double radians = degrees * M_PI / 180.0;
        return image.getPixelAt(static_cast<int>(std::lround(20 + 18 * std::cos(radians))),
                                static_cast<int>(std::lround(20 - 18 * std::sin(radians))));
    };
    const juce::Colour eight = at(210.0);
    const juce::Colour three = at(0.0);
    EXPECT_GT(eight.getRed(), 200) << eight.toString();
    EXPECT_LT(eight.getGreen(), 60) << eight.toString();
    // Only an opaque red pixel counts as the arc here; a background of another colour or a
    // transparent one passes.
    EXPECT_FALSE(three.getRed() > 200 && three.getGreen() < 60 && three.getAlpha() > 200) << three.toString();
}

// A change that comes from the engine updates the value without a gesture, a listener event or a
// script call, so it isn't sent back to where it came from.
TEST_F(KnobItem, AnEngineChangeMovesTheKnobSilently)
{
    CustomKnob* knob = addKnob("Follow");
    answeringRoot().updateControlsForParameter(CustomKnobTestHelpers::kTag, 0.6f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(outerEvents().empty());
}

} // namespace
} // namespace Felu::Test
