// Scroll views: offsets from bar values over the content, the bars and frame each
// style names, wheel steps, only the visible rows drawn, degenerate sizes, and the
// bar's drawer and default paint.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/views/CScrollView.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Builds scroll views over content of known size and checks how bar values, wheel steps, drags and
// size changes turn into offsets. The main fixture stacks 499 rows of 5 px in a view 500 px high,
// so 2495 - 500 = 1995 px are hidden and the bar's value from 0 to 1 maps onto that distance. Rows
// share one draw counter, which shows how many were painted. The later tests create views without
// a frame, to try style flags, degenerate content and the scrollbar's own painting, and release
// them directly.
constexpr CCoord kRowHeight = 5;
constexpr int kRows = 499; // 2495 px of content

class CountingRow : public CView {
public:
    CountingRow(const CRect& size, int& draws) : CView(size), draws(draws) {}
    void draw(CDrawContext* context) override
    {
        // The counter belongs to the fixture and is shared by the rows, so a test must reset it
        // before the rendering it wants to measure.
        ++draws;
        CView::draw(context);
    }

private:
    int& draws;
};

class ToolkitScrollView : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 100, 500), nullptr);
        // Only a vertical bar and no frame line, so the full height of 500 is visible. The bar
        // takes the right 16 px, which is why the rows are 84 wide.
        view = new CScrollView(CRect(0, 0, 100, 500), CRect(0, 0, 100, kRows * kRowHeight),
                               CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame);
        for (int i = 0; i < kRows; ++i) {
            auto* row = new CountingRow(CRect(0, i * kRowHeight, 84, (i + 1) * kRowHeight), draws);
            rows.push_back(row);
            view->addView(row);
        }
        frame->addView(view);
    }
    void TearDown() override { frame->forget(); }

    CRect rowInView(int index) const
    {
        CRect rect = rows[static_cast<std::size_t>(index)]->getViewSize();
        const CRect client = view->getVisibleClientRect();
        // Moves the row's rectangle by the client area's corner to give its place in the scroll
        // view. At value 1 row 498 ends at 2495 - 1995 = 500 and row 0 starts at -1995.
        rect.offset(client.left, client.top);
        return rect;
    }

    ScopedUiThread uiThread;
    CFrame* frame = nullptr;
    CScrollView* view = nullptr;
    std::vector<CountingRow*> rows;
    int draws = 0;
};

TEST_F(ToolkitScrollView, TheBarsValueScrollsByValueTimesTheHiddenContent)
{
    CScrollbar* bar = view->getVerticalScrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(view->getHorizontalScrollbar(), nullptr);
    struct Case { float value; CCoord offset; };
    // The middle value gives 0.5 * 1995 = 997.5, so offsets are not rounded to whole pixels.
    // Values of 2 and -1 are outside the range and must land on the two ends.
    const Case cases[] = { { 0.5f, 997.5 }, { 0.0f, 0.0 }, { 1.0f, 1995.0 }, { 2.0f, 1995.0 }, { -1.0f, 0.0 } };
    for (const auto& c : cases) {
        bar->setValue(c.value);
        bar->valueChanged();
        EXPECT_DOUBLE_EQ(view->getScrollOffset().y, c.offset) << c.value;
        EXPECT_DOUBLE_EQ(view->getScrollOffset().x, 0.0) << c.value;
    }
    bar->setValue(1.0f);
    bar->valueChanged();
    EXPECT_EQ(rowInView(kRows - 1).bottom, 500); // the last row at the bottom
    EXPECT_EQ(rowInView(0).top, -1995);
}

TEST_F(ToolkitScrollView, OnlyTheVisibleRowsAreDrawn)
{
    view->getVerticalScrollbar()->setValue(0.5f);
    view->getVerticalScrollbar()->valueChanged();
    // Discards draws that happened before this point, so that only the next rendering is counted.
    draws = 0;
    renderFrame(*frame);
    // 997.5..1497.5 meets rows 199..299.
    EXPECT_EQ(draws, 101);
}

