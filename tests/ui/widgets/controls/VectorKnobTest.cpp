// The vector knob: arc angles by mode, the second arc and its handles, the mark,
// drags through the frame's mouse entries, the notification policy, the reset
// click, hover and mouse area, and the skin-class knob's property sets.

#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/controls/VectorKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// Exercises the vector knob through two subclasses: one whose property set the tests edit in
// place, and one whose sets come from skin text. Geometry is checked on the draw calls as text or
// on the pixels of a rendered image; input goes through a 200x200 frame, so hover and the path of
// a drag take part. A listener logs begin, change and end lines, which pins the order of
// notifications. Values map to angles as 150 - 300 v degrees, counter-clockwise from twelve. Tests
// that read handle points draw the knob first.
const std::string DialClass = "DialKnob";
using DialKnob = VectorKnob<&DialClass>;

const CColor kArc { 250, 250, 250, 255 };

// A knob with one set for both variants that the test edits, as per-item knobs have.
class FixedKnob : public VectorKnobBase {
public:
    // The frame count is taken in this body because a virtual call from the base constructor would
    // not reach this class's getProperties. A test that swaps the background bitmap later has to
    // call updateFrameCount again.
    explicit FixedKnob(const CRect& size = CRect(0, 0, 40, 40)) : VectorKnobBase(size, nullptr, 0)
    {
        updateFrameCount();
    }

    // Variants are told apart by address, not by text: an equal copy of VARIANT_HOVER would get
    // null. Default and hover share one set, so an edit to it changes both looks.
    const IProperties* getProperties(const std::string& variant) override
    {
        return &variant == &VARIANT_NONE || &variant == &VARIANT_HOVER ? &properties : nullptr;
    }

    IProperties properties;
};

class LoggingListener : public CControlListener {
public:
    // The stream prints six significant digits, so 0.1f, stored as 0.100000001, is logged as
    // "changed 0.1".
    void valueChanged(CControl* control) override
    {
        std::ostringstream line;
        line << "changed " << control->getValue();
        log.push_back(line.str());
    }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }

    int changes() const
    {
        int count = 0;
        for (const auto& line : log)
            count += line.rfind("changed", 0) == 0 ? 1 : 0;
        return count;
    }

    std::vector<std::string> log;
};

// The angles "start->end" of the n-th arc drawn.
std::string arcAngles(CView& view, std::size_t n = 0)
{
    // The angles sit between the first ") ", which closes the rectangle, and the next space. Calls
    // other than arcs do not use up n, so n = 1 means the second arc even after a disc. With too
    // few arcs the result is "none".
    for (const auto& call : drawCalls(view)) {
        if (call.rfind("arc ", 0) != 0)
            continue;
        if (n-- > 0)
            continue;
        const std::size_t from = call.find(") ") + 2;
        return call.substr(from, call.find(' ', from) - from);
    }
    return "none";
}

class Knobs : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    }
    void TearDown() override
    {
        frame->forget();
        SkinFixture::TearDown();
    }

    // A knob on the frame at (0, 0, 40, 40), drawn once so that its value counts as shown.
    FixedKnob* addKnob()
    {
        // The frame takes over the knob's reference, so tests do not call forget on it; after
        // removeView the pointer must not be used.
        auto* knob = new FixedKnob();
        knob->setListener(&listener);
        frame->addView(knob);
        drawCalls(*knob);
        return knob;
    }

    CMouseEventResult press(CPoint where, CButtonState buttons = kLButton)
    {
        return frame->platformOnMouseDown(where, buttons);
    }
    void move(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseMoved(where, buttons); }
    void release(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseUp(where, buttons); }

    CFrame* frame = nullptr;
    LoggingListener listener;
};

