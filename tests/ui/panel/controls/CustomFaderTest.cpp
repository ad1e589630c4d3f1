// The panel fader: pointer positions to values on horizontal, vertical, reversed
// and stepped tracks, Shift, the end of the track, presses it does not take, the
// reset click, shared sets and geometry, hover colours, the handle's pixels, and
// tracks too small to divide by.

#include "tests/support/ui/ToolkitRender.h"
#include "tests/support/ui/ValueControlRig.h"
#include "ui/panel/controls/CustomFader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using Vudarar::CustomFader;
using Vudarar::VARIANT_HOVER;
using Vudarar::VARIANT_NONE;

namespace CustomFaderTestHelpers {
// The expected listener lines spell this number out, as in "begin 5" and "value 5 0.5", so
// changing it means changing those strings too.
constexpr std::int32_t kTag = 5;
} // namespace CustomFaderTestHelpers

// Keeps the fader under test in the script global `f`. Tests place it through addFader(), and
// those that need the origin free for another fader call removeFader() first.
class FaderItem : public ValueControlRig {
protected:
    // A fader `f` of `className` at the origin bound to CustomFaderTestHelpers::kTag with the value `value`,
    // logging "whenChanged"; the skin lines come first.
    CustomFader* addFader(const std::string& className, const std::string& lines, float value = 0.0f)
    {
        skin(lines);
        script("var f = new Fader('" + className + "', " + std::to_string(CustomFaderTestHelpers::kTag)
               + "); window.addView(f); f.x = 0; f.y = 0; f.whenChanged = function(v) { log('whenChanged', v); };");
        bind();
        // The value is set once the handler and the binding are in place, so this write can itself
        // leave messages. The two calls below drop them, and a test then sees just what its own
        // pointer events cause.
        script("f.value = " + std::to_string(value) + ";");
        clearLog();
        // Reading the listener's events also empties them, so a call that ignores the result
        // serves as a reset.
        outerEvents();
        return item<CustomFader>(className);
    }
    // Destroys the fader so that the next one put at the origin receives the pointer, then drops
    // whatever the removal left in the log and the listener.
    void removeFader()
    {
        script("f.destroy();");
        clearLog();
        outerEvents();
    }
};

// Each case starts at 0.6, which is none of the expected values, so a move that did nothing would
// show. On a 104-pixel track the values run over pixels 2 to 102: x = 52 gives (52 - 2) / 100 =
// 0.5.
TEST_F(FaderItem, ThePointerPositionIsTheValue)
{
    struct Case {
        const char* name;
        const char* geometry;
        CPoint where;
        float expected;
    };
    // Vertical tracks have 1 at the top unless reversed. In the stepped case, five steps make four
    // intervals: x = 14.5 is 0.125 of the way, halfway between 0 and 0.25, and goes to the upper
    // one.
    const Case cases[] = {
        { "horizontal", "size = 104x20", { 52, 10 }, 0.5f },
        { "vertical top", "size = 20x104\nC.isHorizontal = false", { 10, 2 }, 1.0f },
        { "vertical bottom", "size = 20x104\nC.isHorizontal = false", { 10, 102 }, 0.0f },
        { "reversed top", "size = 20x104\nC.isHorizontal = false\nC.isReversed = true", { 10, 2 }, 0.0f },
        { "reversed bottom", "size = 20x104\nC.isHorizontal = false\nC.isReversed = true", { 10, 102 }, 1.0f },
        { "stepped", "size = 104x20\nC.numSteps = 5", { 14.5, 10 }, 0.25f },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string className = "Pos" + std::to_string(index++);
        // The case text names the class as "C", and the first key gets its "C." here. The loop
        // puts the real class name in place of each "C", so every case has a skin class of its
        // own.
        std::string lines = std::string("C.") + c.geometry + "\n";
        for (std::size_t at = lines.find("C."); at != std::string::npos; at = lines.find("C.", at + 1))
            lines.replace(at, 1, className);
        CustomFader* fader = addFader(className, lines, 0.6f);
        ASSERT_NE(fader, nullptr);
        // Pressed inside the track, then moved to the point (a press on the track's last row is outside it).
        const CPoint inside = fader->getViewSize().getCenter();
        mouseDown(inside);
        // This read also takes away the "begin" and whatever the press sent, which leaves only the
        // move and the release for the comparison below.
        EXPECT_EQ(outerEvents().front(), "begin 5");
        clearLog();
        mouseMove(c.where);
        EXPECT_NEAR(fader->getValue(), c.expected, 1e-6);
        mouseUp(c.where);
        std::ostringstream value;
        value << "value 5 " << c.expected;
        EXPECT_EQ(outerEvents(), (Lines { value.str(), "end 5" }));
        // One move gives one whenChanged; the release adds none.
        EXPECT_EQ(logLines().size(), 1u);
        EXPECT_NEAR(automated(CustomFaderTestHelpers::kTag).back(), c.expected, 1e-6);
        removeFader();
    }
}

