// Panels and tabbed panels seen from scripts: grid placement, descriptions,
// hover, registration, unattached children, tabs and the mouse rules.

#include "tests/support/ui/PanelRig.h"
#include "ui/panel/containers/CustomContainer.h"
#include "ui/panel/containers/CustomTabContainer.h"
#include "ui/panel/items/PanelItemFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

// The fixture works on the same items from two sides. Tests build panels by script through run(),
// which returns the result of the last expression as text, and then check them through rectOf() as
// the script sees them or through panelNamed() as C++ objects. The constructor registers a "test"
// item type so that JSON descriptions can create children as well.
class PanelContainerScript : public PanelRig {
public:
    PanelContainerScript()
    {
        // The factory is a singleton, and nothing in this class takes the registration back, so
        // constructing the fixture for another test registers the same name "test" again.
        Vudarar::PanelItemFactory::getInstance().registerCreator("test", &createTestControl, "");
    }

    // Only the class name is used. Members such as "x", "y" or "modal" in a description must
    // therefore be applied by the caller, which the tests on description entries rely on.
    static Vudarar::CustomPanelItem* createTestControl(const picojson::value&, const std::string&,
                                                       const std::string& className, Vudarar::CustomPluginUI*)
    {
        return new TestPanelControl(className, -1);
    }

    // The rectangle of script item `name` as "left,top,right,bottom".
    std::string rectOf(const std::string& name)
    {
        // The name is pasted into the script as it stands, so an expression such as "c[3]" works
        // too. Right and bottom are sums: a child at 40,15 that is 20 wide and high gives
        // "40,15,60,35".
        return run("[" + name + ".x, " + name + ".y, " + name + ".x + " + name + ".width, " + name + ".y + " + name
                   + ".height].join()");
    }

    Vudarar::CustomContainer& panelNamed(const std::string& className)
    {
        // At least one item of this class must be registered with the root, since front() needs a
        // non-empty list. With several, the first is taken. An item that is no CustomContainer
        // ends in std::bad_cast.
        return dynamic_cast<Vudarar::CustomContainer&>(*root().getControls(className).front());
    }
};

TEST_F(PanelContainerScript, TheGridCentresChildrenInItsCellsAndGoesOnBelowTheLastRow)
{
    // A 3x2 grid on 300x100 has cells of 100x50, and a test control is 20x20. c[0] is centred on
    // 50,25 and so starts at 40,15. c[3] opens the second row around 50,75. c[6] finds all six
    // cells used and goes to a third row around 50,125, below the panel's own height of 100.
    useSkin("Grid32.size=300x100\nGrid32.grid=3x2\n");
    run("var p = new Panel('Grid32'); window.registerView(p); var c = [];"
        "for (var i = 0; i < 7; ++i) { c.push(new TestControl('c', -1)); p.addView(c[i]); }");
    EXPECT_EQ(rectOf("c[0]"), "40,15,60,35");
    EXPECT_EQ(rectOf("c[3]"), "40,65,60,85");
    EXPECT_EQ(rectOf("c[6]"), "40,115,60,135");
}

TEST_F(PanelContainerScript, CellsAreTruncatedAndPlacementsRoundedHalfUp)
{
    // 100 / 3 is truncated to 33, so the second cell runs from 33 to 66. A child 10 wide leaves 23
    // over, half of which is 11.5, and 33 + 11.5 = 44.5 is rounded up to 45. The right edge goes
    // from 54.5 to 55 in the same way.
    useSkin("Grid31.size=100x20\nGrid31.grid=3x1\n");
    run("var p = new Panel('Grid31'); window.registerView(p); var a = new TestControl('a', -1);"
        "var b = new TestControl('b', -1); b.width = 10; p.addView(a); p.addView(b);");
    EXPECT_EQ(run("[b.x, b.x + b.width].join()"), "45,55");
}