TEST_F(Knobs, ValuesTurnIntoArcAnglesByMode)
{
    // Mode 0 fills from the value's angle to 150: 0.5 gives 150 - 150 = 0. Mode 1 fills between
    // the value and twelve o'clock: 0.75 gives the start 150 - 225 = -75, while 0.25 gives the end
    // 75, with twelve written as 360 at the start. Mode 2 draws a 4 degree sliver round the value:
    // 0.3 gives 60, so 58 to 62.
    const struct {
        std::int32_t mode;
        float value;
        const char* angles;
    } cases[] = {
        { 0, 0.0f, "150->150" },  { 0, 0.5f, "0->150" },   { 0, 1.0f, "-150->150" },
        { 1, 0.5f, "0->0" },      { 1, 0.75f, "-75->0" },  { 1, 0.25f, "360->75" },
        { 2, 0.3f, "58->62" },
    };
    for (const auto& c : cases) {
        FixedKnob knob;
        knob.setKnobMode(c.mode);
        knob.setValue(c.value);
        EXPECT_EQ(arcAngles(knob), c.angles) << "mode " << c.mode << " value " << c.value;
    }

    FixedKnob fresh;
    EXPECT_EQ(arcAngles(fresh), "210->150") << "the whole sweep before any value";

    FixedKnob free;
    free.setArcStartAngle(33);
    free.setArcEndAngle(44);
    free.setKnobMode(7);
    free.setValue(0.9f);
    EXPECT_EQ(arcAngles(free), "33->44") << "other modes leave the angles to the setters";
    free.setKnobMode(1);
    // Mode 1 sets the end to 0 and mode 0 sets it to 150, so 44 is gone. The start follows the
    // value 0.9 given under mode 7, 150 - 270 = -120, with no new setValue.
    free.setKnobMode(0);
    EXPECT_EQ(arcAngles(free), "-120->150") << "modes 0..2 reset the end angle";
}

TEST_F(Knobs, TheValueArcLightsItsHalfOfTheRing)
{
    FixedKnob knob;
    knob.properties.arcColor = kArc;
    knob.properties.arcLineWidth = 2;
    knob.setValue(0.5f);
    const juce::Image image = renderView(knob);
    ImageArtefact artefact(image, "knob-value-arc");
    // At 0.5 the arc covers the angles 0 to 150, on the left. The second box lies round the angle
    // 135, where x = 20 - 20 sin 135 = 5.9 and y = 34.1; the two boxes on the right mirror these
    // and must stay empty.
    EXPECT_GT(inkCount(image, CRect(0, 17, 3, 23), kTransparentCColor), 0) << "nine o'clock";
    EXPECT_GT(inkCount(image, CRect(4, 31, 9, 36), kTransparentCColor), 0) << "about half past seven";
    EXPECT_EQ(inkCount(image, CRect(37, 17, 40, 23), kTransparentCColor), 0) << "three o'clock";
    EXPECT_EQ(inkCount(image, CRect(31, 31, 36, 36), kTransparentCColor), 0) << "about half past four";
}

TEST_F(Knobs, TheSecondArcRunsFromItsStartThroughIncreasingAngles)
{
    FixedKnob knob;
    knob.properties.arcLineWidth = 0;
    knob.properties.secondaryArcLineWidth = 2;
    knob.properties.secondaryArcColor = kArc;
    knob.setSecondaryArcStart(0.8f);
    knob.setSecondaryArcEnd(0.2f);
    // Start 0.8 is 150 - 240 = -90, three o'clock, and end 0.2 is 90, nine o'clock. Angles grow
    // counter-clockwise, so this arc passes twelve; with the ends swapped below it runs from 90 to
    // 270 and passes six instead.
    EXPECT_EQ(arcAngles(knob), "-90->90");

    knob.setSecondaryArcStart(0.2f);
    knob.setSecondaryArcEnd(0.8f);
    const juce::Image image = renderView(knob);
    ImageArtefact artefact(image, "knob-second-arc");
    EXPECT_GT(inkCount(image, CRect(17, 37, 23, 40), kTransparentCColor), 0) << "six o'clock";
    EXPECT_EQ(inkCount(image, CRect(10, 0, 30, 4), kTransparentCColor), 0) << "twelve o'clock";
}

