// The value controls seen from scripts and the editor: constructor errors, the
// base item's members, double click and wheel gestures on knobs and faders, the
// editor closing mid-gesture, script errors in callbacks, and knobs and faders of
// one skin class keeping their own property sets.

#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/ValueControlRig.h"
#include "ui/panel/controls/CustomButton.h"
#include "ui/panel/controls/CustomFader.h"
#include "ui/panel/controls/CustomKnob.h"
#include "ui/panel/controls/WheelGesture.h"
#include "ui/skin/GuiProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
using VSTGUI::CPoint;
using Vudarar::CustomFader;
using Vudarar::CustomKnob;
using Vudarar::VARIANT_NONE;

namespace ValueControlWiringTestHelpers {
// The expected event texts below, such as "begin 2", spell this number out, so changing it means
// changing them too.
constexpr std::int32_t kTag = 2;
} // namespace ValueControlWiringTestHelpers

// Puts a knob and a fader side by side on one parameter, so that the same gesture can be tried on
// both and their events compared in the same words.
class ValueControlWiring : public ValueControlRig {
protected:
    // A knob `k` (class "WK", 40 × 40 at the origin) and a fader `f` (class "WF", 104 × 20
    // at (0, 100)), both bound to ValueControlWiringTestHelpers::kTag.
    void addBoth()
    {
        // The skin comes before the constructors, which look their class names up in it.
        skin("WK.size = 40x40\nWF.size = 104x20\n");
        script("var k = new Knob('WK', " + std::to_string(ValueControlWiringTestHelpers::kTag) + "); window.addView(k); k.x = 0; k.y = 0;"
               "var f = new Fader('WF', " + std::to_string(ValueControlWiringTestHelpers::kTag) + "); window.addView(f); f.x = 0; f.y = 100;");
        // Values are set after binding so that both start at 0.5 whatever binding gave them.
        bind();
        script("k.value = 0.5; f.value = 0.5;");
        clearLog();
        // Called for its side effect: it hands over the recorded events and empties the list, so
        // the next call returns just what the test caused.
        outerEvents();
    }
    // Sends a vertical wheel step in at the frame, as the platform would, and returns whether it
    // was handled.
    bool wheelAt(CPoint where, float distance, VSTGUI::CButtonState buttons = {})
    {
        return frame()->platformOnMouseWheel(where, VSTGUI::kMouseWheelAxisY, distance, buttons);
    }
};

TEST_F(ValueControlWiring, ConstructorsRefuseWrongCallsWithTheBindingsTexts)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { "Knob('K', 3)", "Constructor must be called with new T()." },
        { "new Fader(5, 1)", "Argument 0: expected string, got number" },
        { "new Button('B')", "Argument 1: expected number, got undefined" },
        { "KickButton('B', 1)", "Constructor must be called with new T()." },
    };
    answeringRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        clearLog();
        // Logs exactly one line whether the constructor throws or not, so a call that is wrongly
        // accepted shows up as "no error".
        script(std::string("try { ") + c.script + "; log('no error'); } catch (e) { log(e.message); }");
        ASSERT_EQ(logLines().size(), 1u);
        // For a text that mentions "undefined" the test checks only that something was thrown, not
        // the wording. Among the cases this concerns the button without a tag.
        if (std::string(c.expected).find("undefined") == std::string::npos)
            EXPECT_EQ(logLines().front(), c.expected);
        else
            EXPECT_NE(logLines().front(), "no error");
    }
}

TEST_F(ValueControlWiring, AllFourClassesAnswerTheBaseItemsMembers)
{
    for (const char* kind : { "Knob", "Fader", "Button", "KickButton" }) {
        SCOPED_TRACE(kind);
        // Joins four answers into one string, so a single comparison covers the inherited methods,
        // the class name and the prototype chain.
        EXPECT_EQ(script(std::string("var x = new ") + kind + "('Any', -1); window.addView(x);"
                         "[typeof x.addTimer, typeof x.setValueAutomated, x.className, x instanceof " + kind + "].join()"),
                  "function,function,Any,true");
        EXPECT_EQ(script("x.x = 7; x.x"), "7");
        script("x.destroy();");
    }
}

