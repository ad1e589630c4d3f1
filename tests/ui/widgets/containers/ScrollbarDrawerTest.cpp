// The scroll-bar look: the plain and class keys, the default bar width, nothing
// drawn for transparent white, the round scroller's length and corners, and the
// skinned scroll view built on it (workspace, autohide, background transparency).

#include "tests/ui/widgets/DrawCalls.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/views/CScrollbar.h"
#include "ui/widgets/containers/ScrollbarDrawer.h"
#include "ui/widgets/containers/ScrollingContainer.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace VSTGUI;
using Vudarar::ScrollbarDrawer;

namespace Felu::Test {

// Covers the scroll-bar drawer alone and then the scroll view that inherits it. Skin text goes
// through setSkin into the fixture's store, and a drawer reads it when loadProperties is called,
// so the order is skin first, then load or construct. Drawer tests that are not about loading set
// the public fields directly and pass a null bar. This name is the prefix of the scroll view's
// keys; its address is a template argument, so it must be an object with static storage.
const std::string scrollViewTestClass = "scrollTestView";

namespace {
namespace ScrollbarDrawerTestHelpers {
constexpr CColor kRed { 255, 0, 0, 255 };
constexpr CColor kGreen { 0, 255, 0, 255 };
} // namespace ScrollbarDrawerTestHelpers
// The value a colour has when no key sets it, and also the sign for leaving that part undrawn.
constexpr CColor kTransparentWhite { 255, 255, 255, 0 };

class ScrollbarDrawerSkin : public SkinFixture {
protected:
    // Merges into the store instead of replacing it: keys from earlier calls in the same test stay
    // until a later text gives them a new value. Drawers that were loaded before do not follow
    // until they are loaded again.
    void setSkin(const std::string& text)
    {
        Vudarar::PropertiesLoader loader;
        loader.loadText(text);
        store().merge(loader);
    }
};

TEST_F(ScrollbarDrawerSkin, ThePlainKeyServesEveryClassAndTheClassKeyOnlyItsOwn)
{
    setSkin("scrollerColor = #FF0000\n");
    ScrollbarDrawer generic, scripted;
    generic.loadProperties("frontEndEditor");
    scripted.loadProperties("CustomClass");
    EXPECT_EQ(generic.scrollerColor, ScrollbarDrawerTestHelpers::kRed);
    EXPECT_EQ(scripted.scrollerColor, ScrollbarDrawerTestHelpers::kRed);

    // Adds keys without repeating the plain red one. For CustomClass its own green now beats that
    // red, while frontEndEditor still gets red and no round style. The extra width has no class
    // key, so CustomClass takes the plain 3.
    setSkin("CustomClass.scrollerColor = #00FF00\nCustomClass.scrollbarRoundStyle = true\n"
            "scrollerExtraWidth = 3\n");
    generic.loadProperties("frontEndEditor");
    scripted.loadProperties("CustomClass");
    EXPECT_EQ(generic.scrollerColor, ScrollbarDrawerTestHelpers::kRed);
    EXPECT_FALSE(generic.roundStyle);
    EXPECT_EQ(scripted.scrollerColor, ScrollbarDrawerTestHelpers::kGreen);
    EXPECT_TRUE(scripted.roundStyle);
    EXPECT_EQ(scripted.scrollerExtraWidth, 3);
    EXPECT_EQ(scripted.backgroundColor, kTransparentWhite) << "an unset key keeps transparent white";
}

TEST_F(ScrollbarDrawerSkin, TheClassKeyHasNoTemplateFallback)
{
    // Only the class key and the plain key are looked up. The template line names a section with a
    // colour, but it is not followed, and with no plain scrollerColor the default stays.
    setSkin("CustomClass.template = base\nbase.scrollerColor = #00FF00\n");
    ScrollbarDrawer drawer;
    drawer.loadProperties("CustomClass");
    EXPECT_EQ(drawer.scrollerColor, kTransparentWhite);
}

TEST_F(ScrollbarDrawerSkin, TheDefaultBarWidthIsThePlainKeyOrTen)
{
    EXPECT_EQ(ScrollbarDrawer::getDefaultScrollbarWidth(), 10);
    // A key that is present but empty counts as unset, so the width is still 10.
    setSkin("scrollbarWidth = \n");
    EXPECT_EQ(ScrollbarDrawer::getDefaultScrollbarWidth(), 10);
    // The width of a particular class has no say in the default: the answer is 14, not 3.
    setSkin("scrollbarWidth = 14\nfrontEndEditor.scrollbarWidth = 3\n");
    EXPECT_EQ(ScrollbarDrawer::getDefaultScrollbarWidth(), 14);
}

TEST_F(ScrollbarDrawerSkin, FourTransparentColoursDrawNothing)
{
    ScrollbarDrawer drawer;
    drawer.loadProperties("CustomClass");
    RecordingDrawContext recorder(CRect(0, 0, 50, 50));
    // Both directions and both parts are tried, and the raw call list is checked, so not even a
    // clip change may be recorded.
    for (std::int32_t direction : { CScrollbar::kHorizontal, CScrollbar::kVertical }) {
        drawer.drawScrollbarBackground(&recorder, CRect(0, 0, 8, 40), direction, nullptr);
        drawer.drawScrollbarScroller(&recorder, CRect(0, 0, 8, 10), direction, nullptr);
    }
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ScrollbarDrawerSkin, TheBackgroundIsOneFilledAndStrokedRectangle)
{
    ScrollbarDrawer drawer;
    // One visible colour is enough to have the rectangle drawn; the background colour keeps its
    // transparent default and is still part of the same call.
    drawer.frameColor = ScrollbarDrawerTestHelpers::kRed;
    RecordingDrawContext recorder(CRect(0, 0, 50, 50));
    drawer.drawScrollbarBackground(&recorder, CRect(2, 0, 10, 40), CScrollbar::kVertical, nullptr);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the colours that follow in the text are left open.
    EXPECT_EQ(recorder.calls[0].rfind("rect (2,0,10,40) filled+stroked", 0), 0u) << recorder.calls[0];
}

// Rounded ends need room for two half circles, so the scroller is at least twice as long as the
// bar is wide. With a width of 8 the least length is 16: a length of 10 grows to 16 from its start
// edge, one of 30 stays. For a horizontal bar the height is the width in this sense. The recorded
// path shows just the bounding rectangle, so the radius is checked in pixels by the next test.
TEST_F(ScrollbarDrawerSkin, ARoundScrollerIsTwoWidthsLongWithHalfTheWidthAsRadius)
{
    struct Case { std::int32_t direction; CRect scroller; CRect drawn; };
    const Case cases[] = {
        { CScrollbar::kVertical, CRect(0, 0, 8, 10), CRect(0, 0, 8, 16) },
        { CScrollbar::kHorizontal, CRect(0, 0, 10, 8), CRect(0, 0, 16, 8) },
        { CScrollbar::kVertical, CRect(0, 0, 8, 30), CRect(0, 0, 8, 30) },
    };
    ScrollbarDrawer drawer;
    drawer.roundStyle = true;
    drawer.scrollerColor = ScrollbarDrawerTestHelpers::kRed;
    for (const auto& c : cases) {
        RecordingDrawContext recorder(CRect(0, 0, 50, 50));
        drawer.drawScrollbarScroller(&recorder, c.scroller, c.direction, nullptr);
        const auto calls = callsWithoutClip(recorder);
        ASSERT_EQ(calls.size(), 1u) << "filled only: the frame colour is transparent white";
        // A stream prints whole coordinates without decimals, as the recorded text has them.
        std::ostringstream expected;
        expected << "path (" << c.drawn.left << "," << c.drawn.top << "," << c.drawn.right << "," << c.drawn.bottom
                 << ") mode 0";
        EXPECT_EQ(calls[0], expected.str());
    }
}

TEST_F(ScrollbarDrawerSkin, ARoundScrollerLeavesItsCornersEmpty)
{
    ScrollbarDrawer drawer;
    drawer.roundStyle = true;
    drawer.scrollerColor = ScrollbarDrawerTestHelpers::kRed;
    // A tenth of the content is visible, 100 of 1000, so the scroller takes a tenth of the
    // 100-pixel bar: 10 pixels, which the round style then draws as 16.
    auto* bar = new CScrollbar(CRect(0, 0, 8, 100), nullptr, 0, CScrollbar::kVertical, CRect(0, 0, 8, 1000));
    bar->setVisibleSize(CRect(0, 0, 8, 100));
    // The bar uses this drawer by pointer and is released at the end of the test, before the local
    // drawer goes out of scope.
    bar->setDrawer(&drawer);
    const CRect scroller = bar->getScrollerRect();
    ASSERT_EQ(scroller.getHeight(), CScrollbar::kMinScrollerLength + 2) << "a 10-pixel scroller";
    const juce::Image image = renderView(*bar);
    EXPECT_TRUE(pixelIs(image, 4, 8, ScrollbarDrawerTestHelpers::kRed)) << "the middle";
    // The outermost pixels of the drawn 8 x 16 shape. With a radius of 4 the curve misses them
    // completely, so their alpha must be exactly 0; a smaller radius would leave ink there.
    for (const auto& corner : { CPoint(0, 0), CPoint(7, 0), CPoint(0, 15), CPoint(7, 15) })
        EXPECT_EQ(image.getPixelAt(int(corner.x), int(corner.y)).getAlpha(), 0) << corner.x << "," << corner.y;
    EXPECT_EQ(inkBounds(image, CRect(0, 0, 8, 100), CColor(0, 0, 0, 0)).getHeight(), 16);
    bar->forget();
}

TEST_F(ScrollbarDrawerSkin, ExtraWidthWidensTheScrollerAcrossTheBar)
{
    ScrollbarDrawer drawer;
    drawer.scrollerColor = ScrollbarDrawerTestHelpers::kRed;
    // Added on both sides across the bar, never along it. Vertical: 10.4 - 2 = 8.4 and 18.4 + 2 =
    // 20.4 come out as 8 and 20, with top and bottom kept at 5 and 15. Horizontal: 10 to 18
    // becomes 8 to 20 in height.
    drawer.scrollerExtraWidth = 2;
    RecordingDrawContext recorder(CRect(0, 0, 50, 50));
    drawer.drawScrollbarScroller(&recorder, CRect(10.4, 5, 18.4, 15), CScrollbar::kVertical, nullptr);
    drawer.drawScrollbarScroller(&recorder, CRect(5, 10, 15, 18), CScrollbar::kHorizontal, nullptr);
    const auto calls = callsWithoutClip(recorder);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("rect (8,5,20,15) filled+stroked", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("rect (5,8,15,20) filled+stroked", 0), 0u) << calls[1];
}

using TestScrollView = Vudarar::ScrollingContainer<&scrollViewTestClass>;

TEST_F(ScrollbarDrawerSkin, AWorkspaceWithAZeroSideScrollsTheViewRectangle)
{
    // A zero on either side discards the whole workspace size, not just that side: 400x0 gives 300
    // x 200, not 400 x 200.
    struct Case { const char* workspace; CRect expected; };
    const Case cases[] = {
        { "0x500", CRect(0, 0, 300, 200) },
        { "400x0", CRect(0, 0, 300, 200) },
        { "400x500", CRect(0, 0, 400, 500) },
    };
    for (const auto& c : cases) {
        setSkin("scrollTestView.size = 300x200\nscrollTestView.workspaceSize = " + std::string(c.workspace) + "\n");
        auto* view = new TestScrollView();
        EXPECT_EQ(view->getViewSize(), CRect(0, 0, 300, 200));
        EXPECT_EQ(view->getContainerSize(), c.expected) << c.workspace;
        EXPECT_EQ(view->getStyle(), 7);
        // The view is its own drawer. The cast selects its ScrollbarDrawer part, which is the
        // pointer the bar must hold.
        EXPECT_EQ(view->getVerticalScrollbar()->getDrawer(), static_cast<Vudarar::ScrollbarDrawer*>(view));
        view->forget();
    }
}

TEST_F(ScrollbarDrawerSkin, TheSkinGivesAutohideWidthAndBackgroundTransparency)
{
    // The eight-digit colour is not fully opaque, and that alone makes the view transparent; no
    // key asks for transparency.
    setSkin("scrollTestView.size = 300x200\nscrollTestView.autohideScrollbars = true\n"
            "scrollbarWidth = 12\nscrollTestView.backgroundColor = #10203040\n");
    auto* view = new TestScrollView();
    EXPECT_EQ(view->getStyle(), 7 | CScrollView::kAutoHideScrollbars);
    EXPECT_EQ(view->getScrollbarWidth(), 12);
    EXPECT_TRUE(view->getTransparency());
    // Transparency follows the colour at run time as well: an opaque one switches it off.
    view->setBackgroundColor(CColor(1, 2, 3, 255));
    EXPECT_FALSE(view->getTransparency());
    // The qualified call reads the colour stored by the base container, so it shows that the new
    // colour was passed down.
    EXPECT_EQ(view->VSTGUI::CViewContainer::getBackgroundColor(), CColor(1, 2, 3, 255));
    view->forget();
}

TEST_F(ScrollbarDrawerSkin, AWorkspaceBitmapSetsTheScrolledAreaAndBothBackgrounds)
{
    const std::string png = pngBytes(120, 700);
    // Registers the image under its name before the view is built, so the skin can refer to it
    // without a file on disk.
    store().getBitmapFromMemory("workspace.png", png.data(), png.size());
    setSkin("scrollTestView.size = 100x100\nscrollTestView.workspaceBackgroundBitmap = workspace.png\n");
    auto* view = new TestScrollView();
    // No workspace size is set, so the bitmap's 120 x 700 decides, although the view is just 100 x
    // 100.
    EXPECT_EQ(view->getContainerSize(), CRect(0, 0, 120, 700));
    EXPECT_NE(view->getScrollContainer()->getBackground(), nullptr);
    view->forget();
}

} // namespace
} // namespace Felu::Test
