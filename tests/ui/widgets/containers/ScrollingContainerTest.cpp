// Scroll containers: the content rectangle from the content size (its own
// rectangle when empty), both bars and no frame, wheel steps from the content
// size, and the inner background moving with the scrolled children.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/containers/IScrollingContainer.h"

#include <gtest/gtest.h>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

using Vudarar::IScrollingContainer;

// Creates scroll views directly, without a skin, and follows one chain: the content size sets the
// scroll range and the wheel step, the bar's value becomes a scroll offset, and the offset moves
// the inner background. This bar width also enters the arithmetic: a 100-pixel view keeps 90
// visible pixels, so 400 pixels of content scroll over 310.
constexpr CCoord kBarWidth = 10;

TEST(WidgetsScrollingContainer, TheContentComesFromItsSizeOrTheViewItself)
{
    ScopedUiThread uiThread;
    // Both sides must be non-zero for the content size to count. Otherwise the view's own
    // rectangle is used with its 5,6 origin, whereas a real content size starts at 0,0.
    struct Case { CPoint content; CRect expected; };
    const Case cases[] = {
        { CPoint(0, 0), CRect(5, 6, 305, 306) },
        { CPoint(200, 0), CRect(5, 6, 305, 306) },
        { CPoint(0, 900), CRect(5, 6, 305, 306) },
        { CPoint(200, 900), CRect(0, 0, 200, 900) },
    };
    for (const auto& c : cases) {
        auto* view = new IScrollingContainer(CRect(5, 6, 305, 306), c.content, kBarWidth);
        EXPECT_EQ(view->getContainerSize(), c.expected) << c.content.x << " x " << c.content.y;
        EXPECT_EQ(view->getStyle(),
                  CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame);
        EXPECT_NE(view->getHorizontalScrollbar(), nullptr);
        EXPECT_NE(view->getVerticalScrollbar(), nullptr);
        EXPECT_EQ(view->getScrollbarWidth(), kBarWidth);
        view->forget();
    }
}

TEST(WidgetsScrollingContainer, WheelStepsAreAFractionOfTheViewOverTheContent)
{
    ScopedUiThread uiThread;
    auto* view = new IScrollingContainer(CRect(0, 0, 400, 300), CPoint(0, 0), kBarWidth);
    view->setContainerSize(CRect(0, 0, 200, 900));
    // The full view height counts, without taking off the bar: 0.05 * 300 / 900 is about 0.0167.
    // Across, the content is narrower than the view, and the step is 0.05 * 400 / 200 = 0.1; it is
    // not capped.
    EXPECT_FLOAT_EQ(view->getVerticalScrollbar()->getWheelInc(), 0.05f * 300.0f / 900.0f);
    EXPECT_FLOAT_EQ(view->getHorizontalScrollbar()->getWheelInc(), 0.05f * 400.0f / 200.0f);
    // An extent of 0 would be a division by zero, so each bar keeps the step it had.
    view->setContainerSize(CRect(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(view->getVerticalScrollbar()->getWheelInc(), 0.05f * 300.0f / 900.0f) << "extent 0 leaves it";
    EXPECT_FLOAT_EQ(view->getHorizontalScrollbar()->getWheelInc(), 0.05f * 400.0f / 200.0f);
    view->forget();
}

TEST(WidgetsScrollingContainer, TheInnerBackgroundScrollsWithTheChildren)
{
    ScopedUiThread uiThread;
    // Bands of 100 px: red, green, blue, white; the view shows 90 × 90 of 100 × 400 (range 310).
    const CColor bands[] = { CColor(255, 0, 0, 255), CColor(0, 255, 0, 255), CColor(0, 0, 255, 255),
                             CColor(255, 255, 255, 255) };
    auto* view = new IScrollingContainer(CRect(0, 0, 100, 100), CPoint(100, 400), kBarWidth);
    CBitmap* strip = makeFrameStrip(100, 100, { bands[0], bands[1], bands[2], bands[3] });
    // Set on the inner container, the one that holds the scrolled children; a background on the
    // outer view would not belong to the scrolled content.
    view->getScrollContainer()->setBackground(strip);
    strip->forget();
    constexpr double kRange = 310;
    struct Case { double offset; int band; };
    // The sampled row 5 shows content row offset + 5: 5, 105, 205 and 315, which fall in bands 0
    // to 3. A background that stood still would show red each time.
    const Case cases[] = { { 0, 0 }, { 100, 1 }, { 200, 2 }, { 310, 3 } };
    for (const auto& c : cases) {
        CScrollbar* bar = view->getVerticalScrollbar();
        // The bar's value runs from 0 to 1, so an offset of 100 is 100 / 310, about 0.3226. It is
        // a float, hence the tolerance in the comparison below.
        bar->setValue(static_cast<float>(c.offset / kRange));
        // Setting the value does not tell the view; this call notifies it, and the view then
        // scrolls.
        bar->valueChanged();
        const CPoint offset = view->getScrollOffset();
        EXPECT_NEAR(offset.y, c.offset, 1e-3) << c.offset;
        EXPECT_EQ(view->getScrollContainer()->getBackgroundOffset(), offset) << c.offset;
        const juce::Image image = renderView(*view);
        EXPECT_TRUE(pixelIs(image, 5, 5, bands[c.band])) << c.offset;
    }
    view->forget();
}

} // namespace
} // namespace Felu::Test
