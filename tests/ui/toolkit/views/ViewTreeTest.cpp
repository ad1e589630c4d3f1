// Ownership in the view tree (run under AddressSanitizer), attach and remove
// calls, redraw at idle or at once, and idle calls to views.

#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// A view that counts its own destruction.
class CountedView : public CView {
public:
    CountedView(const CRect& size, int& deaths) : CView(size), deaths(deaths) {}
    ~CountedView() override { ++deaths; }

private:
    int& deaths;
};

class ToolkitTreeSanitized : public testing::Test {
protected:
    ScopedUiThread uiThread;
    int deaths = 0;
};

TEST_F(ToolkitTreeSanitized, ForgettingTheLastReferenceDeletes)
{
    auto* view = new CountedView(CRect(0, 0, 10, 10), deaths);
    EXPECT_EQ(view->getNbReference(), 1);
    view->remember();
    view->forget();
    EXPECT_EQ(deaths, 0);
    view->forget();
    EXPECT_EQ(deaths, 1);
}

TEST_F(ToolkitTreeSanitized, RemovingAViewReleasesItUnlessAskedToKeepIt)
{
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* released = new CountedView(CRect(0, 0, 10, 10), deaths);
    auto* kept = new CountedView(CRect(0, 0, 10, 10), deaths);
    ASSERT_TRUE(container->addView(released));
    ASSERT_TRUE(container->addView(kept));
    EXPECT_FALSE(container->addView(kept)); // already a child

    EXPECT_TRUE(container->removeView(released, true));
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(container->removeView(kept, false));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getParentView(), nullptr);
    EXPECT_EQ(container->getNbViews(), 0u);
    EXPECT_FALSE(container->removeView(kept));
    kept->forget();
    EXPECT_EQ(deaths, 2);
    container->forget();
}

TEST_F(ToolkitTreeSanitized, RemoveAllAndTheFramesDestructionReleaseEveryView)
{
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    for (int i = 0; i < 3; ++i)
        container->addView(new CountedView(CRect(0, 0, 10, 10), deaths));
    container->removeAll();
    EXPECT_EQ(deaths, 3);
    container->forget();

    auto* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* nested = new CViewContainer(CRect(10, 10, 100, 100));
    nested->addView(new CountedView(CRect(0, 0, 10, 10), deaths));
    frame->addView(nested);
    frame->addView(new CountedView(CRect(0, 0, 10, 10), deaths));
    frame->forget();
    EXPECT_EQ(deaths, 5);
}

TEST_F(ToolkitTreeSanitized, AttachedAndRemovedArriveOnceEach)
{
    std::vector<std::string> log;
    auto* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* view = new LoggingView(CRect(0, 0, 10, 10), "v", log);
    container->addView(view);
    EXPECT_EQ(view->attachCount, 0); // its container is not in a frame yet
    frame->addView(container);
    EXPECT_EQ(view->attachCount, 1);
    EXPECT_TRUE(view->isAttached());
    view->remember();
    frame->removeView(container);
    EXPECT_EQ(view->removeCount, 1);
    EXPECT_FALSE(view->isAttached());
    EXPECT_EQ(view->attachCount, 1);
    view->forget();
    frame->forget();
}

TEST_F(ToolkitTreeSanitized, ViewsAddedBeforeAnotherGoBelowItAndSizeToFitReachesTheChildren)
{
    auto* container = new CViewContainer(CRect(5, 5, 10, 10));
    auto* top = new CView(CRect(0, 0, 30, 20));
    auto* bottom = new CView(CRect(10, 10, 60, 40));
    container->addView(top);
    container->addView(bottom, top);
    EXPECT_EQ(container->getView(0), bottom);
    EXPECT_EQ(container->getView(1), top);
    EXPECT_EQ(container->getViewAt(CPoint(20, 20)), top); // (15, 15) inside: both hold it, top wins
    EXPECT_TRUE(container->sizeToFit());
    EXPECT_EQ(container->getViewSize(), CRect(5, 5, 65, 45));
    container->forget();
}

