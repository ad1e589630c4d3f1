// Mouse, wheel and key input through the frame's entries: which view gets the
// press, who follows it, enter and exit, the modal view, and views released
// while they handle the mouse (run under AddressSanitizer).

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Frame 200 x 200; container C at (100,50)-(200,150) holding, bottom to top:
// A (10,10)-(40,40), B (30,30)-(60,60), a hidden view over everything and a
// mouse-disabled view D (50,50)-(90,90).
class ToolkitMouse : public testing::Test {
protected:
    // Views added later lie on top, so the order of the addView calls decides which one wins where
    // they overlap. The container's origin is (100,50), so a frame point (115,65) is (15,15) to
    // the views inside it.
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
        container = new CViewContainer(CRect(100, 50, 200, 150));
        a = new LoggingView(CRect(10, 10, 40, 40), "A", log);
        b = new LoggingView(CRect(30, 30, 60, 60), "B", log);
        hidden = new LoggingView(CRect(0, 0, 100, 100), "H", log);
        // It covers the whole container above A and B, so it would take their presses if
        // visibility were not checked.
        hidden->setVisible(false);
        d = new LoggingView(CRect(50, 50, 90, 90), "D", log);
        container->addView(a);
        container->addView(b);
        container->addView(hidden);
        // The last argument turns the mouse off for D. D lies above B where they overlap, from
        // (50,50) to (60,60), so a press there shows whether D is skipped in favour of B.
        container->addView(d, CRect(50, 50, 90, 90), false);
        frame->addView(container);
    }
    void TearDown() override { frame->forget(); }

    // The log since the last take, without enter and exit lines.
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        for (const auto& line : takeAll())
            if (line.find("entered") == std::string::npos && line.find("exited") == std::string::npos)
                taken.push_back(line);
        return taken;
    }
    std::vector<std::string> takeAll()
    {
        std::vector<std::string> taken;
        // Swapping hands over the lines and empties the log in one step, so the next take starts
        // afresh.
        taken.swap(log);
        return taken;
    }
    // The point is taken by value, so tests can pass temporaries and the frame works on a copy of
    // its own.
    void press(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseDown(where, buttons); }
    void move(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseMoved(where, buttons); }
    void release(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseUp(where, buttons); }

    ScopedUiThread uiThread;
    std::vector<std::string> log;
    CFrame* frame = nullptr;
    CViewContainer* container = nullptr;
    LoggingView* a = nullptr;
    LoggingView* b = nullptr;
    LoggingView* hidden = nullptr;
    LoggingView* d = nullptr;
};

TEST_F(ToolkitMouse, APressReachesTheTopmostVisibleMouseEnabledViewInParentCoordinates)
{
    // At (135,85) the local point (35,35) is inside both A and B, and B wins because it was added
    // later. The last number in a line is the button state: the left button alone logs 2, and with
    // the double-click bit it is 2 + 1024 = 1026.
    const struct {
        CPoint where;
        CButtonState buttons;
        std::vector<std::string> expected;
    } cases[] = {
        { CPoint(115, 65), kLButton, { "A down (15,15) 2" } },
        { CPoint(135, 85), kRButton | kControl, { "B down (35,35) 40" } },
        { CPoint(155, 105), kLButton | kDoubleClick, { "B down (55,55) 1026" } },
        { CPoint(175, 125), kLButton, {} }, // only the mouse-disabled view is there
        { CPoint(50, 50), kLButton, {} },
    };
    for (const auto& c : cases) {
        CPoint where = c.where;
        frame->platformOnMouseDown(where, c.buttons);
        // A fresh copy, so the release goes to the original spot whatever the press did to the
        // first one.
        CPoint up = c.where;
        frame->platformOnMouseUp(up, c.buttons);
        auto got = take();
        // A view that took the press also logs the release as its last line. When no view took it
        // the log is empty, and pop_back on an empty vector is undefined.
        if (! got.empty())
            got.pop_back(); // the release
        EXPECT_EQ(got, c.expected) << c.where.x << "," << c.where.y;
    }
}