TEST_F(ToolkitScrollView, AWheelNotchMovesTheBarByItsIncrement)
{
    CScrollbar* bar = view->getVerticalScrollbar();
    bar->setWheelInc(0.25f);
    bar->setValue(0.5f);
    // A negative notch moves down: 0.5 + 0.25 = 0.75. The positive one below moves back to 0.5,
    // and because x = 95 lies on the bar it shows that the wheel works there as well as over the
    // content.
    EXPECT_TRUE(frame->platformOnMouseWheel(CPoint(40, 100), kMouseWheelAxisY, -1.0f, CButtonState()));
    EXPECT_FLOAT_EQ(bar->getValue(), 0.75f);
    EXPECT_TRUE(frame->platformOnMouseWheel(CPoint(95, 100), kMouseWheelAxisY, 1.0f, CButtonState())); // on the bar
    EXPECT_FLOAT_EQ(bar->getValue(), 0.5f);
    EXPECT_DOUBLE_EQ(view->getScrollOffset().y, 997.5);
    // There is no horizontal bar to take this axis, so the event is reported as unhandled.
    EXPECT_FALSE(frame->platformOnMouseWheel(CPoint(40, 100), kMouseWheelAxisX, 1.0f, CButtonState()));
}

TEST_F(ToolkitScrollView, DraggingTheScrollerMovesTheContent)
{
    CScrollbar* bar = view->getVerticalScrollbar();
    const CRect scroller = bar->getScrollerRect();
    // The scroller can travel the bar's height minus its own, and the pointer moves half of that,
    // so the value ends at 0.5. Both points are 2 px below the scroller's top edge, so the grab
    // offset cancels out. At x = 92 the pointer is in the middle of the bar.
    CPoint down(92, scroller.top + 2), move(92, scroller.top + 2 + (500 - scroller.getHeight()) / 2);
    EXPECT_EQ(frame->platformOnMouseDown(down, kLButton), kMouseEventHandled);
    frame->platformOnMouseMoved(move, kLButton);
    frame->platformOnMouseUp(move, 0);
    EXPECT_NEAR(bar->getValue(), 0.5f, 1e-5);
    EXPECT_NEAR(view->getScrollOffset().y, 997.5, 0.01);
}

TEST(ToolkitScrollViewStyles, EachStyleGivesTheBarsAndFrameItNames)
{
    ScopedUiThread uiThread;
    struct Case {
        std::int32_t style;
        CRect content;
        bool horizontal, vertical;
        CRect client;
    };
    const CRect tall(0, 0, 50, 1000), fits(0, 0, 50, 50), wide(0, 0, 1000, 50);
    // The cases show 1 and 2 asking for the horizontal and vertical bar, 4 dropping the 1 px
    // frame, and 64 hiding a bar whose direction already fits. A bar takes 16 px: with a frame and
    // a vertical bar the client's right edge is 200 - 1 - 16 = 183, and without the frame 184.
    // Without 64 a requested bar exists even when it is not needed, as in the first case.
    const Case cases[] = {
        { 1, tall, true, false, CRect(1, 1, 199, 83) },
        { 2, tall, false, true, CRect(1, 1, 183, 99) },
        { 3, tall, true, true, CRect(1, 1, 183, 83) },
        { 3 | 4, tall, true, true, CRect(0, 0, 184, 84) },
        { 3 | 4 | 64, tall, false, true, CRect(0, 0, 184, 100) },
        { 3 | 4 | 64, fits, false, false, CRect(0, 0, 200, 100) },
        { 3 | 4 | 64, wide, true, false, CRect(0, 0, 200, 84) },
    };
    for (const auto& c : cases) {
        auto* view = new CScrollView(CRect(0, 0, 200, 100), c.content, c.style);
        EXPECT_EQ(view->getHorizontalScrollbar() != nullptr, c.horizontal) << c.style;
        EXPECT_EQ(view->getVerticalScrollbar() != nullptr, c.vertical) << c.style;
        EXPECT_EQ(view->getVisibleClientRect(), c.client) << c.style;
        view->forget();
    }

    // setStyle rebuilds the bars; the frame is painted unless style 4.
    auto* view = new CScrollView(CRect(0, 0, 200, 100), tall, 2 | 4);
    // The old vertical bar is replaced here, so bar pointers fetched before setStyle must not be
    // used after it.
    view->setStyle(1 | 4);
    EXPECT_EQ(view->getVerticalScrollbar(), nullptr);
    EXPECT_NE(view->getHorizontalScrollbar(), nullptr);
    view->setStyle(2);
    // The pixel at (50, 0) lies on the top edge, where the frame line is black. With style 4 added
    // it no longer is.
    EXPECT_TRUE(pixelIs(renderView(*view), 50, 0, kBlackCColor));
    view->setStyle(2 | 4);
    EXPECT_FALSE(pixelIs(renderView(*view), 50, 0, kBlackCColor));
    view->forget();
}

