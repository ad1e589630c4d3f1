// Mouse observers of a frame: entering and leaving views after the views hear it,
// presses and moves an observer may consume, observers leaving from inside a call,
// and the frame's end told to those still registered.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/IMouseObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Checks what a frame tells its mouse observers, and when, by letting the views and the observers
// write into one log. Tests send moves and presses to the frame's platform entries and compare the
// order of the lines. An observer can also consume a press, or unregister another observer from
// inside its exit call. Observers are locals of each test while the frame lives until TearDown, so
// tests unregister them before they go out of scope, or end the frame first.
class RecordingObserver : public IMouseObserver {
public:
    RecordingObserver(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    void onMouseEntered(CView* view, CFrame*) override { log.push_back(name + " entered " + nameOf(view)); }
    void onMouseExited(CView* view, CFrame*) override
    {
        log.push_back(name + " exited " + nameOf(view));
        // Changes the frame's list of observers while the frame is still going through it for this
        // exit.
        if (leaving != nullptr)
            leaving->unregisterMouseObserver(other);
    }
    CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) override
    {
        log.push_back(name + " down");
        return consumes ? kMouseEventHandled : kMouseEventNotHandled;
    }
    void onFrameDestroyed(CFrame*) override { log.push_back(name + " frame gone"); }

    // The views of these tests are A and B.
    std::string nameOf(CView* view) const { return view == viewA ? "A" : view == viewB ? "B" : "?"; }

    CView* viewA = nullptr;
    CView* viewB = nullptr;

    std::string name;
    std::vector<std::string>& log;
    bool consumes = false;
    CFrame* leaving = nullptr; // unregisters `other` from it when told of an exit
    IMouseObserver* other = nullptr;
};

class ToolkitMouseObservers : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
        a = new LoggingView(CRect(10, 10, 40, 40), "A", log);
        b = new LoggingView(CRect(100, 100, 140, 140), "B", log);
        frame->addView(a);
        frame->addView(b);
    }
    void TearDown() override
    {
        // The test of the frame's end releases the frame itself and leaves null here.
        if (frame != nullptr)
            frame->forget();
    }
    void move(CPoint where) { frame->platformOnMouseMoved(where, CButtonState()); }
    // Gives the observer the views' addresses, by which nameOf tells them apart. An observer that
    // was not passed here names every non-null view "?".
    void watch(RecordingObserver& observer)
    {
        observer.viewA = a;
        observer.viewB = b;
    }

    // The enter and exit lines, a view's own cut after its first two words.
    static std::vector<std::string> firstWords(const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.find("entered") == std::string::npos && line.find("exited") == std::string::npos)
                continue;
            // A view's own line also holds coordinates and buttons. Searching for a space from
            // index 2 finds the one after the second word, so "A entered (20,20) 0" becomes "A
            // entered". An observer's line, such as "first entered A", is kept whole.
            const bool fromView = line.rfind("A ", 0) == 0 || line.rfind("B ", 0) == 0;
            out.push_back(fromView ? line.substr(0, line.find(' ', 2)) : line);
        }
        return out;
    }

    ScopedUiThread uiThread;
    std::vector<std::string> log;
    CFrame* frame = nullptr;
    LoggingView* a = nullptr;
    LoggingView* b = nullptr;
};

TEST_F(ToolkitMouseObservers, HearEnterAndExitAfterTheViewsInRegistrationOrder)
{
    RecordingObserver first("first", log);
    RecordingObserver second("second", log);
    watch(first);
    watch(second);
    frame->registerMouseObserver(&first);
    frame->registerMouseObserver(&second);
    frame->registerMouseObserver(&first); // once only
    move({ 20, 20 });
    move({ 120, 120 });
    // Taken out while the pointer is over B, so the second observer has heard B's enter but must
    // not hear its exit. The next move, to (180,10), is over neither view.
    frame->unregisterMouseObserver(&second);
    move({ 180, 10 });
    const std::vector<std::string> expected { "A entered", "first entered A", "second entered A",
                                              "A exited",  "first exited A",  "second exited A",
                                              "B entered", "first entered B", "second entered B",
                                              "B exited",  "first exited B" };
    EXPECT_EQ(firstWords(log), expected);
    frame->unregisterMouseObserver(&first);
}

TEST_F(ToolkitMouseObservers, AConsumingObserverKeepsThePressFromTheViews)
{
    RecordingObserver observer("observer", log);
    frame->registerMouseObserver(&observer);
    CPoint where(20, 20);
    frame->platformOnMouseDown(where, kLButton);
    // rfind with position 0 tests for a prefix. A's line is the last one, so an observer that does
    // not consume lets the press through to the view.
    EXPECT_EQ(log.back().rfind("A down", 0), 0u);
    observer.consumes = true;
    log.clear();
    // The frame returns the observer's result, and the log holds no line from A.
    EXPECT_EQ(frame->platformOnMouseDown(where, kLButton), kMouseEventHandled);
    EXPECT_EQ(log, std::vector<std::string> { "observer down" });
    frame->unregisterMouseObserver(&observer);
}

TEST_F(ToolkitMouseObservers, AnObserverUnregisteredDuringACallIsNotToldAfterwards)
{
    RecordingObserver first("first", log);
    RecordingObserver second("second", log);
    watch(first);
    watch(second);
    first.leaving = frame;
    first.other = &second;
    frame->registerMouseObserver(&first);
    frame->registerMouseObserver(&second);
    move({ 20, 20 });
    // Drops the enter lines, so that only the exit during which the first observer removes the
    // second is compared.
    log.clear();
    move({ 180, 10 });
    // The second observer was registered when the exit began, yet it gets no line: the frame must
    // check its registration again before telling it.
    EXPECT_EQ(firstWords(log), (std::vector<std::string> { "A exited", "first exited A" }));
    EXPECT_FALSE(frame->hasMouseObserver(&second));
    frame->unregisterMouseObserver(&first);
}

TEST_F(ToolkitMouseObservers, TheFrameTellsItsEndToThoseStillRegistered)
{
    RecordingObserver kept("kept", log);
    RecordingObserver gone("gone", log);
    frame->registerMouseObserver(&kept);
    frame->registerMouseObserver(&gone);
    frame->unregisterMouseObserver(&gone);
    log.clear();
    frame->forget();
    // Keeps TearDown from releasing the frame a second time.
    frame = nullptr;
    // The log was cleared just before the release, so the observer's line being first means
    // nothing else was logged ahead of it.
    EXPECT_EQ(log.front(), "kept frame gone");
    EXPECT_EQ(std::count(log.begin(), log.end(), "gone frame gone"), 0);
}

} // namespace
} // namespace Felu::Test