TEST_F(ToolkitMouse, MovesAndTheReleaseFollowTheViewThatTookThePress)
{
    press(CPoint(115, 65));
    // (190,140) is (90,90) in the container, well outside A, yet A still gets the move and the
    // release because it took the press.
    move(CPoint(190, 140));
    release(CPoint(190, 140));
    const std::vector<std::string> expected = { "A down (15,15) 2", "A moved (90,90) 2", "A up (90,90) 2" };
    EXPECT_EQ(take(), expected);
}

TEST_F(ToolkitMouse, APressHandledWithoutMovesGetsNeitherMovesNorTheRelease)
{
    // This result counts the press as handled but declines what follows. The next move and release
    // are still over A, so their absence from the log comes from the result and not from the
    // position.
    a->downResult = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    press(CPoint(115, 65));
    move(CPoint(116, 66));
    release(CPoint(116, 66));
    const std::vector<std::string> expected = { "A down (15,15) 2" };
    EXPECT_EQ(take(), expected);
}

TEST_F(ToolkitMouse, MovingFromOneViewToAnotherExitsTheFirstThenEntersTheSecond)
{
    move(CPoint(115, 65), 0);
    // (155,95) is (55,45) in the container, which is inside B only. A's exit carries this new
    // position, not the last one it saw inside itself. The final move to (10,10) becomes (-90,-40)
    // for B in the same way.
    move(CPoint(155, 95), 0);
    move(CPoint(10, 10), 0);
    std::vector<std::string> enterExit;
    // takeAll is needed here, as take drops the very lines this test is about.
    for (const auto& line : takeAll())
        if (line.find("entered") != std::string::npos || line.find("exited") != std::string::npos)
            enterExit.push_back(line);
    const std::vector<std::string> expected = { "A entered (15,15) 0", "A exited (55,45) 0", "B entered (55,45) 0",
                                                "B exited (-90,-40) 0" };
    EXPECT_EQ(enterExit, expected);
    EXPECT_EQ(frame->getMouseOverView(), nullptr);
}

TEST_F(ToolkitMouse, AModalViewTakesEveryEvent)
{
    auto* modal = new LoggingView(CRect(0, 0, 50, 50), "M", log);
    ASSERT_TRUE(frame->setModalView(modal));
    // Neither A nor M may log this press: A is shut out by the modal view, and the point is
    // outside M. The wheel below at the same spot is dropped likewise.
    press(CPoint(115, 65)); // over A, outside the modal view
    release(CPoint(115, 65));
    CPoint wheelAt(115, 65);
    frame->platformOnMouseWheel(wheelAt, kMouseWheelAxisY, 1.0f, 0);
    press(CPoint(10, 10));
    release(CPoint(12, 12));
    const std::vector<std::string> expected = { "M down (10,10) 2", "M up (12,12) 2" };
    EXPECT_EQ(take(), expected);
    EXPECT_TRUE(frame->setModalView(nullptr));
    EXPECT_EQ(frame->getModalView(), nullptr);
}

TEST_F(ToolkitMouse, TheWheelReachesTheViewUnderThePointer)
{
    const struct {
        CPoint where;
        CMouseWheelAxis axis;
        float distance;
        std::vector<std::string> expected;
    } cases[] = {
        { CPoint(115, 65), kMouseWheelAxisY, 1.0f, { "A wheel 1" } },
        { CPoint(135, 85), kMouseWheelAxisY, -1.0f, { "B wheel -1" } },
        { CPoint(135, 85), kMouseWheelAxisX, 1.0f, {} }, // views take the vertical axis only
        { CPoint(5, 5), kMouseWheelAxisY, 1.0f, {} },
    };
    for (const auto& c : cases) {
        frame->platformOnMouseWheel(c.where, c.axis, c.distance, 0);
        EXPECT_EQ(take(), c.expected) << c.where.x << "," << c.where.y;
    }
}