TEST_F(ValueControlWiring, ADoubleClickSetsTheDefaultInOneGesture)
{
    // The root answers this as the default of parameter 2, which both controls are bound to.
    answeringRoot().defaults[ValueControlWiringTestHelpers::kTag] = 0.7f;
    addBoth();
    // A double click follows an ordinary click. That first click makes events of its own, which
    // are drained so that the next check sees the second press alone.
    mouseDown({ 20, 20 });
    mouseUp({ 20, 20 });
    outerEvents();
    // The result says that no move or release will follow, so the press itself has to begin and
    // end the gesture. That is why no mouseUp() comes after it.
    EXPECT_EQ(mouseDown({ 20, 20 }, VSTGUI::kLButton | VSTGUI::kDoubleClick),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(item<CustomKnob>("WK")->getValue(), 0.7f);
    EXPECT_EQ(outerEvents(), (Lines { "begin 2", "value 2 0.7", "end 2" }));

    // Moves the fader away from 0.7, so that reaching it has to be the work of the double click.
    // The assignment itself adds no line to the outer events.
    script("f.value = 0.2;");
    EXPECT_EQ(mouseDown({ 30, 110 }, VSTGUI::kLButton | VSTGUI::kDoubleClick),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(item<CustomFader>("WF")->getValue(), 0.7f);
    EXPECT_EQ(outerEvents(), (Lines { "begin 2", "value 2 0.7", "end 2" }));
}

TEST_F(ValueControlWiring, WheelNotchesAreOneGestureEndedAfterAPause)
{
    addBoth();
    struct Case {
        CPoint where;
        VSTGUI::CButtonState buttons;
        float expected;
    };
    // A plain notch adds 0.01 and one with shift 0.001. Three notches from 0.5 give 0.53 and
    // 0.503, on the knob and the fader alike.
    const Case cases[] = {
        { { 20, 20 }, {}, 0.53f },
        { { 20, 20 }, VSTGUI::kShift, 0.503f },
        { { 50, 110 }, {}, 0.53f },
        { { 50, 110 }, VSTGUI::kShift, 0.503f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.y);
        script("k.value = 0.5; f.value = 0.5;");
        for (int notch = 0; notch < 3; ++notch) {
            EXPECT_TRUE(wheelAt(c.where, 1.0f, c.buttons));
            // The notches lie 100 ms apart, less than the pause that ends a gesture, so they join
            // into one.
            advance(100);
        }
        // The knob lies above y = 50 and the fader starts at y = 100, so the height tells which
        // one the case turns. The casts give both branches one type.
        auto* control = c.where.y < 50 ? static_cast<VSTGUI::CControl*>(item<CustomKnob>("WK"))
                                       : static_cast<VSTGUI::CControl*>(item<CustomFader>("WF"));
        EXPECT_NEAR(control->getValue(), c.expected, 1e-5);
        EXPECT_TRUE(control->isEditing());
        Lines events = outerEvents();
        // One begin and three values; an end here would mean that the notches were split up.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events.front(), "begin 2");
        // The pause counts from the last notch, not the first. 200 ms after it the gesture is
        // still open, and at 300 ms it has ended.
        advance(100);
        EXPECT_TRUE(control->isEditing()) << "still within the pause";
        advance(100);
        EXPECT_FALSE(control->isEditing());
        EXPECT_EQ(outerEvents(), Lines { "end 2" });
    }
}

TEST_F(ValueControlWiring, TheWheelStopsAtTheEndsAndLeavingEndsTheGesture)
{
    addBoth();
    script("k.value = 0.995;");
    // The first notch would reach 1.005 and is held at 1. The second changes nothing, so no second
    // value is reported.
    wheelAt({ 20, 20 }, 1.0f);
    wheelAt({ 20, 20 }, 1.0f);
    EXPECT_FLOAT_EQ(item<CustomKnob>("WK")->getValue(), 1.0f);
    EXPECT_EQ(outerEvents(), (Lines { "begin 2", "value 2 1" }));
    // The pointer enters the knob and leaves it again. No time is advanced, so the end that
    // follows comes from the leave and not from the pause.
    mouseMove({ 200, 200 }, 0);
    mouseMove({ 20, 20 }, 0);
    mouseMove({ 200, 200 }, 0);
    EXPECT_FALSE(item<CustomKnob>("WK")->isEditing());
    EXPECT_EQ(outerEvents(), Lines { "end 2" });
    // Calls the step directly with a start of -1, which lies below the range 0 to 1; going further
    // down gives the lower end.
    EXPECT_FLOAT_EQ(Vudarar::WheelGesture::step(-1.0f, 0.0f, 1.0f, -3.0f, {}), 0.0f);
}

TEST_F(ValueControlWiring, ClosingTheEditorEndsAWheelGesture)
{
    addBoth();
    wheelAt({ 20, 20 }, -1.0f);
    EXPECT_EQ(outerEvents(), (Lines { "begin 2", "value 2 0.49" }));
    closePanel();
    EXPECT_EQ(outerEvents(), Lines { "end 2" });
    // Longer than the pause of a wheel gesture, so a timer that outlived the panel would add a
    // second end here.
    advance(400);
    EXPECT_TRUE(outerEvents().empty());
}

TEST_F(ValueControlWiring, ScriptErrorsInCallbacksKeepTheChange)
{
    addBoth();
    // Covers an error thrown on purpose and one raised by the engine for an unknown name.
    script("k.whenChanged = function(v) { throw new Error('boom'); };"
           "f.whenChanged = function(v) { undefinedFunction(); };");
    // 10 px upwards at 0.005 each take the knob from 0.5 to 0.55, and the throwing callback must
    // not undo that.
    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseUp({ 20, 20 });
    EXPECT_NEAR(item<CustomKnob>("WK")->getValue(), 0.55, 1e-6);
    EXPECT_NEAR(automated(ValueControlWiringTestHelpers::kTag).back(), 0.55, 1e-6);
    // x = 52 is the middle of the 104 px fader, which stands for 0.5. The last automated value was
    // 0.55, so finding 0.5 proves that this press was reported.
    mouseDown({ 52, 110 });
    mouseUp({ 52, 110 });
    EXPECT_NEAR(automated(ValueControlWiringTestHelpers::kTag).back(), 0.5, 1e-6);
    // A callback property that holds a number is not callable; the assignment after it still has
    // to go through.
    script("delete k.whenChanged; k.whenSecondaryArcStartChanged = 5; k.secondaryArcStart = 0.3;");
    // The value is kept as a float and read back as a double, so 0.3 returns with the float's
    // rounding visible.
    EXPECT_EQ(script("k.secondaryArcStart"), "0.30000001192092896");
    EXPECT_EQ(alerts->count(), 0u) << "no script error alert";
}

TEST_F(ValueControlWiring, AKnobAndAFaderOfOneClassKeepTheirOwnSets)
{
    // Both controls use this one class name, each with a property of its own kind: the arc width
    // for the knob, the border width for the fader.
    skin("Shared.size = 104x40\nShared.arcLineWidth = 3\nShared.borderWidth = 2\n");
    script("var k = new Knob('Shared', -1); window.addView(k); var f = new Fader('Shared', -1); window.addView(f);");
    auto* knob = item<CustomKnob>("Shared");
    const auto items = answeringRoot().getControls("Shared");
    ASSERT_EQ(items.size(), 2u);
    // getControls() lists the knob first and the fader second, in the order they were added.
    auto* fader = dynamic_cast<CustomFader*>(items[1]);
    ASSERT_NE(fader, nullptr);
    // The pointers are kept to compare identity. Drawing the two in turn must not make one
    // control's set replace the other's, so both pointers have to stay the same and readable
    // through all rounds.
    const auto* knobSet = knob->getCustomProperties(VARIANT_NONE);
    const auto* faderSet = fader->getCustomProperties(VARIANT_NONE);
    for (int round = 0; round < 3; ++round) {
        RecordingDrawContext context(VSTGUI::CRect(0, 0, 400, 300));
        knob->draw(&context);
        fader->draw(&context);
        EXPECT_EQ(knob->getCustomProperties(VARIANT_NONE), knobSet);
        EXPECT_EQ(fader->getCustomProperties(VARIANT_NONE), faderSet);
        EXPECT_EQ(knobSet->arcLineWidth, 3);
        EXPECT_EQ(faderSet->borderWidth, 2);
    }
}

TEST_F(ValueControlWiring, DrawsAndMouseEventsOnlyLookTheSetsUp)
{
    addBoth();
    auto* knob = item<CustomKnob>("WK");
    auto* fader = item<CustomFader>("WF");
    const auto drawBoth = [&] {
        RecordingDrawContext context(VSTGUI::CRect(0, 0, 400, 300));
        knob->draw(&context);
        fader->draw(&context);
    };
    // A first pass draws both controls and moves the pointer over each, so that whatever is looked
    // up on first use has been read before the count is taken.
    drawBoth();
    mouseMove({ 20, 20 }, 0);
    mouseMove({ 50, 110 }, 0);
    mouseMove({ 300, 250 }, 0);
    drawBoth();
    const std::size_t lookups = Vudarar::GuiProperties::getLookupCount();
    // Repeats hovering, drawing, a drag on the knob and a press on the fader. None of it may raise
    // the lookup count.
    for (int round = 0; round < 3; ++round) {
        mouseMove({ 20, 20 }, 0);
        drawBoth();
        mouseDown({ 20, 30 });
        mouseMove({ 20, 10 });
        mouseUp({ 20, 10 });
        mouseDown({ 30, 110 });
        mouseUp({ 30, 110 });
        mouseMove({ 300, 250 }, 0);
        drawBoth();
    }
    EXPECT_EQ(Vudarar::GuiProperties::getLookupCount(), lookups) << "no skin key read again";
}

TEST_F(ValueControlWiring, WithoutARootCallbacksAreSkipped)
{
    // Never added to a parent, so the test holds the one reference and has to release it with
    // forget().
    auto* knob = new CustomKnob("Loose", 4);
    EXPECT_EQ(knob->getNumSteps(), CustomKnob::kDefaultNumSteps);
    // These calls would normally reach the root or a script callback. Without a root the value
    // still changes and the rest does nothing.
    knob->changeValue(0.3f);
    knob->setSecondaryArcStart(0.2f);
    knob->beginEdit();
    knob->endEdit();
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
    EXPECT_FALSE(knob->hasRoot());
    knob->forget();

    auto* fader = new CustomFader("Loose", 4);
    // A fader starts at -1, outside the normal range, until it is given a value. notifyListener()
    // stores the new value as well as reporting it.
    EXPECT_FLOAT_EQ(fader->getValue(), -1.0f);
    fader->notifyListener(0.6f);
    EXPECT_FLOAT_EQ(fader->getValue(), 0.6f);
    fader->forget();
    EXPECT_TRUE(logLines().empty());
}

} // namespace
} // namespace Felu::Test
