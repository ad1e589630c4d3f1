// Sliders: layout rectangles by value, bipolar, reversed and size; the mouse
// gestures (steps, fine mode, reset, presses outside, degenerate ranges); drawing
// of fill, handle, shadow and bitmaps; the skin sets of the class template.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/TestViews.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/controls/Slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::AbstractSlider;

// White channels with zero alpha. The skin tests expect this value for colours that no key sets.
const CColor kTransparent { 255, 255, 255, 0 };

// Stores the value the control holds at the moment of each call, so a test can check the sequence
// as well as the number of notifications. Begins and ends are counted apart to show whether an
// edit is still open.
class CountingListener : public CControlListener {
public:
    void valueChanged(CControl* control) override { values.push_back(control->getValue()); }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }

    std::vector<float> values;
    int begins = 0;
    int ends = 0;
};

// A slider whose sets the test fills in directly.
class FixedSlider : public AbstractSlider {
public:
    // The base constructor runs before global and look exist, so the sets can be read only after
    // construction. Layout fits this, since it happens at the first setValue.
    FixedSlider(const CRect& size, const IGlobalProperties& global, CControlListener* listener = nullptr,
                std::int32_t steps = 0)
        : AbstractSlider(size, listener, 0, steps), global(global)
    {
    }
    // Answers with the same set whatever variant is asked for, so hovering cannot alter what these
    // tests see.
    const IProperties* getProperties(const std::string&) override { return &look; }
    const IGlobalProperties* getGlobalProperties() override { return &global; }
    CColor getFillColor() override { return look.fillColor; }
    CBitmap* getFillBitmap() override { return look.fillBitmap; }

    IGlobalProperties global;
    IProperties look;
};

// The handle is 10 wide in a range of 100, leaving 90 for its left edge to travel. The strip of 4
// is centred in the height of 20, which puts it at 8..12.
AbstractSlider::IGlobalProperties horizontal()
{
    AbstractSlider::IGlobalProperties g;
    g.handleRange = CRect(0, 0, 100, 20);
    g.handleSize = CPoint(10, 20);
    g.stripWidth = 4;
    return g;
}

// The same geometry turned upright: the handle's top edge travels 90 and the strip lies at x
// 8..12. Value 1 is at the top and value 0 at the bottom.
AbstractSlider::IGlobalProperties vertical()
{
    AbstractSlider::IGlobalProperties g;
    g.handleRange = CRect(0, 0, 20, 100);
    g.handleSize = CPoint(20, 10);
    g.stripWidth = 4;
    g.isHorizontal = false;
    return g;
}