TEST_F(ToolkitMouse, GetViewAtFindsShallowOrDeepViewsWithOrWithoutDisabledOnes)
{
    // H covers the container but is hidden, so it is not found in any row. At (175,125) the search
    // finds D, but when only mouse-enabled views count it falls back to the container around D
    // rather than to nothing.
    const struct {
        CPoint where;
        bool deep;
        bool mustBeMouseEnabled;
        CView* expected;
    } cases[] = {
        { CPoint(115, 65), false, false, container }, { CPoint(115, 65), true, false, a },
        { CPoint(135, 85), true, false, b },          { CPoint(175, 125), true, false, d },
        { CPoint(175, 125), true, true, container },  { CPoint(5, 5), true, false, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame->getViewAt(c.where, c.deep, c.mustBeMouseEnabled), c.expected)
            << c.where.x << "," << c.where.y << " deep " << c.deep << " enabled " << c.mustBeMouseEnabled;
}

TEST_F(ToolkitMouse, KeysGoToTheFocusView)
{
    VstKeyCode key { 'q', 0, 0 };
    // No view has the focus yet, so the key is refused with -1 and nothing is logged.
    EXPECT_EQ(frame->platformOnKeyDown(key), -1);
    frame->setFocusView(b);
    EXPECT_EQ(frame->platformOnKeyDown(key), 1);
    const std::vector<std::string> expected = { "B key 113" };
    EXPECT_EQ(take(), expected);
}

class ToolkitMouseSanitized : public ToolkitMouse {};

TEST_F(ToolkitMouseSanitized, AViewMayReleaseItselfInItsMouseUp)
{
    // The container holds the only lasting reference to A and drops it while A's own onMouseUp is
    // still running. The frame must therefore keep A alive until that call returns.
    a->onUp = [this] { container->removeView(a, true); };
    press(CPoint(115, 65));
    release(CPoint(115, 65));
    EXPECT_EQ(container->getNbViews(), 3u);
    // The pointer a is dangling by now and is not used again. The second press hits the same spot,
    // where no other view of the container takes it, so a log without a third line shows that A is
    // out of the dispatch.
    press(CPoint(115, 65));
    EXPECT_EQ(take(), (std::vector<std::string> { "A down (15,15) 2", "A up (15,15) 2" }));
}

// Removes the container of the control that reports a change, from inside the
// control's mouse-up, as a panel's close button does.
class ClosingListener : public CControlListener {
public:
    CFrame* frame = nullptr;
    CViewContainer* panel = nullptr;
    int changes = 0;
    // Runs inside the button's onMouseUp and takes away the panel that owns the button. The panel
    // may be removed only once, so a second call would work on a stale pointer.
    void valueChanged(CControl*) override
    {
        ++changes;
        frame->removeView(panel, true);
    }
};

class CloseButton : public CControl {
public:
    using CControl::CControl;
    // Handling the press makes the button the target of the release; without it onMouseUp would
    // not be reached.
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override
    {
        // Setting the value does not notify the listener by itself: two setValue calls and one
        // valueChanged add up to the single change the test expects.
        setValue(1.0f);
        valueChanged();
        setValue(0.0f); // still alive here: the frame holds it for the call
        return kMouseEventHandled;
    }
};

TEST_F(ToolkitMouseSanitized, AListenerMayRemoveTheControlsContainer)
{
    ClosingListener listener;
    auto* panel = new CViewContainer(CRect(0, 0, 80, 80));
    panel->addView(new CloseButton(CRect(5, 5, 25, 25), &listener, 7));
    frame->addView(panel);
    // Filled in after the panel is built, because the button already needs the listener's address
    // in its constructor. Both pointers must be set before the release arrives.
    listener.frame = frame;
    listener.panel = panel;
    press(CPoint(10, 10));
    release(CPoint(10, 10));
    EXPECT_EQ(listener.changes, 1);
    EXPECT_FALSE(frame->isChild(panel));
    // Moves over the place where the button was, so a stale pointer to a removed view kept by the
    // frame would be used here.
    move(CPoint(10, 10), 0);
}

} // namespace
} // namespace Felu::Test