TEST_F(Knobs, TheMarkSpansItsShareOfTheLengthAtTheValue)
{
    FixedKnob knob;
    knob.properties.arcLineWidth = 0;
    knob.properties.markWidth = 1;
    knob.properties.markLength = 20;
    // A quarter of the 20 px mark is 5, taken from the outer end, so the line runs from radius 15
    // to radius 20.
    knob.properties.markLengthCoeff = 0.25f;
    for (float value : { 0.0f, 0.3f, 0.5f, 1.0f }) {
        knob.setValue(value);
        const auto calls = drawCalls(knob);
        ASSERT_FALSE(calls.empty());
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(calls.back().c_str(), "line (%lf,%lf)-(%lf,%lf)", &x0, &y0, &x1, &y1), 4)
            << calls.back();
        EXPECT_NEAR(std::hypot(x0 - 20, y0 - 20), 15.0, 1e-3) << value;
        EXPECT_NEAR(std::hypot(x1 - 20, y1 - 20), 20.0, 1e-3) << value;
        // The direction of the angle 150 - 300 v: x = -sin, y = -cos (counter-clockwise from twelve).
        const double angle = (150.0 - 300.0 * value) * M_PI / 180.0;
        EXPECT_NEAR(x1, 20 - 20 * std::sin(angle), 1e-3) << value;
        EXPECT_NEAR(y1, 20 - 20 * std::cos(angle), 1e-3) << value;
    }
    // With the second arc left at its default no handles are drawn either, so a line call here
    // could come from the mark.
    knob.properties.markWidth = 0;
    for (const auto& call : drawCalls(knob))
        EXPECT_EQ(call.find("line"), std::string::npos) << call;
}

TEST_F(Knobs, DrawingOrderAndTheBackgroundBitmapInsteadOfTheDisc)
{
    FixedKnob knob;
    knob.properties.discInsetX = 2;
    knob.properties.discInsetY = 3;
    knob.properties.discLineWidth = 1;
    knob.properties.secondaryArcLineWidth = 1;
    knob.properties.secondaryArcHandleStartLength = 4;
    knob.properties.markWidth = 2;
    CBitmap* lighting = makeSolidBitmap(40, 40, kWhiteCColor);
    knob.properties.lightingBitmap = lighting;
    knob.properties.lightingAlpha = 0.25f;
    knob.setValue(0.5f);
    std::vector<std::string> kinds;
    for (const auto& call : drawCalls(knob))
        kinds.push_back(call.substr(0, call.find(' ')));
    // Disc, value arc, second arc, its two handles, lighting bitmap, then the mark on top. The end
    // handle gets its line call although just the start handle was given a length.
    EXPECT_EQ(kinds, (std::vector<std::string> { "ellipse", "arc", "arc", "line", "line", "bitmap", "line" }));
    EXPECT_EQ(drawCalls(knob).front(), "ellipse (3,4,37,36) filled+stroked");
    EXPECT_NE(drawCalls(knob)[5].find("alpha 0.25"), std::string::npos);

    CBitmap* strip = makeFrameStrip(40, 40, { kBlackCColor, kRedCColor, kWhiteCColor });
    knob.properties.backgroundBitmap = strip;
    // The frame count is not renewed by swapping the bitmap, hence this call. 120 rows in a view
    // 40 high make 3 frames, and 0.5 picks frame 1, whose rows start at 40.
    knob.updateFrameCount();
    knob.setValue(0.5f);
    const auto calls = drawCalls(knob);
    EXPECT_EQ(calls.front(), "bitmap 40x120 at (0,0,40,40) from (0,40) alpha 1");
    EXPECT_EQ(calls[1].rfind("arc", 0), 0u) << "no disc over a background bitmap";
    // The test gives up its own references after the last draw that uses the bitmaps.
    strip->forget();
    lighting->forget();
}