// The sweep starts before pixel 2 and ends after pixel 102, so it covers both clamped ends as well
// as the positions between them. A set keeps each value once, and quarters are exact in a float,
// so the comparison needs no tolerance.
TEST_F(FaderItem, StepsAllowOnlyTheirValues)
{
    CustomFader* fader = addFader("Steps", "Steps.size = 104x20\nSteps.numSteps = 5\n");
    std::set<float> seen;
    mouseDown({ 3, 10 });
    for (double x = 0; x <= 110; x += 0.75) {
        mouseMove({ x, 10 });
        seen.insert(fader->getValue());
    }
    mouseUp({ 110, 10 });
    EXPECT_EQ(seen, (std::set<float> { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }));
}

// With Shift the value goes a tenth of the distance to where the pointer stands. From 0.2, a
// pointer at x = 102 stands for 1, so the result is 0.2 + 0.1 * (1 - 0.2) = 0.28.
TEST_F(FaderItem, ShiftMovesATenthOfTheWay)
{
    CustomFader* fader = addFader("Fine", "Fine.size = 104x20\nFine.handleSize = 10x20\n", 0.2f);
    // The handle at 0.2 covers x 18..28: the press takes it without moving the value.
    mouseDown({ 20, 10 }, VSTGUI::kLButton | VSTGUI::kShift);
    clearLog();
    outerEvents();
    // Pins the starting point of the calculation, whatever the press did to the value.
    fader->setValue(0.2f);
    mouseMove({ 102, 10 }, VSTGUI::kLButton | VSTGUI::kShift);
    EXPECT_NEAR(fader->getValue(), 0.28, 1e-6);
    mouseUp({ 102, 10 });
}

// Moves are not filtered for an unchanged value: the three positions past pixel 102 all clamp to
// 1, and each is sent to the listener and the script.
TEST_F(FaderItem, PastTheEndEveryMoveSendsTheMaximum)
{
    CustomFader* fader = addFader("End", "End.size = 104x20\n");
    mouseDown({ 52, 10 });
    // Clears the script log alone. The listener still holds the "begin" and the 0.5 of the press,
    // which is why the two expected lists differ in length.
    clearLog();
    for (double x : { 150.0, 151.0, 152.0 })
        mouseMove({ x, 10 });
    mouseUp({ 152, 10 });
    EXPECT_FLOAT_EQ(fader->getValue(), 1.0f);
    EXPECT_EQ(outerEvents(), (Lines { "begin 5", "value 5 0.5", "value 5 1", "value 5 1", "value 5 1", "end 5" }));
    EXPECT_EQ(logLines(), (Lines { "whenChanged:1", "whenChanged:1", "whenChanged:1" }));
}

// Row 1 lies above the track, which starts two pixels in. The fader starts at 1, so a press taken
// at x = 52 would show as a change to 0.5.
TEST_F(FaderItem, APressOutsideTheTrackOpensNoGesture)
{
    CustomFader* fader = addFader("Outside", "Outside.size = 104x20\n", 1.0f);
    // onMouseDown() takes its point by non-const reference, so it needs a named variable rather
    // than a braced temporary.
    CPoint edge(52, 1);
    EXPECT_EQ(fader->onMouseDown(edge, VSTGUI::kLButton), VSTGUI::kMouseEventNotHandled);
    mouseDown(edge);
    mouseUp(edge);
    EXPECT_FALSE(fader->isEditing());
    EXPECT_TRUE(outerEvents().empty());
    EXPECT_FLOAT_EQ(fader->getValue(), 1.0f);
}