TEST(ToolkitScrollViewStyles, ContentNoLargerThanTheViewOrEmptyScrollsNowhere)
{
    ScopedUiThread uiThread;
    // Both bars leave 84 x 484 visible.
    for (const CRect& content : { CRect(0, 0, 84, 484), CRect(0, 0, 50, 100), CRect(), CRect(0, 0, -5, -5) }) {
        auto* view = new CScrollView(CRect(0, 0, 100, 500), content, 3 | 4);
        view->getVerticalScrollbar()->setValue(1.0f);
        view->getVerticalScrollbar()->valueChanged();
        view->getHorizontalScrollbar()->setValue(1.0f);
        view->getHorizontalScrollbar()->valueChanged();
        EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0)) << content.getHeight();
        EXPECT_EQ(view->getVerticalScrollbar()->getScrollerRect(), view->getVerticalScrollbar()->getViewSize());
        view->forget();
    }
}

TEST(ToolkitScrollViewStyles, KeepingTheVisibleAreaLimitsTheOffsetToTheNewContent)
{
    ScopedUiThread uiThread;
    auto* view = new CScrollView(CRect(0, 0, 100, 500), CRect(0, 0, 100, 2495), 2 | 4);
    view->getVerticalScrollbar()->setValue(0.5f);
    view->getVerticalScrollbar()->valueChanged();
    // The offset in pixels is kept, not the bar's value: the hidden distance grows from 1995 to
    // 2500, so the value falls from 0.5 to about 0.4. The tolerance allows for that value being a
    // float.
    view->setContainerSize(CRect(0, 0, 100, 3000), true);
    EXPECT_NEAR(view->getScrollOffset().y, 997.5, 1e-3);
    // Content of 1000 hides only 500 px, so the old offset of 997.5 is cut back to 500. Passing
    // false further down starts again at the top.
    view->setContainerSize(CRect(0, 0, 100, 1000), true);
    EXPECT_NEAR(view->getScrollOffset().y, 500, 1e-3);
    view->setContainerSize(CRect(0, 0, 100, 2000), false);
    EXPECT_DOUBLE_EQ(view->getScrollOffset().y, 0);
    view->forget();
}

TEST(ToolkitScrollbar, TheDrawerGetsTheDirectionAndScrollerAndWithoutItTheColoursArePainted)
{
    ScopedUiThread uiThread;
    struct Drawer : IScrollbarDrawer {
        void drawScrollbarBackground(CDrawContext*, const CRect& size, std::int32_t direction, CScrollbar*) override
        {
            backgrounds.push_back(size);
            directions.push_back(direction);
        }
        void drawScrollbarScroller(CDrawContext*, const CRect& size, std::int32_t direction, CScrollbar*) override
        {
            scrollers.push_back(size);
            directions.push_back(direction);
        }
        std::vector<CRect> backgrounds, scrollers;
        // Both callbacks append here, so the two entries expected below stand for one background
        // call and one scroller call.
        std::vector<std::int32_t> directions;
    } drawer;
    auto* bar = new CScrollbar(CRect(0, 0, 16, 500), nullptr, 0, CScrollbar::kVertical, CRect(0, 0, 100, 2000));
    bar->setVisibleSize(CRect(0, 0, 84, 500));
    bar->setValue(0.5f);
    bar->setDrawer(&drawer);
    renderView(*bar);
    ASSERT_EQ(drawer.scrollers.size(), 1u);
    EXPECT_EQ(drawer.directions, (std::vector<std::int32_t> { 1, 1 }));
    // The length is 500 * 500 / 2000 = 125, which leaves 375 to travel. At 0.5 the top is 187.5
    // and the bottom 312.5.
    EXPECT_EQ(drawer.scrollers[0], CRect(0, 187.5, 16, 312.5)); // 125 long, half of 375 down
    EXPECT_EQ(drawer.backgrounds[0], CRect(0, 0, 16, 500));

    bar->setDrawer(nullptr);
    bar->setScrollerColor(kRedCColor);
    bar->setBackgroundColor(kBlueCColor);
    const juce::Image image = renderView(*bar);
    // Height 250 falls inside the scroller's 187.5 to 312.5, while 100 and 400 lie above and below
    // it and show the background colour.
    EXPECT_TRUE(pixelIs(image, 8, 250, kRedCColor));
    EXPECT_TRUE(pixelIs(image, 8, 100, kBlueCColor));
    EXPECT_TRUE(pixelIs(image, 8, 400, kBlueCColor));
    bar->forget();
}

} // namespace
} // namespace Felu::Test