TEST_F(PanelContainerScript, PaddingsAreScaledByTheSkinScale)
{
    // The padding of 5 becomes 10 at scale 2, while the panel's size stays 300x100. The first cell
    // then runs from 10 to 100, and a child 20 wide centred on 55 lies from 45 to 65.
    Vudarar::GuiProperties::setUiScale({}, 2.0f);
    useSkin("Padded.size=300x100\nPadded.grid=3x1\nPadded.paddingLeft=5\n");
    run("var p = new Panel('Padded'); window.registerView(p); var a = new TestControl('a', -1); p.addView(a);");
    // Going back to 1 moves neither the padding nor the child: both expectations below still see
    // what was worked out at scale 2.
    Vudarar::GuiProperties::setUiScale({}, 1.0f);
    EXPECT_EQ(panelNamed("Padded").strategy.getCellRect(0, 0).left, 10);
    EXPECT_EQ(rectOf("a"), "45,40,65,60");
}

TEST_F(PanelContainerScript, AfterRemoveAllTheNextChildTakesTheNextCell)
{
    // The first two children used the cells starting at 0 and 100. removeAll() does not rewind the
    // position, so the next child is centred in the third cell, around 250. A rewind would put it
    // at 40.
    useSkin("Again.size=300x100\nAgain.grid=3x1\n");
    run("var p = new Panel('Again'); window.registerView(p);"
        "p.addView(new TestControl('a', -1)); p.addView(new TestControl('b', -1)); p.removeAll();"
        "var c = new TestControl('c', -1); p.addView(c);");
    EXPECT_EQ(rectOf("c"), "240,40,260,60");
}

TEST_F(PanelContainerScript, DescriptionEntriesGetAutomaticClassNames)
{
    useSkin("main.size=300x100\n");
    auto* panel = new Vudarar::CustomContainer("main");
    root().addItem(panel);
    // These two plain views are there to move the automatic number on: it counts children the
    // panel already has, so the first entry without a class becomes "main.3" and not "main.1".
    panel->addView(new VSTGUI::CView(VSTGUI::CRect(0, 0, 1, 1)));
    panel->addView(new VSTGUI::CView(VSTGUI::CRect(0, 0, 1, 1)));
    picojson::value params;
    picojson::parse(params, R"({"items":[{"type":"test"},{"type":"test","class":"given"}]})");
    panel->init(params, "", "main", &root());
    EXPECT_EQ(root().getControls("main.3").size(), 1u);
    EXPECT_EQ(root().getControls("given").size(), 1u);

    auto* unnamed = new Vudarar::CustomContainer("");
    root().addItem(unnamed);
    unnamed->init(params, "", "", &root());
    EXPECT_EQ(root().getControls("").size(), 2u) << "the unnamed panel and its unnamed entry";
}