TEST_F(ToolkitTreeSanitized, ClassNamesFollowTheClassChain)
{
    auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
    auto* control = new CControl(CRect(0, 0, 5, 5));
    const struct {
        CBaseObject* object;
        const char* name;
        bool expected;
    } cases[] = {
        { frame, "CFrame", true }, { frame, "CViewContainer", true }, { frame, "CView", true },
        { frame, "CBaseObject", true }, { frame, "CControl", false }, { control, "CControl", true },
        { control, "CView", true }, { control, "CViewContainer", false }, { control, nullptr, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.object->isTypeOf(c.name), c.expected) << (c.name != nullptr ? c.name : "null");
    control->forget();
    frame->forget();
}

class ToolkitRedraw : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        frame->setPlatformFrame(&platform);
        auto* container = new CViewContainer(CRect(100, 50, 200, 150));
        view = new LoggingView(CRect(10, 10, 20, 20), "v", log);
        container->addView(view);
        frame->addView(container);
        platform.clear();
    }
    void TearDown() override
    {
        CView::kDirtyCallAlwaysOnMainThread = false;
        frame->forget();
    }

    ScopedUiThread uiThread;
    RecordingFramePlatform platform;
    std::vector<std::string> log;
    CFrame* frame = nullptr;
    LoggingView* view = nullptr;
};

TEST_F(ToolkitRedraw, ADirtyViewIsInvalidatedOnceAtTheNextIdleInFrameCoordinates)
{
    CView::kDirtyCallAlwaysOnMainThread = false;
    view->setDirty();
    EXPECT_TRUE(platform.invalidRects.empty());
    frame->idle();
    ASSERT_EQ(platform.invalidRects.size(), 1u);
    EXPECT_EQ(platform.invalidRects[0], CRect(110, 60, 120, 70));
    EXPECT_FALSE(view->isDirty());
    frame->idle();
    EXPECT_EQ(platform.invalidRects.size(), 1u);
}

TEST_F(ToolkitRedraw, WithDirtyCallsOnTheMainThreadSetDirtyInvalidatesAtOnce)
{
    CView::kDirtyCallAlwaysOnMainThread = true;
    view->setDirty();
    ASSERT_EQ(platform.invalidRects.size(), 1u);
    EXPECT_EQ(platform.invalidRects[0], CRect(110, 60, 120, 70));
    frame->idle();
    EXPECT_EQ(platform.invalidRects.size(), 1u);
}

TEST_F(ToolkitRedraw, MouseCoordinatesConvertBetweenTheParentAndTheFrame)
{
    CPoint point(15, 15);
    view->localToFrame(point);
    EXPECT_EQ(point, CPoint(115, 65));
    view->frameToLocal(point);
    EXPECT_EQ(point, CPoint(15, 15));
}

TEST_F(ToolkitRedraw, ResizingTheFrameReachesItsWindow)
{
    EXPECT_TRUE(frame->setSize(400, 250));
    ASSERT_EQ(platform.sizes.size(), 1u);
    EXPECT_EQ(platform.sizes[0], CRect(0, 0, 400, 250));
    EXPECT_FALSE(frame->setSize(0, 100));
    frame->setCursor(kCursorWait);
    ASSERT_EQ(platform.cursors.size(), 1u);
    EXPECT_EQ(platform.cursors[0], kCursorWait);
}

TEST_F(ToolkitRedraw, IdleViewsGetOnIdleEachTickWhileAttachedOnly)
{
    ScopedManualTime time;
    view->setWantsIdle(true);
    ManualTimerDriver* driver = time.lastDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->period(), std::chrono::milliseconds(CFrame::kIdleRateMs));
    for (int tick = 0; tick < 3; ++tick)
        time.advanceAndTick(std::chrono::milliseconds(CFrame::kIdleRateMs));
    EXPECT_EQ(view->idleCount, 3);

    view->remember();
    static_cast<CViewContainer*>(view->getParentView())->removeView(view);
    time.advanceAndTick(std::chrono::milliseconds(CFrame::kIdleRateMs));
    EXPECT_EQ(view->idleCount, 3);
    EXPECT_FALSE(driver->running());
    view->forget();
}

TEST_F(ToolkitRedraw, TheClipboardIsEmptyWithoutABackend)
{
    CFrame::setClipboardBackend(nullptr);
    frame->setClipboard("copied");
    EXPECT_EQ(frame->getClipboard(), "");

    class MemoryClipboard : public IClipboard {
    public:
        void setText(const std::string& value) override { text = value; }
        std::string getText() override { return text; }
        std::string text;
    };
    CFrame::setClipboardBackend(std::make_shared<MemoryClipboard>());
    frame->setClipboard("copied");
    EXPECT_EQ(frame->getClipboard(), "copied");
    CFrame::setClipboardBackend(nullptr);
}

} // namespace
} // namespace Felu::Test