// The default comes from the parameter for a bound fader and from the fader itself for an unbound
// one. The press at x = 30 would stand for 0.28, so 0.7 can't come from the position.
TEST_F(FaderItem, AControlClickSetsTheDefault)
{
    answeringRoot().defaults[CustomFaderTestHelpers::kTag] = 0.7f;
    CustomFader* fader = addFader("Reset", "Reset.size = 104x20\n", 0.2f);
    EXPECT_EQ(mouseDown({ 30, 10 }, VSTGUI::kLButton | VSTGUI::kControl),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(fader->getValue(), 0.7f);
    // The whole gesture is over within the press, and the returned code asks for no further move
    // or release events, so no mouseUp() follows.
    EXPECT_EQ(outerEvents(), (Lines { "begin 5", "value 5 0.7", "end 5" }));
    removeFader();

    // Tag -1 leaves this fader without a parameter. Its own default is 0 until the script writes
    // another.
    script("var u = new Fader('Reset', -1); window.addView(u); u.x = 0; u.y = 0; u.value = 0.5;");
    auto* unbound = item<CustomFader>("Reset");
    mouseDown({ 30, 10 }, VSTGUI::kLButton | VSTGUI::kControl);
    EXPECT_FLOAT_EQ(unbound->getValue(), 0.0f);
    EXPECT_EQ(script("u.defaultValue = 0.25; u.defaultValue"), "0.25");
    mouseDown({ 30, 10 }, VSTGUI::kLButton | VSTGUI::kControl);
    EXPECT_FLOAT_EQ(unbound->getValue(), 0.25f);
}

// Comparing pointers proves that both faders use the same set objects, not equal copies.
TEST_F(FaderItem, FadersOfOneClassShareTheirSets)
{
    // The expected lengths are the skin's doubled: a strip of 3 becomes 6 and a border of 2
    // becomes 4. Colours are unaffected.
    Vudarar::GuiProperties::setUiScale({}, 2.0f);
    skin("Twin.size = 104x20\nTwin.stripWidth = 3\nTwin.borderWidth = 2\nTwin.borderColor = #00FF00\n");
    script("var a = new Fader('Twin', -1); window.addView(a); var b = new Fader('Twin', -1); window.addView(b);");
    const auto twins = answeringRoot().getControls("Twin");
    ASSERT_EQ(twins.size(), 2u);
    auto* first = dynamic_cast<CustomFader*>(twins[0]);
    auto* second = dynamic_cast<CustomFader*>(twins[1]);
    EXPECT_EQ(first->getCustomProperties(VARIANT_NONE), second->getCustomProperties(VARIANT_NONE));
    EXPECT_EQ(first->getCustomGlobalProperties(), second->getCustomGlobalProperties());
    EXPECT_EQ(first->getCustomGlobalProperties()->stripWidth, 6);
    EXPECT_EQ(first->getCustomGlobalProperties()->handleRange, CRect(0, 0, 208, 40)) << "the item rectangle, scaled";
    EXPECT_EQ(first->getCustomProperties(VARIANT_NONE)->borderWidth, 4);
    EXPECT_EQ(first->getCustomProperties(VARIANT_HOVER)->borderWidth, 2) << "built-in default 1, scaled";
    // A hover colour missing from the skin is taken from the plain set, whereas the missing hover
    // border width above falls back to the built-in default.
    EXPECT_EQ(first->getCustomProperties(VARIANT_HOVER)->borderColor, VSTGUI::CColor(0, 255, 0, 255));
    EXPECT_EQ(first->getCustomProperties(VARIANT_NONE)->backgroundColor, Vudarar::GuiProperties::defaultColor);
}

// The 10-pixel handle has 104 - 10 = 94 pixels to travel. At 0.5 its left edge is at 47, so it
// fills columns 47 to 56, and the columns on either side must show the black around it.
TEST_F(FaderItem, TheHandleIsDrawnWhereTheValueIs)
{
    CustomFader* fader = addFader("Probe", "Probe.size = 104x20\nProbe.handleSize = 10x20\nProbe.hasHover = false\n"
                                           "Probe.handleBorderColor = #FF0000\nProbe.handleBackgroundColor = #FF0000\n"
                                           "Probe.borderColor = #000000\nProbe.backgroundColor = #000000\n"
                                           "Probe.fillColor = #000000\n",
                                  0.5f);
    ASSERT_NE(fader, nullptr);
    const juce::Image image = render();
    const VSTGUI::CColor red { 255, 0, 0, 255 };
    const VSTGUI::CColor black { 0, 0, 0, 255 };
    for (int x = 47; x <= 56; ++x)
        EXPECT_TRUE(pixelIs(image, x, 10, red)) << x;
    EXPECT_TRUE(pixelIs(image, 46, 10, black));
    EXPECT_TRUE(pixelIs(image, 57, 10, black));
}

// A hover set doesn't inherit the plain bitmap but does inherit the plain colours. The same pixel,
// inside the handle at 47 to 56, therefore goes from the blue of the bitmap to the red of the
// colour.
TEST_F(FaderItem, AHandleBitmapWithoutAHoverFormGivesTheColoursWhileHovered)
{
    const std::string blue = bitmap("handle.png", 10, 20, juce::Colours::blue);
    CustomFader* fader = addFader("Hover", "Hover.size = 104x20\nHover.handleSize = 10x20\nHover.handleBitmap = " + blue
                                               + "\nHover.handleBorderColor = #FF0000\n"
                                                 "Hover.handleBackgroundColor = #FF0000\n",
                                  0.5f);
    EXPECT_NE(fader->getCustomProperties(VARIANT_NONE)->handleBitmap, nullptr);
    EXPECT_EQ(fader->getCustomProperties(VARIANT_HOVER)->handleBitmap, nullptr);
    EXPECT_EQ(fader->getCustomProperties(VARIANT_HOVER)->handleBackgroundColor, VSTGUI::CColor(255, 0, 0, 255));
    EXPECT_TRUE(pixelIs(render(), 50, 10, VSTGUI::CColor(0, 0, 255, 255)));
    // No button is held, so this only hovers and opens no gesture.
    mouseMove({ 50, 10 }, 0);
    EXPECT_TRUE(fader->hovered);
    EXPECT_TRUE(pixelIs(render(), 50, 10, VSTGUI::CColor(255, 0, 0, 255)));
}

// -1 lies outside the 0 to 1 range and so can't be confused with a real position.
TEST_F(FaderItem, TheValueIsUnsetUntilSomethingSetsIt)
{
    skin("Fresh.size = 104x20\n");
    EXPECT_EQ(script("new Fader('Fresh', 5).value"), "-1");
}

// One step leaves numSteps - 1 = 0 intervals, and a handle as large as its track leaves no
// distance to travel. Either would give infinity or NaN if divided by directly.
TEST_F(FaderItem, DegenerateStepsAndTracksSendOnlyFiniteValues)
{
    struct Case {
        const char* className;
        const char* lines;
        CPoint press;
        CPoint move;
    };
    const Case cases[] = {
        { "OneStep", "OneStep.size = 104x20\nOneStep.numSteps = 1\n", { 30, 10 }, { 60, 10 } },
        { "Tiny", "Tiny.size = 3x3\nTiny.handleSize = 3x3\n", { 1, 1 }, { 2, 2 } },
        { "TinyReversed", "TinyReversed.size = 3x3\nTinyReversed.handleSize = 3x3\nTinyReversed.isReversed = true\n",
          { 1, 1 }, { 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        CustomFader* fader = addFader(c.className, c.lines, 0.5f);
        mouseDown(c.press);
        mouseMove(c.move);
        // Shift computes its value by another path, so it is tried on the same geometry.
        mouseMove(c.move, VSTGUI::kLButton | VSTGUI::kShift);
        mouseUp(c.move);
        const Lines events = outerEvents();
        // At least a begin, one value and an end; the exact number of values is left open.
        EXPECT_GE(events.size(), 3u);
        for (float value : automated(CustomFaderTestHelpers::kTag))
            EXPECT_TRUE(std::isfinite(value)) << value;
        EXPECT_TRUE(std::isfinite(fader->getValue()));
        removeFader();
    }
    // Confirms that a destroyed fader can no longer be found by its class, which the reuse of the
    // origin in the loop relies on.
    EXPECT_EQ(item<CustomFader>("OneStep"), nullptr);
}

} // namespace
} // namespace Felu::Test