TEST(SliderLayout, RectanglesFollowValueBipolarOffsetAndDirection)
{
    ScopedUiThread uiThread;
    struct Case {
        const char* name;
        AbstractSlider::IGlobalProperties global;
        bool bipolar;
        float value;
        CRect handle;
        CRect strip;
        CRect fill;
    };
    auto offset3 = horizontal();
    offset3.stripOffset = 3;
    auto reversed = horizontal();
    reversed.isReversed = true;
    // At 0.5 the handle starts at 0.5 * 90 = 45. The plain fill is measured on 95, the range less
    // half the handle: 47.5, cut to 47. Bipolar fill runs between the handle's centre and the
    // middle of the range, so 0.25 gives 5 + 0.25 * 90 = 27.5, cut to 27, up to 50. A strip offset
    // of 3 replaces the centred top of 8.
    const Case cases[] = {
        { "middle", horizontal(), false, 0.5f, { 45, 0, 55, 20 }, { 0, 8, 100, 12 }, { 0, 8, 47, 12 } },
        { "bipolar quarter", horizontal(), true, 0.25f, { 22, 0, 32, 20 }, { 5, 8, 95, 12 }, { 27, 8, 50, 12 } },
        { "strip offset", offset3, false, 0.5f, { 45, 0, 55, 20 }, { 0, 3, 100, 6 }, { 0, 3, 47, 6 } },
        { "reversed middle", reversed, false, 0.5f, { 45, 0, 55, 20 }, { 0, 8, 100, 12 }, { 47, 8, 95, 12 } },
        { "vertical top", vertical(), false, 1.0f, { 0, 0, 20, 10 }, { 8, 0, 12, 100 }, { 8, 5, 12, 100 } },
        { "vertical bottom", vertical(), false, 0.0f, { 0, 90, 20, 100 }, { 8, 0, 12, 100 }, { 8, 100, 12, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One square view serves both orientations, because the rectangles come from the handle
        // range of each case and not from the view's size.
        FixedSlider slider(CRect(0, 0, 100, 100), c.global);
        // Set before the value, as the first setValue is what lays out the rectangles.
        slider.setBipolar(c.bipolar);
        slider.setValue(c.value);
        EXPECT_EQ(slider.getHandleRect(), c.handle);
        EXPECT_EQ(slider.getStripRect(), c.strip);
        EXPECT_EQ(slider.getFillBarRect(), c.fill);
    }
}

TEST(SliderLayout, TheFirstSetValueLaysOutAndARepeatDoesNothing)
{
    ScopedUiThread uiThread;
    FixedSlider slider(CRect(0, 0, 100, 20), horizontal());
    // The unset marker differs from 0, so a first setValue(0) counts as a change and lays out the
    // handle. If the slider started at 0, that call would look like a repeat and be skipped.
    EXPECT_EQ(slider.getValue(), AbstractSlider::kUnsetValue);
    slider.setValue(0.0f);
    EXPECT_EQ(slider.getHandleRect(), CRect(0, 0, 10, 20));
    EXPECT_TRUE(slider.isDirty());
    // Cleared by hand so that a repeat of the same value can be seen to leave the slider alone.
    slider.setDirty(false);
    slider.setValue(0.0f);
    EXPECT_FALSE(slider.isDirty());
    slider.setValue(1.5f);
    EXPECT_EQ(slider.getValue(), 1.5f) << "values are stored unclamped";
}

TEST(SliderLayout, AResizedSliderKeepsHandleAndFillRelativeToIt)
{
    ScopedUiThread uiThread;
    FixedSlider slider(CRect(0, 0, 100, 20), horizontal());
    slider.setValue(0.5f);
    // The size stays 100x20 and the origin moves by (30,40), so each rectangle must shift by the
    // same amount: the handle from 45..55 to 75..85 and the fill from 0..47 to 30..77. No new
    // setValue is needed for it.
    slider.setViewSize(CRect(30, 40, 130, 60));
    EXPECT_EQ(slider.getHandleRect(), CRect(75, 40, 85, 60));
    EXPECT_EQ(slider.getFillBarRect(), CRect(30, 48, 77, 52));
}

// Bundles a slider with its listener and plays mouse events into it directly, without a frame. The
// slider holds a pointer to the listener member, so a Gesture has to stay where it was built and
// must not be copied.
struct Gesture {
    FixedSlider slider;
    CountingListener listener;

    explicit Gesture(const AbstractSlider::IGlobalProperties& global, std::int32_t steps = 0)
        : slider(CRect(0, 0, 100, 20), global, nullptr, steps)
    {
        // The slider is constructed before the listener member, so it gets null at first and the
        // real listener here, when both exist.
        slider.setListener(&listener);
    }
    // The point at fraction f of the active range (2..98), mid-height.
    static CPoint at(double f) { return CPoint(2 + f * 96, 10); }
    CMouseEventResult down(CPoint where, std::int32_t buttons = kLButton) { return slider.onMouseDown(where, buttons); }
    CMouseEventResult move(CPoint where, std::int32_t buttons = kLButton) { return slider.onMouseMoved(where, buttons); }
    CMouseEventResult up(CPoint where = {}) { return slider.onMouseUp(where, kLButton); }
};

TEST(SliderMouse, APressJumpsToThePointerWithStepsFineModeAndDirection)
{
    ScopedUiThread uiThread;
    auto reversed = horizontal();
    reversed.isReversed = true;
    // Five steps lie 1 / (5 - 1) = 0.25 apart, so 0.3 snaps to 0.25 and 0.8 to 0.75. One step
    // leaves no such spacing and counts as continuous. Fine mode moves a tenth of the way to the
    // pointer: 0.2 + 0.1 * (0.8 - 0.2) = 0.26. Reversed, the left end stands for 1.
    const struct {
        const char* name;
        AbstractSlider::IGlobalProperties global;
        std::int32_t steps;
        float from;
        double pointer;
        std::int32_t buttons;
        float expected;
    } cases[] = {
        { "five steps", horizontal(), 5, 0.0f, 0.3, kLButton, 0.25f },
        { "one step is continuous", horizontal(), 1, 0.0f, 0.3, kLButton, 0.3f },
        { "fine mode", horizontal(), 0, 0.2f, 0.8, kLButton | kShift, 0.26f },
        { "steps ignore Shift", horizontal(), 5, 0.2f, 0.8, kLButton | kShift, 0.75f },
        { "reversed left end", reversed, 0, 0.5f, 0.0, kLButton, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture g(c.global, c.steps);
        g.slider.setValue(c.from);
        EXPECT_EQ(g.down(Gesture::at(c.pointer), c.buttons), kMouseEventHandled);
        // The press alone opens the edit and reports one value; the end arrives with the release,
        // so the two are checked on either side of it.
        EXPECT_EQ(g.listener.begins, 1);
        ASSERT_EQ(g.listener.values.size(), 1u);
        EXPECT_NEAR(g.listener.values[0], c.expected, 1e-6);
        EXPECT_EQ(g.up(), kMouseEventHandled);
        EXPECT_EQ(g.listener.ends, 1);
    }
}

TEST(SliderMouse, EachMoveTellsTheListenerOnce)
{
    ScopedUiThread uiThread;
    Gesture g(horizontal());
    g.slider.setValue(0.0f);
    // The press already reports 0.5, which is why two moves lead to three values.
    g.down(Gesture::at(0.5));
    g.move(Gesture::at(0.25));
    g.move(Gesture::at(0.75));
    EXPECT_EQ(g.listener.values, (std::vector<float> { 0.5f, 0.25f, 0.75f }));
    EXPECT_EQ(g.listener.begins, 1);
    EXPECT_EQ(g.listener.ends, 0);
    // The slider still claims a move without the button during the gesture but reads no value from
    // it. The edit stays open until the release.
    EXPECT_EQ(g.move(Gesture::at(0.1), 0), kMouseEventHandled) << "a move without the left button";
    EXPECT_EQ(g.listener.values.size(), 3u);
    EXPECT_EQ(g.slider.getValue(), 0.75f);
    g.up();
    EXPECT_EQ(g.listener.ends, 1);
}

TEST(SliderMouse, ControlClickResetsToTheDefaultInsideOneEdit)
{
    ScopedUiThread uiThread;
    Gesture g(horizontal());
    // Starts away from the default, so the reset is a real change. The pointer at 50 would mean
    // 0.5, which shows that its position is ignored.
    g.slider.setValue(0.6f);
    // Begin, value and end all happen inside the press, and the result tells the caller to send no
    // move or release. That is why no up follows.
    EXPECT_EQ(g.down(CPoint(50, 10), kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(g.listener.values, std::vector<float> { 0.0f });
    EXPECT_EQ(g.listener.begins, 1);
    EXPECT_EQ(g.listener.ends, 1);
}

TEST(SliderMouse, PressesOutsideOrWithoutTheLeftButtonAreNotTaken)
{
    ScopedUiThread uiThread;
    auto g0 = horizontal();
    // The range covers the upper 10 rows of a view 20 high, so y = 15 is inside the view but
    // outside everything that can be grabbed.
    g0.handleRange = CRect(0, 0, 100, 10);
    g0.handleSize = CPoint(10, 10);
    Gesture g(g0);
    g.slider.setValue(0.0f);
    EXPECT_EQ(g.down(CPoint(50, 15)), kMouseEventNotHandled) << "below the range and the handle";
    EXPECT_EQ(g.down(CPoint(50, 5), kRButton), kMouseEventNotHandled);
    EXPECT_EQ(g.listener.begins, 0);
    // Also shows that setValue from code tells the listener nothing; the value set above left no
    // entry.
    EXPECT_TRUE(g.listener.values.empty());
    CPoint where(50, 5);
    EXPECT_FALSE(g.slider.onWheel(where, 1.0f, 0));
}

// Repeats the refused press with real dispatch. The logging view covers the frame and is added
// first, so the slider lies on top and the events it declines go on to the view behind.
TEST(SliderMouse, ThroughTheFrameAnUntakenPressAndTheWheelReachTheViewBehind)
{
    ScopedUiThread uiThread;
    std::vector<std::string> log;
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
    frame->addView(new LoggingView(CRect(0, 0, 200, 100), "behind", log));
    auto g0 = horizontal();
    g0.handleRange = CRect(0, 0, 100, 10);
    g0.handleSize = CPoint(10, 10);
    CountingListener listener;
    auto* slider = new FixedSlider(CRect(0, 0, 100, 20), g0, &listener);
    slider->setValue(0.0f);
    frame->addView(slider);

    CPoint outside(50, 15);
    frame->platformOnMouseDown(outside, kLButton);
    frame->platformOnMouseUp(outside, kLButton);
    // This point is within the slider's range, yet the wheel is declined there too, so the true
    // result comes from the view behind.
    CPoint inside(50, 5);
    EXPECT_TRUE(frame->platformOnMouseWheel(inside, kMouseWheelAxisY, 1.0f, 0));
    EXPECT_EQ(listener.begins, 0);

    frame->platformOnMouseDown(inside, kLButton);
    // The active range is 2..98, so x = 50 gives 48 / 96 = 0.5 and x = 74 gives 72 / 96 = 0.75.
    CPoint further(74, 5);
    frame->platformOnMouseMoved(further, kLButton);
    frame->platformOnMouseUp(further, kLButton);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(listener.values, (std::vector<float> { 0.5f, 0.75f }));
    // Stops the test here if nothing was logged, since front() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().find("down"), std::string::npos) << log.front();
    // Releases the frame together with the views added to it, while the log and the listener they
    // point to still exist.
    frame->forget();
}

TEST(SliderMouse, AnEmptyActiveRangeChangesNothing)
{
    ScopedUiThread uiThread;
    auto narrow = horizontal();
    // A range of 4 loses 2 at each end, so the active range has no width, and turning a pointer
    // position into a fraction would divide by zero. The press is still taken and the value must
    // stay as it was.
    narrow.handleRange = CRect(0, 0, 4, 20);
    narrow.handleSize = CPoint(4, 20);
    Gesture g(narrow);
    g.slider.setValue(0.5f);
    EXPECT_EQ(g.down(CPoint(1, 10)), kMouseEventHandled) << "the press lies in the handle";
    EXPECT_EQ(g.move(CPoint(3, 10)), kMouseEventHandled);
    EXPECT_TRUE(g.listener.values.empty());
    EXPECT_EQ(g.slider.getValue(), 0.5f);
    // A value that is not a number is dropped as well: it reaches neither the listener nor the
    // slider.
    g.slider.notifyListener(std::nanf(""));
    EXPECT_TRUE(g.listener.values.empty());
    EXPECT_EQ(g.slider.getValue(), 0.5f);
}

TEST(SliderDrawing, BackgroundFillAndHandleFromColours)
{
    ScopedUiThread uiThread;
    FixedSlider slider(CRect(0, 0, 100, 20), horizontal());
    slider.look.borderColor = CColor(1, 2, 3, 255);
    slider.look.backgroundColor = CColor(4, 5, 6, 255);
    slider.look.fillColor = CColor(7, 8, 9, 255);
    slider.look.handleBorderColor = CColor(10, 11, 12, 255);
    slider.look.handleBackgroundColor = CColor(13, 14, 15, 255);
    slider.setValue(0.5f);
    slider.text = "64";
    // The order matters, as later calls paint over earlier ones. Each border is a full rectangle
    // with the background laid on it one pixel smaller per side, which leaves the rim. The fill's
    // end at 47 disappears under the handle, which starts at 45, and the text comes last.
    EXPECT_EQ(drawCalls(slider), (std::vector<std::string> {
                                     "rect (0,0,100,20) filled rgba(1,2,3,255)",
                                     "rect (1,1,99,19) filled rgba(4,5,6,255)",
                                     "rect (0,8,47,12) filled rgba(7,8,9,255)",
                                     "rect (45,0,55,20) filled rgba(10,11,12,255)",
                                     "rect (46,1,54,19) filled rgba(13,14,15,255)",
                                     "string \"64\" (1,0,99,20) align 0",
                                 }));
    EXPECT_FALSE(slider.isDirty());
}

TEST(SliderDrawing, TransparentFillZeroHandleAndBitmaps)
{
    ScopedUiThread uiThread;
    CBitmap* background = makeSolidBitmap(100, 20, CColor(0, 0, 255, 255));
    CBitmap* shadow = makeSolidBitmap(6, 6, CColor(0, 0, 0, 255));
    CBitmap* fill = makeSolidBitmap(20, 100, CColor(0, 255, 0, 255));

    auto thin = horizontal();
    // A handle without width sits at x = 50 and paints nothing itself. The 6x6 shadow is centred
    // on it, at (50,10), which gives 47..53 by 7..13. The transparent fill leaves no call either.
    thin.handleSize = CPoint(0, 20);
    FixedSlider slider(CRect(0, 0, 100, 20), thin);
    slider.look.fillColor = kTransparent;
    slider.look.backgroundBitmap = background;
    slider.look.handleBitmapShadow = shadow;
    slider.setValue(0.5f);
    EXPECT_EQ(drawCalls(slider), (std::vector<std::string> {
                                     "bitmap 100x20 at (0,0,100,20) from (0,0) alpha 1",
                                     "bitmap 6x6 at (47,7,53,13) from (0,0) alpha 1",
                                 }));

    FixedSlider upright(CRect(0, 0, 20, 100), vertical());
    upright.look.fillBitmap = fill;
    upright.look.backgroundBitmap = background;
    upright.look.handleBitmap = shadow;
    upright.setValue(0.5f);
    // Strip (8,0,12,100), fill (8,53,12,100): the bitmap's lower part stays anchored.
    EXPECT_EQ(drawCalls(upright), (std::vector<std::string> {
                                      "bitmap 100x20 at (0,0,20,100) from (0,0) alpha 1",
                                      "bitmap 20x100 at (8,53,12,100) from (0,53) alpha 1",
                                      "bitmap 6x6 at (0,45,20,55) from (0,0) alpha 1",
                                  }));
    background->forget();
    shadow->forget();
    fill->forget();
}

// The template slider's skin sets.
const std::string FaderClass = "TestFader";
using SkinSlider = Vudarar::Slider<&FaderClass>;

class SliderSkin : public SkinFixture {
protected:
    // Writes the file first and then rebuilds the store, so that the new text is read. Tests call
    // it before they build a slider.
    void skin(const std::string& text)
    {
        root.write("slider.properties", text);
        rebuildStore();
    }
};

// Only the position and size keys are present, so everything else shows its default. The three
// steps come from the constructor argument, and the handle range falls back to the full 120x30.
TEST_F(SliderSkin, DefaultsOfTheSetsAndTheGeometry)
{
    skin("TestFader.position = 0x0\nTestFader.size = 120x30\n");
    SkinSlider slider(CRect(0, 0, 120, 30), nullptr, 0, 3);
    EXPECT_TRUE(slider.hoverEnabled);
    EXPECT_FALSE(slider.isBipolar());
    EXPECT_EQ(slider.numSteps, 3);
    const auto* set = slider.getProperties(Vudarar::VARIANT_NONE);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->borderColor, kTransparent);
    EXPECT_EQ(set->backgroundColor, kTransparent);
    EXPECT_EQ(set->fillColor, kTransparent);
    EXPECT_EQ(set->handleBorderColor, CColor(255, 255, 255, 255));
    EXPECT_EQ(set->textColor, CColor(255, 255, 255, 255));
    EXPECT_EQ(set->textAlign, 0);
    EXPECT_EQ(set->borderWidth, 1);
    EXPECT_EQ(set->handleBorderWidth, 1);
    EXPECT_EQ(set->textPosition, CPoint(0, 0));
    const auto* global = slider.getGlobalProperties();
    EXPECT_TRUE(global->isHorizontal);
    EXPECT_FALSE(global->isReversed);
    EXPECT_EQ(global->stripWidth, 4);
    EXPECT_EQ(global->handleSize, CPoint(0, 0));
    EXPECT_EQ(global->handleRange, CRect(0, 0, 120, 30));
    EXPECT_EQ(slider.getProperties(Vudarar::VARIANT_SELECTED), nullptr);
    // The set belongs to the slider's class and not to the object, so the same address must come
    // back from the template.
    EXPECT_EQ(slider.getProperties(Vudarar::VARIANT_NONE), SkinSlider::Properties<&Vudarar::VARIANT_NONE>::get());
}

TEST_F(SliderSkin, ClassKeysOverrideArgumentsAndTheHoverSetReadsOnlyHoverKeys)
{
    skin("TestFader.numSteps = 5\nTestFader.hasHover = false\nTestFader.bipolar = true\n"
         "TestFader.fillColor = #FF0000\nTestFader.borderColor.hover = #00FF00\n"
         "TestFader.handleSize = 10x20\nTestFader.handleRange.position = 0x0\nTestFader.handleRange.size = 100x20\n");
    SkinSlider slider(CRect(0, 0, 100, 20), nullptr, 0, 3);
    // The key's 5 wins over the constructor's 3.
    EXPECT_EQ(slider.numSteps, 5);
    EXPECT_TRUE(slider.isBipolar());
    EXPECT_EQ(slider.getGlobalProperties()->handleRange, CRect(0, 0, 100, 20));
    const auto* hover = slider.getProperties(Vudarar::VARIANT_HOVER);
    EXPECT_EQ(hover->fillColor, kTransparent) << "the plain key does not reach the hover set";
    EXPECT_EQ(hover->borderColor, CColor(0, 255, 0, 255));
    // Without hovering the colour comes from the plain set, so the transparent hover fill has no
    // effect.
    EXPECT_EQ(slider.getFillColor(), CColor(255, 0, 0, 255));

    CPoint where(50, 10);
    slider.onMouseEntered(where, 0);
    EXPECT_FALSE(slider.hovered) << "hasHover false";
    // Variants are compared by address: getVariant must return the shared constant itself, not an
    // equal string.
    EXPECT_EQ(&slider.getVariant(), &Vudarar::VARIANT_NONE);
}

// With no hasHover key hovering is on, and the colour is looked up by the current variant at each
// call, so entering and leaving are enough to switch it.
TEST_F(SliderSkin, HoveringSwitchesToTheHoverSet)
{
    skin("TestFader.fillColor = #FF0000\nTestFader.fillColor.hover = #0000FF\n");
    SkinSlider slider(CRect(0, 0, 100, 20), nullptr, 0, 0);
    CPoint where(50, 10);
    slider.onMouseEntered(where, 0);
    EXPECT_TRUE(slider.hovered);
    EXPECT_EQ(slider.getFillColor(), CColor(0, 0, 255, 255));
    slider.onMouseExited(where, 0);
    EXPECT_EQ(slider.getFillColor(), CColor(255, 0, 0, 255));
}

} // namespace
} // namespace Felu::Test