TEST_F(PanelContainerScript, WrongTypedDescriptionMembersAreSkippedAndTheRestApplied)
{
    useSkin("Typed.size=300x100\nTyped.grid=3x1\n");
    struct Case {
        const char* description;
        std::size_t children;
    };
    // A member of the wrong type costs only itself, not its neighbours. In the third row the
    // number, the text, the null and the entry with a numeric "type" create nothing, while the
    // last entry loses just its numeric "class" and is still created, which makes one child. In
    // the fourth row both entries survive their bad "x" and "modal".
    const Case cases[] = {
        { R"({"grid":5,"items":[{"type":"test"}]})", 1 },
        { R"({"items":"x"})", 0 },
        { R"({"items":[5,"x",null,{"type":3},{"type":"test","class":3}]})", 1 },
        { R"({"items":[{"type":"test","x":"10","y":4},{"type":"test","modal":"yes"}]})", 2 },
        { R"({"items":[{"type":"test","x":10.7,"y":4}]})", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each round adds another panel of the same class and leaves the earlier ones in the root.
        // That is why the check after the loop takes back(): it is the panel of the last row,
        // whose child has "x" 10.7 and "y" 4.
        auto* panel = new Vudarar::CustomContainer("Typed");
        root().addItem(panel);
        picojson::value params;
        // picojson::parse returns an error text that is empty on success. This keeps a typing
        // mistake in a row from passing as a member of the wrong type.
        ASSERT_TRUE(picojson::parse(params, c.description).empty());
        panel->init(params, "", "Typed", &root());
        EXPECT_EQ(panel->getNbViews(), c.children);
    }
    // Fractional "x" and "y" are truncated; a text "x" leaves the grid's place.
    auto* placed = root().getControls("Typed").back();
    const VSTGUI::CRect& moved = dynamic_cast<VSTGUI::CViewContainer*>(placed->getView())->getView(0)->getViewSize();
    EXPECT_EQ(moved.left, 10);
    EXPECT_EQ(moved.top, 4);
}

TEST_F(PanelContainerScript, HoverNeedsTheClassSwitchAndAScriptVariantStays)
{
    // Only Hovering has the switch, so moving in and out of Flat, which covers 10 to 60, must log
    // nothing. The variant set by script is already "selected" when the mouse enters, and hovering
    // must not replace it. log() joins its arguments with a colon, hence "enter:selected".
    useSkin("Flat.size=50x50\nHovering.size=50x50\nHovering.hasHover=true\n");
    run("var flat = new Panel('Flat'); window.addView(flat); flat.x = 10; flat.y = 10;"
        "flat.whenEnter = function() { log('flat enter'); }; flat.whenLeave = function() { log('flat leave'); };"
        "var h = new Panel('Hovering'); window.addView(h); h.x = 100; h.y = 100; h.variant = 'selected';"
        "h.whenEnter = function() { log('enter', h.variant); }; h.whenLeave = function() { log('leave'); };");
    clearLog();
    mouseMove({ 20, 20 }, 0);
    mouseMove({ 300, 20 }, 0);
    EXPECT_TRUE(logLines().empty());
    mouseMove({ 110, 110 }, 0);
    EXPECT_EQ(panelNamed("Hovering").getVariant(), "selected");
    mouseMove({ 300, 20 }, 0);
    EXPECT_EQ(logLines(), (Lines { "enter:selected", "leave" }));
}

TEST_F(PanelContainerScript, RegisterViewBindsAndRegistersWithoutShowing)
{
    run("var p = new Panel('reg'); window.registerView(p); var k = new TestControl('k', 5); p.registerView(k);");
    // Binding comes after both registrations, because it works on the controls the root knows by
    // then. The knob is found and bound to 5 although it was never added as a child view, as the
    // null parent below shows.
    root().bindControls("", picojson::value());
    Vudarar::CustomPanelItem* knob = root().getControls("k").front();
    EXPECT_TRUE(root().isBound(knob->getControl(), 5));
    EXPECT_EQ(knob->getView()->getParentView(), nullptr);
}

TEST_F(PanelContainerScript, ChildrenOfAPanelOutsideTheRootStayWithoutRoot)
{
    // The order matters here: k is added while p is still outside the window. Attaching p
    // afterwards does not bring k to the root, so it cannot be found by class, is not bound to 5,
    // and neither of its callbacks runs. A panel has to be in the window before its children are
    // added if they are to work.
    run("var p = new Panel('outside'); var k = new TestControl('k', 5); p.addView(k);"
        "k.whenClick = function() { log('click'); }; k.whenAttached = function() { log('attached'); };"
        "window.addView(p); p.x = 0; p.y = 0; k.x = 0; k.y = 0;");
    root().bindControls("", picojson::value());
    EXPECT_TRUE(root().getControls("k").empty());
    EXPECT_TRUE(root().getBoundControls(5).empty());
    mouseDown({ 5, 5 });
    mouseUp({ 5, 5 });
    EXPECT_TRUE(logLines().empty());
}

TEST_F(PanelContainerScript, ATabAskedForBeforeAttachIsShownOnAttach)
{
    // The index is kept while the container has no window and can be read back at once. Attaching
    // then shows that one tab, so the container has a single child view although it lists two
    // tabs.
    run("var t = new TabbedPanel('early'); var a = new Panel('tabA'); var b = new Panel('tabB');"
        "t.addTab(a); t.addTab(b); t.activeTab = 1;");
    EXPECT_EQ(run("t.activeTab"), "1");
    run("window.addView(t);");
    auto& tabs = dynamic_cast<Vudarar::CustomTabContainer&>(*root().getControls("early").front());
    EXPECT_EQ(tabs.activeTab, 1);
    ASSERT_EQ(tabs.getNbViews(), 1u);
    // The qualified name picks the view container's getView with an index, as panel items have a
    // getView() of their own that takes no argument.
    EXPECT_EQ(tabs.VSTGUI::CViewContainer::getView(0), tabs.tabs[1]);
}

TEST_F(PanelContainerScript, TabsSwitchWithRemoveAndAttachNotifications)
{
    run("var t = new TabbedPanel('tabs'); window.addView(t); var a = new Panel('tabA'); var b = new Panel('tabB');"
        "a.whenAttached = function() { log('a attached'); }; a.whenRemoved = function() { log('a removed'); };"
        "b.whenAttached = function() { log('b attached'); }; b.whenRemoved = function() { log('b removed'); };"
        "t.addTab(a); t.addTab(b);");
    clearLog();
    run("t.activeTab = 0;");
    EXPECT_EQ(logLines(), Lines { "a attached" });
    clearLog();
    // An index past the end is ignored: tab 0 stays shown and nothing is logged. The log is not
    // cleared again before the next switch, so the two lines expected below also prove this.
    run("t.activeTab = 7;");
    EXPECT_EQ(run("t.activeTab"), "0");
    run("t.activeTab = 1;");
    EXPECT_EQ(logLines(), (Lines { "a removed", "b attached" }));
    // join() writes null and undefined as empty text, so the two leading commas stand for two
    // lookups outside the list that found no tab.
    EXPECT_EQ(run("[t.getTab(-1), t.getTab(2), t.getTab(1) === b, t.numTabs].join()"), ",,true,2");
    EXPECT_EQ(run("try { t.numTabs = 3; 'no error' } catch (e) { e.message }"),
              "Property does not have getter or setter.");
}

TEST_F(PanelContainerScript, RemovingTabsKeepsTheListAndTheShownIndexTrue)
{
    run("var t = new TabbedPanel('tabs'); window.addView(t); var a = new Panel('tabA'); var b = new Panel('tabB');"
        "var c = new Panel('tabC'); t.addTab(a); t.addTab(b); t.addTab(c); t.activeTab = 1;");
    // Taking out the shown tab closes the gap in the list, so c moves from index 2 to 1. No
    // neighbour is shown in its place, and the index becomes -1.
    run("t.removeView(b);");
    EXPECT_EQ(run("[t.numTabs, t.activeTab, t.getTab(1) === c].join()"), "2,-1,true");
    // removeAll() takes out only the tab being shown, here c. The hidden tab a stays in the list,
    // which is why one tab is left and not none.
    run("t.activeTab = 1; t.removeAll();");
    EXPECT_EQ(run("[t.numTabs, t.activeTab, t.getTab(0) === a].join()"), "1,-1,true");
    // Tab a is not shown at this point, yet destroying it must also remove it from the list, or
    // getTab(0) would go on handing out a destroyed panel. The next tab added then starts again at
    // index 0.
    run("a.destroy();");
    EXPECT_EQ(run("t.numTabs"), "0");
    run("var d = new Panel('tabD'); t.addTab(d); t.activeTab = 0;");
    EXPECT_EQ(run("t.getTab(0) === d"), "true");
}

TEST_F(PanelContainerScript, AMiddlePressOnAnEmptyPartIsSwallowedWithoutAScriptCall)
{
    useSkin("Empty.size=100x100\n");
    run("window.whenClick = function() { log('root'); };"
        "var p = new Panel('Empty'); window.addView(p); p.x = 0; p.y = 0;"
        "p.whenClick = function() { log('panel'); };");
    clearLog();
    // The press counts as handled without any further move or release wanted, so it reaches
    // neither the panel's whenClick nor the window's. The left press below runs the panel's
    // callback alone and does not go on to the window.
    EXPECT_EQ(mouseDown({ 50, 50 }, VSTGUI::kMButton), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(mouseDown({ 50, 50 }, VSTGUI::kLButton), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(logLines(), Lines { "panel" });
}

} // namespace
} // namespace Felu::Test
