// Lifetimes of panel items: "destroy" from their own callbacks, second destroys,
// "whenDeleted", the root's close with nested panels and tabs, and items the
// scripts never gave to a container. Run under ASan/LSan by the sanitizer build.

#include "tests/support/ui/PanelRig.h"
#include "ui/panel/items/CustomPanelItem.h"
#include "ui/panel/items/PanelItemFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
// Expected word for word from any script call or property read on an object whose native item is
// gone; `errorOf` returns it when the use throws.
constexpr const char* kInvalid = "Invalid native object for 'this'";

class PanelItemLifetimeSanitized : public PanelRig {
public:
    // The message a script use of `expression` raises, or "no error".
    std::string errorOf(const std::string& expression)
    {
        // The function wrapper lets `return` pick the message or the fixed text, so the
        // expression's own value is discarded. The expression is pasted in unescaped and has to
        // stand as one statement.
        return run("(function() { try { " + expression + "; return 'no error'; } catch (e) { return e.message; } })()");
    }
};

TEST_F(PanelItemLifetimeSanitized, DestroyFromItsOwnClickWaitsForTheEndOfTheEvent)
{
    // The handler goes on using `k` after `destroy`: `className` still answers, which gives "after
    // destroy:k". The drag and release handlers exist only to show, by their silence, that the
    // item hears nothing more of the same gesture.
    run("var k = new TestControl('k', 5); window.addView(k); k.x = 0; k.y = 0;"
        "k.whenClick = function() { k.destroy(); log('after destroy', k.className); };"
        "k.whenDrag = function() { log('drag'); }; k.whenRelease = function() { log('release'); };");
    root().bindControls("", picojson::value());
    // The first round destroys the item at its press. The other two press, move and release over
    // the same spot, where a leftover view would log again.
    for (int round = 0; round < 3; ++round) {
        mouseDown({ 5, 5 });
        mouseMove({ 6, 5 });
        mouseUp({ 6, 5 });
    }
    EXPECT_EQ(logLines(), Lines { "after destroy:k" });
    EXPECT_TRUE(root().getControls("k").empty());
    EXPECT_TRUE(root().getBoundControls(5).empty());
    EXPECT_EQ(errorOf("k.destroy()"), kInvalid) << "a second destroy";
}

TEST_F(PanelItemLifetimeSanitized, DestroyFromOnTimerEndsTheTimerWithTheItem)
{
    // Returning true asks for another run, so the destroy alone must end the timer. Without that,
    // five advances of 100 ms could log up to five ticks.
    run("var k = new TestControl('k', -1); window.addView(k);"
        "k.onTimer = function() { log('tick'); k.destroy(); return true; }; k.addTimer(100);");
    for (int round = 0; round < 5; ++round)
        advance(100);
    EXPECT_EQ(logLines(), Lines { "tick" });
    EXPECT_EQ(errorOf("k.addTimer(100)"), kInvalid);
}

TEST_F(PanelItemLifetimeSanitized, ItemsWithoutARootAreDetachedFromTheirScriptObjects)
{
    // `p` never reaches the window, so no root takes part in this destroy; the panel itself has to
    // take its child along.
    run("var p = new Panel('loose'); var k = new TestControl('k', -1); p.addView(k);");
    EXPECT_EQ(errorOf("p.destroy()"), "no error");
    EXPECT_EQ(errorOf("p.x"), kInvalid);
    EXPECT_EQ(errorOf("k.getValue()"), kInvalid) << "the child went with its panel";
}

TEST_F(PanelItemLifetimeSanitized, WhenDeletedComesBeforeDestructionAndViewGettersStayHarmless)
{
    // Three situations side by side: `a` sits in the window's view tree, `b` is only registered,
    // and `c` has a callback but never sets `wantDeleteNotifications`.
    run("var a = new TestControl('a', -1); window.addView(a); a.x = 3; a.wantDeleteNotifications = true;"
        "a.whenDeleted = function() { log('a deleted', a.x, a.width); };"
        "var b = new TestControl('b', -1); window.registerView(b); b.x = 3; b.wantDeleteNotifications = true;"
        "b.whenDeleted = function() { log('b deleted', b.x, b.width, b.value, b.visible); };"
        "var c = new TestControl('c', -1); window.addView(c);"
        "c.whenDeleted = function() { log('c deleted'); };");
    run("a.destroy();");
    // The 3 was set by the script; 20 is the width a TestControl has when nobody sets one.
    EXPECT_EQ(logLines(), Lines { "a deleted:3:20" }) << "announced while whole";
    clearLog();
    run("b.destroy();");
    EXPECT_EQ(logLines(), Lines { "b deleted:3:20:0:true" }) << "a registered item outside any view";
    clearLog();
    // Released by native code that does not announce it: no notification, nothing touched.
    run("var d = new TestControl('d', -1); window.registerView(d); d.wantDeleteNotifications = true;"
        "d.whenDeleted = function() { log('d deleted', d.x); };");
    // Drops the view's reference directly instead of going through the script's `destroy`, so the
    // callback, which would read `d.x`, must not run.
    root().getControls("d").front()->getView()->forget();
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(errorOf("d.x"), kInvalid);
    clearLog();
    run("c.destroy();");
    EXPECT_TRUE(logLines().empty()) << "no notification without wantDeleteNotifications";
}

