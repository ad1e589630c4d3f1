// The scripted scrolling panel: its look from the generic class, then its own
// class once attached (size, style 7, bar width times the scale, drawer keys),
// the scrolled area and wheel steps, the scroll position and bar switches, items
// placed in the scrolled content where the script puts them, and presses that no
// child takes.

#include "tests/support/ui/PanelRig.h"
#include "ui/panel/containers/CustomScrollingContainer.h"
#include "ui/skin/GuiProperties.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using Vudarar::CustomScrollingContainer;

namespace Felu::Test {
namespace {

class ScrollingPanelScript : public PanelRig {
protected:
    ScrollingPanelScript()
    {
        root().strategy.enabled = false;
    }
    // The scale is static and would carry over into later tests.
    ~ScrollingPanelScript() override { Vudarar::GuiProperties::uiScale = 1.0f; }

    void setSkin(const std::string& text)
    {
        Vudarar::PropertiesLoader loader;
        loader.loadText(text);
        Vudarar::GuiProperties::get()->merge(loader);
    }
    // Answers nullptr both when no item has the class and when the first one is of another type.
    CustomScrollingContainer* panel(const std::string& className)
    {
        const auto found = root().getControls(className);
        return found.empty() ? nullptr : dynamic_cast<CustomScrollingContainer*>(found[0]);
    }
};

// The skin gives only a size. The scrolled area starts out equal to the view, and the bar width of
// 10 is the value used without a skin line.
TEST_F(ScrollingPanelScript, TakesItsClassSizeWithBothBarsAndNoFrame)
{
    setSkin("list.size = 200x300\n");
    run("var s = new ScrollingPanel('list'); window.addView(s);");
    CustomScrollingContainer* s = panel("list");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getViewSize(), CRect(0, 0, 200, 300));
    EXPECT_EQ(s->getContainerSize(), CRect(0, 0, 200, 300));
    EXPECT_EQ(s->getStyle(), 7);
    EXPECT_NE(s->getHorizontalScrollbar(), nullptr);
    EXPECT_NE(s->getVerticalScrollbar(), nullptr);
    EXPECT_EQ(s->getScrollbarWidth(), 10);
}

TEST_F(ScrollingPanelScript, TheScrolledAreaSetsTheWheelStep)
{
    setSkin("list.size = 200x300\n");
    run("var s = new ScrollingPanel('list'); window.addView(s); s.setContainerSize(200, 900);");
    CustomScrollingContainer* s = panel("list");
    EXPECT_EQ(s->getContainerSize(), CRect(0, 0, 200, 900));
    // The step is a twentieth of the visible share: 0.05 * 300 / 900, about 0.0167. A taller
    // content gives a smaller step of the bar's 0 to 1 range.
    EXPECT_FLOAT_EQ(s->getVerticalScrollbar()->getWheelInc(), 0.05f * 300.0f / 900.0f);
    // The cast turns the panel into the drawer interface, so that pointers of the same type are
    // compared: the panel itself draws its bars.
    EXPECT_EQ(s->getVerticalScrollbar()->getDrawer(), static_cast<Vudarar::ScrollbarDrawer*>(s));
}

TEST_F(ScrollingPanelScript, ScrollValuesAreClampedAndABarSwitchedOffReadsZero)
{
    setSkin("list.size = 200x300\n");
    run("var s = new ScrollingPanel('list'); window.addView(s); s.setContainerSize(400, 900);");
    struct Case { const char* text; const char* expected; };
    // The rows run in order on one panel and build on each other. The horizontal position is 0.5
    // before its bar is switched off, then reads 0, and writing 0.7 no longer has an effect.
    const Case cases[] = {
        { "s.verticalScroll = 1; s.verticalScroll", "1" },
        { "s.verticalScroll = 2; s.verticalScroll", "1" },
        { "s.verticalScroll = -1; s.verticalScroll", "0" },
        { "s.horizontalScroll = 0.5; s.horizontalScroll", "0.5" },
        { "s.hasHorizontalScrollbar = false; s.hasHorizontalScrollbar", "false" },
        { "s.horizontalScroll", "0" },
        { "s.horizontalScroll = 0.7; s.horizontalScroll", "0" },
        { "s.hasVerticalScrollbar", "true" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.text), c.expected) << c.text;
    EXPECT_EQ(panel("list")->getHorizontalScrollbar(), nullptr);
    // Switching off the horizontal bar clears its bit: 7 - 1 = 6. The vertical bar and the frame
    // setting stay.
    EXPECT_EQ(panel("list")->getStyle(), 6);
}

TEST_F(ScrollingPanelScript, TheBarWidthIsScaledAndTruncated)
{
    setSkin("list.scrollbarWidth = 12\n");
    // Set before the panel is created and attached, because the width is scaled when the skin is
    // read: 12 * 1.5 = 18.
    Vudarar::GuiProperties::uiScale = 1.5f;
    run("var s = new ScrollingPanel('list'); window.addView(s);");
    EXPECT_EQ(panel("list")->getScrollbarWidth(), 18);
}

TEST_F(ScrollingPanelScript, TheGenericLookGivesWayToTheClassOnceAttached)
{
    // Three sources compete: the generic class, the plain key and "list", which names only a size.
    // Once attached, the colour must come from the plain key and not from CustomClass.
    setSkin("CustomClass.autohideScrollbars = true\nCustomClass.scrollerColor = #00FF00\n"
            "scrollerColor = #FF0000\nlist.size = 200x300\n");
    run("var s = new ScrollingPanel('list');");
    run("window.addView(s);");
    CustomScrollingContainer* s = panel("list");
    EXPECT_EQ(s->getStyle(), 7) << "the automatic hide is lost";
    EXPECT_EQ(s->scrollerColor, CColor(255, 0, 0, 255)) << "the class 'list' falls back to the plain key";
}

// Uses no rig, so the panel has no root and is never attached. What it shows comes from its
// constructor alone, and there the generic class wins over the plain key.
TEST(ScrollingPanelLook, AFreshPanelHasTheGenericClassLook)
{
    // The rig is absent here, so the test marks its own thread as the UI thread.
    ScopedUiThread uiThread;
    Vudarar::PropertiesLoader loader;
    loader.loadText("CustomClass.autohideScrollbars = true\nCustomClass.scrollerColor = #00FF00\n"
                    "scrollerColor = #FF0000\n");
    Vudarar::GuiProperties::get()->merge(loader);
    auto* s = new CustomScrollingContainer("list");
    EXPECT_EQ(s->getStyle(), 7 | CScrollView::kAutoHideScrollbars);
    EXPECT_EQ(s->scrollerColor, CColor(0, 255, 0, 255));
    // Nothing else owns the panel, so it is released by hand.
    s->forget();
    Vudarar::destroyExecutionners(nullptr);
}

// The content is 1200 high in a view of 300, so full scroll moves it up by 900. The item at 1000
// then appears near 100, inside the visible 0 to 299.
TEST_F(ScrollingPanelScript, ItemsKeepTheirContentPositionAndAreReachedByScrolling)
{
    setSkin("list.size = 200x300\n");
    run("var s = new ScrollingPanel('list'); window.addView(s); s.setContainerSize(200, 1200);"
        "var t = new TestControl('t', -1); s.addView(t); t.x = 0; t.y = 1000;");
    CustomScrollingContainer* s = panel("list");
    CView* t = root().getControls("t").at(0)->getView();
    // The item belongs to the inner scrolled container, not to the panel itself, which is why
    // scrolling moves it.
    ASSERT_TRUE(s->getScrollContainer()->isChild(t));
    EXPECT_EQ(t->getViewSize().top, 1000) << "not placed on a grid";
    CPoint origin(t->getViewSize().left, t->getViewSize().top);
    // The view size is in the parent's coordinates and does not show what is visible. Converting
    // to the frame takes the scroll offset into account.
    t->localToFrame(origin);
    EXPECT_GE(origin.y, 300) << "out of view before scrolling";
    run("s.verticalScroll = 1;");
    CPoint scrolled(t->getViewSize().left, t->getViewSize().top);
    t->localToFrame(scrolled);
    EXPECT_GE(scrolled.y, 0);
    EXPECT_LT(scrolled.y, 300);
}

TEST_F(ScrollingPanelScript, RemovingItemsUnbindsThemAndTellsThem)
{
    setSkin("list.size = 200x300\n");
    run("var s = new ScrollingPanel('list'); window.addView(s);"
        "var a = new TestControl('a', 4); a.wantDeleteNotifications = true; s.addView(a);"
        "a.whenDeleted = function() { log('deleted a'); };"
        "var b = new TestControl('b', 5); b.wantDeleteNotifications = true; s.addView(b);"
        "b.whenDeleted = function() { log('deleted b'); };"
        "var c = new TestControl('c', 6); c.wantDeleteNotifications = true; s.addView(c);"
        "c.whenDeleted = function() { log('deleted c'); };");
    // Binds all three tags first, so that the empty list for tag 4 below is the result of the
    // removal.
    root().bindControls({}, picojson::value());
    // The null arguments must be ignored without ending the script or touching the other items.
    run("s.removeView(a); s.removeView(null); s.addView(null);");
    EXPECT_TRUE(root().getBoundControls(4).empty());
    EXPECT_TRUE(root().getControls("a").empty());
    run("s.removeAll();");
    EXPECT_EQ(panel("list")->getScrollContainer()->getNbViews(), 0u);
    // Each item is told once: "a" by its own removal and the others by removeAll, in the order
    // they were added.
    EXPECT_EQ(logLines(), (std::vector<std::string>{ "deleted a", "deleted b", "deleted c" }));
}

TEST_F(ScrollingPanelScript, APressNoChildTakesCallsWhenClick)
{
    setSkin("list.size = 200x300\n");
    run("var s = new ScrollingPanel('list'); window.addView(s);"
        "s.whenClick = function(x, y) { log('click'); }; s.whenRelease = function(x, y) { log('release'); };");
    mouseDown({ 50, 50 });
    mouseUp({ 50, 50 });
    EXPECT_EQ(logLines(), (std::vector<std::string>{ "click", "release" }));
    clearLog();
    // The same point as before, so only the button makes the difference.
    mouseDown({ 50, 50 }, CButtonState(kMButton));
    mouseUp({ 50, 50 }, CButtonState(kMButton));
    EXPECT_TRUE(logLines().empty()) << "the middle button is left to the toolkit";
}

TEST_F(ScrollingPanelScript, ADescriptionsContentGoesIntoTheScrolledContent)
{
    setSkin("list.size = 200x300\n");
    root();
    auto* s = new CustomScrollingContainer("list");
    picojson::value params;
    ASSERT_TRUE(picojson::parse(params, R"({"content":{"type":"nothing-registered","x":5,"y":6}})").empty());
    // init() answers the panel itself even though its content could not be created, so an unknown
    // type does not cost the whole panel.
    EXPECT_EQ(s->init(params, {}, "list", &root()), s);
    EXPECT_EQ(s->getScrollContainer()->getNbViews(), 0u) << "a type without a creator creates nothing";
    // Hands the panel to the root, which releases it with the frame.
    root().addView(s);
}

} // namespace
} // namespace Felu::Test