TEST_F(Knobs, DragsAreAbsoluteStraightLineMoves)
{
    // The distance from the press point, right plus up, is divided by the step count, 100 by
    // default, and added to the start value; the result is held within min and max. Shift takes a
    // tenth: 30 right and 20 up from 0.5 is 0.5 + 50 * 0.1 / 100 = 0.55.
    const struct {
        const char* name;
        std::function<void(FixedKnob&)> setup;
        float start;
        // The drag direction is a gate, not a filter: with horizontal only, a move straight up by
        // 30 does nothing, but one pixel to the right opens the gate and the whole 30 + 1 counts,
        // giving 0.31. The gate looks at the distance from the press point, so coming back onto
        // that point keeps the 0.3 reached before instead of returning to 0.
        std::vector<std::pair<CPoint, std::int32_t>> moves;
        float expected;
    } cases[] = {
        { "100 right", nullptr, 0, { { CPoint(120, 20), kLButton } }, 1 },
        { "100 up", nullptr, 0, { { CPoint(20, -80), kLButton } }, 1 },
        { "50 right, 50 up", nullptr, 0, { { CPoint(70, -30), kLButton } }, 1 },
        { "50 right, 50 down", nullptr, 0, { { CPoint(70, 70), kLButton } }, 0 },
        { "100 right with Shift", nullptr, 0, { { CPoint(120, 20), kLButton | kShift } }, 0.1f },
        { "30 right, 20 up with Shift", nullptr, 0.5f, { { CPoint(50, 0), kLButton | kShift } }, 0.55f },
        { "inverted, 100 right", [](FixedKnob& k) { k.setDragInversion(1); }, 0, { { CPoint(120, 20), kLButton } }, 0 },
        { "inverted from 0.5", [](FixedKnob& k) { k.setDragInversion(1); }, 0.5f, { { CPoint(120, 20), kLButton } }, 0 },
        { "horizontal only: vertical move", [](FixedKnob& k) { k.properties.dragDirection = 0; }, 0,
          { { CPoint(20, -10), kLButton } }, 0 },
        { "horizontal only: then 1 right", [](FixedKnob& k) { k.properties.dragDirection = 0; }, 0,
          { { CPoint(20, -10), kLButton }, { CPoint(21, -10), kLButton } }, 0.31f },
        { "vertical only: horizontal move", [](FixedKnob& k) { k.properties.dragDirection = 1; }, 0,
          { { CPoint(90, 20), kLButton } }, 0 },
        { "direction 5 never moves", [](FixedKnob& k) { k.properties.dragDirection = 5; }, 0,
          { { CPoint(120, -80), kLButton }, { CPoint(20, -80), kLButton } }, 0 },
        { "max 0.8", [](FixedKnob& k) { k.setMax(0.8f); }, 0, { { CPoint(120, 20), kLButton } }, 0.8f },
        { "min 0.2", [](FixedKnob& k) { k.setMin(0.2f); }, 0.5f, { { CPoint(-80, 20), kLButton } }, 0.2f },
        { "drag scale 2", [](FixedKnob& k) { k.properties.dragScale = 2; }, 0, { { CPoint(45, 20), kLButton } }, 0.5f },
        { "back onto the start keeps the last value", nullptr, 0,
          { { CPoint(50, 20), kLButton }, { CPoint(20, 20), kLButton } }, 0.3f },
        { "200 steps", [](FixedKnob& k) { k.setNumSteps(200); }, 0, { { CPoint(120, 20), kLButton } }, 0.5f },
    };
    for (const auto& c : cases) {
        FixedKnob* knob = addKnob();
        if (c.setup)
            c.setup(*knob);
        knob->setValue(c.start);
        EXPECT_EQ(press(CPoint(20, 20)), kMouseEventHandled) << c.name;
        for (const auto& m : c.moves)
            move(m.first, m.second);
        release(c.moves.back().first);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5) << c.name;
        frame->removeView(knob);
    }
}