TEST_F(PanelItemLifetimeSanitized, TheRootsCloseEndsNestedPanelsTabsAndRegisteredItemsOnce)
{
    // Taken before the root exists. The root counts as a live item too, so closing it brings the
    // count back to exactly this number.
    const std::size_t before = Vudarar::CustomPanelItem::getNumLiveItems();
    // Covers each kind of holding at once: a panel within a panel, registered items outside the
    // view tree, and three tabs of which only one is active at the close. Tags 0 to 2 are each
    // shared by three controls.
    run("var outer = new Panel('outer'); window.addView(outer); var inner = new Panel('inner'); outer.addView(inner);"
        "for (var i = 0; i < 5; ++i) { inner.addView(new TestControl('k', i)); outer.registerView(new TestControl('r', i)); }"
        "var t = new TabbedPanel('tabs'); window.addView(t);"
        "for (var j = 0; j < 3; ++j) { var tab = new Panel('tab'); t.addTab(tab); tab.addView(new TestControl('in tab', j)); }"
        "t.activeTab = 1; inner.wantDeleteNotifications = true; inner.whenDeleted = function() { log('inner'); };");
    root().bindControls("", picojson::value());
    EXPECT_GT(Vudarar::CustomPanelItem::getNumLiveItems(), before);
    closePanel();
    EXPECT_EQ(Vudarar::CustomPanelItem::getNumLiveItems(), before);
    // A single line shows that the nested panel was announced, and not a second time through its
    // parent.
    EXPECT_EQ(logLines(), Lines { "inner" });
    // The script context outlives the panel, so `inner` is still a script object here, but one cut
    // off from its native item.
    EXPECT_EQ(eval("(function() { try { inner.x; return 'no error'; } catch (e) { return e.message; } })()"), kInvalid);
}

TEST_F(PanelItemLifetimeSanitized, ItemsNeverAddedAreReleasedWhenTheEditorCloses)
{
    root();
    // Here the root already exists and is part of the count, which is why the value expected after
    // the close is one lower.
    const std::size_t before = Vudarar::CustomPanelItem::getNumLiveItems();
    run("var loose = []; for (var i = 0; i < 100; ++i) loose.push(new TestControl('loose', i));"
        "var lonelyPanel = new Panel('lonely'); lonelyPanel.addView(new TestControl('child', 1));"
        "var lonelyTabs = new TabbedPanel('lonelyTabs'); lonelyTabs.addTab(new Panel('lonelyTab'));");
    // 100 loose controls, the lonely panel and its child, the tabbed panel and its tab: 100 + 2 +
    // 2 = 104.
    EXPECT_EQ(Vudarar::CustomPanelItem::getNumLiveItems(), before + 104);
    closePanel();
    EXPECT_EQ(Vudarar::CustomPanelItem::getNumLiveItems(), before - 1) << "the root went too";
    // The array still holds all its script objects after the close; one from the middle stands for
    // the rest.
    EXPECT_EQ(eval("(function() { try { loose[7].getValue(); return 'no error'; } catch (e) { return e.message; } })()"),
              kInvalid);
}

TEST_F(PanelItemLifetimeSanitized, ManyItemsFromADescriptionGoWithTheRoot)
{
    constexpr int kItems = 2000;
    // The creator ignores the description and hands out a new control with tag -1, so 2000 items
    // cost no parsing of their own and bind to no parameter.
    Vudarar::PanelItemFactory::getInstance().registerCreator(
        "test",
        [](const picojson::value&, const std::string&, const std::string& className,
           Vudarar::CustomPluginUI*) -> Vudarar::CustomPanelItem* { return new TestPanelControl(className, -1); },
        "");
    // The grid has 50 x 40 = 2000 cells, the same number as `kItems`.
    useSkin("Many.size=400x300\nMany.grid=50x40\n");
    std::string description = R"({"items":[)";
    for (int i = 0; i < kItems; ++i)
        description += std::string(i > 0 ? "," : "") + R"({"type":"test"})";
    picojson::value params;
    // `picojson::parse` returns an error text, so empty means success. The array and object are
    // closed only here, after the loop has put a comma before each item but the first.
    ASSERT_TRUE(picojson::parse(params, description + "]}").empty());
    const std::size_t before = Vudarar::CustomPanelItem::getNumLiveItems();
    auto* panel = new Vudarar::CustomContainer("Many");
    // The root gets the panel before `init` fills it, and the test never deletes it: the close has
    // to release the panel with its 2000 children.
    root().addItem(panel);
    panel->init(params, "", "Many", &root());
    EXPECT_EQ(panel->getNbViews(), static_cast<std::size_t>(kItems));
    closePanel();
    EXPECT_EQ(Vudarar::CustomPanelItem::getNumLiveItems(), before);
}

} // namespace
} // namespace Felu::Test