TEST_F(Knobs, TheRightButtonAndTheWheelAreRefused)
{
    FixedKnob* knob = addKnob();
    // A refused press starts no drag, so the move that follows leaves the value at 0 and not even
    // a begin line is logged.
    EXPECT_EQ(press(CPoint(20, 20), kRButton), kMouseEventNotHandled);
    move(CPoint(120, 20), kRButton);
    EXPECT_EQ(knob->getValue(), 0.0f);
    EXPECT_FALSE(frame->platformOnMouseWheel(CPoint(20, 20), kMouseWheelAxisY, 1.0f, 0));
    EXPECT_FALSE(knob->onWheel(CPoint(20, 20), 1.0f, 0));
    EXPECT_EQ(knob->getValue(), 0.0f);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(Knobs, AStepCountOfZeroOrLessIsIgnored)
{
    FixedKnob* knob = addKnob();
    for (std::int32_t steps : { 0, -5 }) {
        knob->setNumSteps(steps);
        EXPECT_EQ(knob->getNumSteps(), 100) << steps;
    }
    press(CPoint(20, 20));
    // 3 right and 3 down cancel to a distance of 0, where dividing by a step count of 0 would give
    // NaN. The value stays 0 and the listener hears of no change.
    move(CPoint(23, 23));
    release(CPoint(23, 23));
    EXPECT_EQ(knob->getValue(), 0.0f);
    EXPECT_EQ(listener.changes(), 0);
    press(CPoint(20, 20));
    move(CPoint(120, 20));
    release(CPoint(120, 20));
    EXPECT_EQ(knob->getValue(), 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Input that is not finite is dropped: the knob keeps the 1 from the drag and both arc ends
    // keep their initial 0. A stored NaN would fail these comparisons, as it equals nothing.
    knob->changeValue(nan);
    knob->setValue(inf);
    knob->setSecondaryArcStart(nan);
    knob->setSecondaryArcEnd(-inf);
    EXPECT_EQ(knob->getValue(), 1.0f);
    EXPECT_EQ(knob->getSecondaryArcStart(), 0.0f);
    EXPECT_EQ(knob->getSecondaryArcEnd(), 0.0f);
}

TEST_F(Knobs, ValueTextFrameAndUnclampedValue)
{
    FixedKnob knob;
    CBitmap* strip = makeFrameStrip(40, 40, { kBlackCColor, kRedCColor, kWhiteCColor, kBlueCColor, kGreenCColor });
    knob.properties.backgroundBitmap = strip;
    knob.updateFrameCount();
    knob.setValue(1.5f);
    // The value is stored unclamped, while the frame index stops at 4, the last of the 5 frames.
    EXPECT_EQ(knob.getValue(), 1.5f);
    EXPECT_EQ(knob.getFrame(), 4);
    char text[VectorKnobBase::kValueTextCapacity] = "untouched";
    // The text is the percentage cut toward zero: 99.9 becomes 99 and -1.5 becomes -1, where
    // rounding down would give -2.
    const struct {
        float value;
        const char* text;
    } cases[] = { { 0.999f, "99" }, { -0.015f, "-1" }, { 0.5f, "50" } };
    for (const auto& c : cases) {
        knob.setValue(c.value);
        EXPECT_TRUE(knob.getValueText(text));
        EXPECT_STREQ(text, c.text);
    }
    char unit[4] = "u";
    EXPECT_FALSE(knob.getUnitText(unit));
    EXPECT_STREQ(unit, "u");
    strip->forget();
}

TEST_F(Knobs, AControlClickResetsToTheDefaultInOneGesture)
{
    for (bool endOnly : { false, true }) {
        listener.log.clear();
        FixedKnob* knob = addKnob();
        knob->notifyOnEndEditOnly = endOnly;
        // This result asks for no move or up event, so the whole gesture, its end included, has to
        // happen inside the press; the test sends no release. Both policies give the same log.
        EXPECT_EQ(press(CPoint(20, 20), kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(knob->getValue(), 0.5f);
        EXPECT_EQ(listener.log, (std::vector<std::string> { "begin", "changed 0.5", "end" })) << endOnly;
        frame->removeView(knob);
    }
}

TEST_F(Knobs, TheNotificationPolicyTellsOncePerGestureOrOncePerChange)
{
    // With notifyOnEndEditOnly the value is told once, just before the end line, even if it did
    // not change. Without it each change is told, and a repeated position adds nothing. A
    // second-arc drag leaves the knob's value alone, so the first policy logs "changed 0" and the
    // second logs no change at all.
    const struct {
        const char* name;
        bool endOnly;
        std::vector<CPoint> moves;
        bool grabStartHandle;
        std::vector<std::string> log;
    } cases[] = {
        { "per change", false, { CPoint(30, 20), CPoint(40, 20), CPoint(40, 20) }, false,
          { "begin", "changed 0.1", "changed 0.2", "end" } },
        { "at the end", true, { CPoint(30, 20), CPoint(40, 20) }, false, { "begin", "changed 0.2", "end" } },
        { "at the end without a move", true, {}, false, { "begin", "changed 0", "end" } },
        { "at the end of a second-arc drag", true, { CPoint(0, 0) }, true, { "begin", "changed 0", "end" } },
        { "second-arc drag never tells per change", false, { CPoint(0, 0) }, true, { "begin", "end" } },
    };
    for (const auto& c : cases) {
        listener.log.clear();
        FixedKnob* knob = addKnob();
        knob->notifyOnEndEditOnly = c.endOnly;
        knob->properties.secondaryArcLineWidth = 1;
        knob->properties.secondaryArcHandleStartLength = 4;
        knob->setSecondaryArcStart(0.3f);
        knob->setSecondaryArcEnd(0.9f);
        drawCalls(*knob);
        CPoint from(20, 20);
        if (c.grabStartHandle)
            from = knob->getStartHandlePoint();
        press(from);
        CPoint last = from;
        for (CPoint to : c.moves) {
            // For a value drag the listed point is used as it is. For a handle drag it is an
            // offset from the handle with 10 px to the right added, so the listed (0,0) is still a
            // real move.
            last = to + (c.grabStartHandle ? from : CPoint(0, 0)) + CPoint(c.grabStartHandle ? 10 : 0, 0);
            move(last);
        }
        release(last);
        EXPECT_EQ(listener.log, c.log) << c.name;
        frame->removeView(knob);
    }
}

TEST_F(Knobs, APressNearAHandleDragsThatEndOfTheSecondArc)
{
    // 0.2 is the angle 90, so the start handle lies at nine o'clock, with the end handle for 0.8
    // opposite at three. The offset goes straight down and is therefore the distance itself: 9 px
    // still catches the handle, 10 px falls through to the value.
    const struct {
        const char* name;
        float start;
        float end;
        std::int32_t lineWidth;
        double offset;
        const char* target;
    } cases[] = {
        { "9 px from the start handle", 0.2f, 0.8f, 2, 9, "start" },
        { "10 px from the start handle", 0.2f, 0.8f, 2, 10, "value" },
        { "both handles near: start wins", 0.5f, 0.5f, 2, 3, "start" },
        { "no second arc: never a handle", 0.2f, 0.8f, 0, 0, "value" },
    };
    for (const auto& c : cases) {
        listener.log.clear();
        FixedKnob* knob = addKnob();
        knob->properties.secondaryArcLineWidth = 2;
        knob->properties.secondaryArcHandleStartLength = 4;
        knob->properties.secondaryArcHandleEndLength = 4;
        knob->properties.secondaryArcInsetX = 8;
        knob->setSecondaryArcStart(c.start);
        knob->setSecondaryArcEnd(c.end);
        drawCalls(*knob);
        // The knob is drawn with a width of 2 and then given the width of the case. With 0 the
        // press lands right on the handle point, yet has to drag the value.
        knob->properties.secondaryArcLineWidth = c.lineWidth;
        CPoint from = knob->getStartHandlePoint() + CPoint(0, c.offset);
        from.makeIntegral(); // the mouse reports whole pixels
        press(from);
        move(from + CPoint(10, 0));
        release(from + CPoint(10, 0));
        const bool startMoved = std::abs(knob->getSecondaryArcStart() - (c.start + 0.1f)) < 1e-5f;
        const bool valueMoved = std::abs(knob->getValue() - 0.1f) < 1e-5f;
        EXPECT_EQ(startMoved ? "start" : valueMoved ? "value" : "nothing", std::string(c.target))
            << c.name << " start " << knob->getSecondaryArcStart() << " value " << knob->getValue() << " from " << from.x << "," << from.y;
        // Both handles coincide in the 0.5 case, so this also shows that one drag does not carry
        // both ends.
        EXPECT_EQ(knob->getSecondaryArcEnd(), c.end) << c.name;
        if (startMoved) {
            EXPECT_EQ(listener.changes(), 0) << c.name;
        }
        frame->removeView(knob);
    }
}

TEST_F(Knobs, HandleGrabPointsAreTheMidpointsOfTheDrawnHandles)
{
    FixedKnob knob;
    knob.properties.secondaryArcLineWidth = 1;
    knob.properties.secondaryArcInsetX = 4;
    knob.properties.secondaryArcHandleStartLength = 6;
    knob.setSecondaryArcStart(0.5f);
    knob.setSecondaryArcEnd(0.0f);
    drawCalls(knob);
    // Radius 20 - 4 = 16; the start handle runs up from radius 16 to 22, the end handle has length 0.
    EXPECT_NEAR(knob.getStartHandlePoint().x, 20, 1e-9);
    EXPECT_NEAR(knob.getStartHandlePoint().y, 20 - 19, 1e-9);
    // pointAt takes a value, not an angle: 0.0 is 150 degrees, about (12, 33.9) at radius 16. A
    // handle of length 0 has its midpoint on the arc itself.
    const CPoint end = VectorKnobBase::pointAt(CPoint(20, 20), 0.0f, 16);
    EXPECT_NEAR(knob.getEndHandlePoint().x, end.x, 1e-9);
    EXPECT_NEAR(knob.getEndHandlePoint().y, end.y, 1e-9);
}

class SkinKnobs : public Knobs {
protected:
    // Call this before building a knob, which takes its size and frame count from the skin in its
    // constructor. The rebuild makes the store pick up the text just written.
    void skin(const std::string& text)
    {
        root.write("knob.properties", text);
        rebuildStore();
    }
};

TEST_F(SkinKnobs, HoverKeysFallBackToTheBuiltInDefaultsExceptTheFont)
{
    skin("DialKnob.size = 40x40\n"
         "DialKnob.discBackgroundColor = #FF0000\n"
         "DialKnob.arcColor = #00FF00\n"
         "DialKnob.arcLineWidth = 3\n"
         "DialKnob.font = serif-9\n"
         "DialKnob.dragScale = 2\n"
         "DialKnob.mouseableAreaInset = 4x2\n");
    auto* knob = new DialKnob(nullptr, 0);
    EXPECT_EQ(knob->getViewSize(), CRect(0, 0, 40, 40));
    const auto* normal = knob->getProperties(VARIANT_NONE);
    const auto* hover = knob->getProperties(VARIANT_HOVER);
    EXPECT_EQ(normal, DialKnob::Properties<&VARIANT_NONE>::get());
    EXPECT_EQ(knob->getProperties(VARIANT_SELECTED), nullptr);
    EXPECT_EQ(normal->arcLineWidth, 3);
    EXPECT_EQ(normal->dragScale, 2.0f);
    // Hover does not inherit from the default set: width 3 and scale 2 give way to the built-in 1
    // and 1. The font is the exception and is the same object in both sets.
    EXPECT_EQ(hover->arcLineWidth, 1);
    EXPECT_EQ(hover->dragScale, 1.0f);
    EXPECT_EQ(hover->discBackgroundColor, CColor(255, 255, 255, 0));
    EXPECT_EQ(hover->font, normal->font);
    ASSERT_NE(hover->font, nullptr);
    EXPECT_EQ(hover->font->getName(), "serif");
    EXPECT_EQ(hover->markLengthCoeff, 1.0f);
    EXPECT_EQ(hover->dragDirection, 2);
    EXPECT_EQ(hover->textureAlpha, 0.5f);

    frame->addView(knob);
    // The inset comes off each side: 40 - 4 = 36 and 40 - 2 = 38. Attaching applies it, and a
    // later updateFrameCount puts the area back to the whole view.
    EXPECT_EQ(knob->getMouseableArea(), CRect(4, 2, 36, 38));
    knob->updateFrameCount();
    EXPECT_EQ(knob->getMouseableArea(), CRect(0, 0, 40, 40)) << "until attached again";

    EXPECT_GT(inkCount(renderView(*knob), CRect(0, 0, 40, 40), kTransparentCColor), 0);
    // Buttons are passed as 0 because move holds the left button by default, and this is a plain
    // hover.
    move(CPoint(20, 20), 0);
    EXPECT_TRUE(knob->hovered);
    const juce::Image hovered = renderView(*knob);
    ImageArtefact artefact(hovered, "knob-hovered-without-hover-keys");
    // The built-in hover look paints nothing visible, so a skin without hover keys makes the knob
    // vanish under the mouse.
    EXPECT_EQ(inkCount(hovered, CRect(0, 0, 40, 40), kTransparentCColor), 0);
    move(CPoint(150, 150), 0);
    EXPECT_FALSE(knob->hovered);
}

TEST_F(SkinKnobs, HasHoverFalseKeepsTheDefaultLook)
{
    skin("DialKnob.position = 10x10\nDialKnob.size = 40x40\nDialKnob.hasHover = false\n");
    auto* knob = new DialKnob(nullptr, 0);
    EXPECT_EQ(knob->getViewSize(), CRect(10, 10, 50, 50));
    frame->addView(knob);
    move(CPoint(30, 30), 0);
    // The flag itself stays down, so the variant remains the default although the mouse is over
    // the knob.
    EXPECT_FALSE(knob->hovered);
    EXPECT_EQ(&knob->getVariant(), &VARIANT_NONE);

    EXPECT_TRUE(knob->isTypeOf("VectorKnob"));
    EXPECT_TRUE(knob->isTypeOf("CControl"));
    EXPECT_TRUE(knob->isTypeOf("CView"));
    EXPECT_TRUE(knob->isTypeOf("CBaseObject"));
    EXPECT_FALSE(knob->isTypeOf("VectorBox"));
    EXPECT_EQ(knob->newCopy(), nullptr);
}

TEST_F(SkinKnobs, TheSkinBitmapStripFollowsTheValue)
{
    root.write("strip.png", pngBytes(40, 120));
    skin("DialKnob.size = 40x40\nDialKnob.backgroundBitmap = strip.png\n");
    auto* knob = new DialKnob(nullptr, 0);
    EXPECT_EQ(knob->getFrameCount(), 3);
    knob->setValue(0.5f);
    EXPECT_EQ(knob->getFrame(), 1);
    // This knob was not added to a frame, so the test has to release it.
    knob->forget();
}

} // namespace
} // namespace Felu::Test
