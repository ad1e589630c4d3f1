// The panel item base seen from scripts: binding errors, identity, geometry,
// values, tags, mouse notifications and timers, in a real script context with
// the root in a headless frame.

#include "tests/support/ui/PanelRig.h"
#include "framework/platform/PathOpener.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/panel/containers/CustomContainer.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

// Adds nothing to the rig; a class of its own gives these tests their suite name.
class PanelItemScript : public PanelRig {};

TEST_F(PanelItemScript, BindingErrorsCarryTheirExactTexts)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // In order: a call without `new`, a wrong constructor argument, a wrong type given to a
    // setter, a write to a read-only property, and a use after destroy. Setter values are reported
    // as argument 0 too.
    const Case cases[] = {
        { "TestControl('a', 1)", "Constructor must be called with new T()." },
        { "new TestControl(5, 1)", "Argument 0: expected string, got number" },
        { "var k = new TestControl('a', 1); k.acceptDrop = 1", "Argument 0: expected bool, got number" },
        { "var k = new TestControl('a', 1); k.className = 'x'", "Property does not have getter or setter." },
        { "var k = new TestControl('a', 1); window.addView(k); k.destroy(); k.getValue()",
          "Invalid native object for 'this'" },
    };
    root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        clearLog();
        // Exactly one line is logged either way, so a script that wrongly succeeds shows up as "no
        // error" instead of an empty log.
        run(std::string("try { ") + c.script + "; log('no error'); } catch (e) { log(e.message); }");
        EXPECT_EQ(logLines(), Lines { c.expected });
    }
    // The counterpart of the third case: a real boolean is taken and read back, while the number 1
    // is not converted.
    EXPECT_EQ(run("var ok = new TestControl('a', 1); ok.acceptDrop = true; ok.acceptDrop"), "true");
}

TEST_F(PanelItemScript, GetParentAnswersThePanelsOwnObjectEachTime)
{
    // `===` compares identity, so a fresh wrapper around the same native panel would fail here.
    // Scripts can therefore compare items and keep their own fields on them.
    EXPECT_EQ(run("var p = new Panel('p'); window.addView(p); var k = new TestControl('k', -1); p.addView(k);"
                  "(k.getParent() === p) && (k.getParent() === k.getParent())"),
              "true");
    EXPECT_EQ(run("new TestControl('free', -1).getParent()"), "null");
}

TEST_F(PanelItemScript, GeometryAlphaAndVisibility)
{
    // The odd width makes the rounding visible. Half of 21 counts as 10 in both directions: 10 +
    // 10 = 20 when read, 50 - 10 = 40 when the centre is set.
    run("var k = new TestControl('k', -1); window.registerView(k); k.x = 10; k.width = 21;");
    EXPECT_EQ(run("k.xcenter"), "20");
    EXPECT_EQ(run("k.xcenter = 50; k.x"), "40");
    EXPECT_EQ(run("k.width"), "21");
    // Alpha is clamped to 0..1, from above here and from below in the next check.
    EXPECT_EQ(run("k.alpha = 2; k.alpha"), "1");
    EXPECT_EQ(run("k.alpha = -1; k.alpha"), "0");
    EXPECT_EQ(run("k.visible"), "false") << "a view of alpha 0 is not visible";
    // Raising alpha is enough to make the view visible again; `visible` itself is never written.
    EXPECT_EQ(run("k.alpha = 0.5; k.visible"), "true");
    EXPECT_EQ(run("k.y = 7; k.height = 4; [k.y, k.ycenter, k.height].join()"), "7,9,4");
}

TEST_F(PanelItemScript, SetValueStaysLocalAndSetValueAutomatedReachesTheEngine)
{
    run("var k = new TestControl('k', 5); window.addView(k);");
    // Read natively so that the next call can set the value the control already has. Together with
    // the write of 0.25, this covers an unchanged and a changed value, and neither may reach the
    // engine.
    const float current = root().getControls("k").front()->getControl()->getValue();
    run("k.setValue(" + std::to_string(current) + ");");
    run("k.value = 0.25;");
    EXPECT_TRUE(automated(5).empty()) << "a plain set tells nobody";
    // The control already holds 0.25, so the engine must be told even though the value does not
    // change, and told once.
    run("k.setValueAutomated(k.value);");
    // Has to stop the test on failure, since `front()` on an empty list is undefined.
    ASSERT_EQ(automated(5).size(), 1u);
    EXPECT_FLOAT_EQ(automated(5).front(), 0.25f);
}

TEST_F(PanelItemScript, TagsComeFromTheConstructorOrTheDescriptionsParameter)
{
    root();
    struct Case {
        std::int32_t tag;
        const char* description;
        std::int32_t expectedTag;
    };
    // A constructor tag other than -1 wins over the description: 3 stays 3 despite the 7. With -1
    // the description decides, but only through a number; the text "7" is ignored and leaves -1.
    const Case cases[] = {
        { -1, R"({"parameter":7})", 7 },
        { 3, R"({"parameter":7})", 3 },
        { -1, R"({"parameter":"7"})", -1 },
        { -1, R"({})", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case needs a new control, because `init` may replace the tag it was built with.
        auto* control = new TestPanelControl("t", c.tag);
        picojson::value params;
        picojson::parse(params, c.description);
        control->init(params, "", "t", &root());
        // The qualified name selects the tag held by the panel item base; `vstParameter` has to
        // carry the same number.
        EXPECT_EQ(control->CustomPanelItem::tag, c.expectedTag);
        EXPECT_EQ(control->vstParameter, c.expectedTag);
        // Gives the control to the root, since the test does not delete it.
        root().addView(control);
    }
}

TEST_F(PanelItemScript, MouseNotificationsFollowTheSingleButtonHeld)
{
    // The control keeps its default width of 20, so x = 105 and x = 106 are both inside it. Clicks
    // report 105:105, not the 5:5 measured from the control's own corner.
    run("var k = new TestControl('k', -1); window.addView(k); k.x = 100; k.y = 100;"
        "k.whenClick = function(x, y) { log('click', x, y); };"
        "k.whenDoubleClick = function() { log('double'); };"
        "k.whenRightClick = function() { log('right'); };"
        "k.whenRelease = function() { log('release'); };"
        "k.whenRightRelease = function() { log('right release'); };"
        "k.whenDrag = function() { log('drag'); };");
    clearLog();
    mouseDown({ 105, 105 }, VSTGUI::kLButton | VSTGUI::kRButton);
    mouseUp({ 105, 105 }, VSTGUI::kLButton | VSTGUI::kRButton);
    EXPECT_TRUE(logLines().empty()) << "two buttons together notify nothing";

    mouseDown({ 105, 105 }, VSTGUI::kLButton);
    mouseMove({ 106, 105 }, VSTGUI::kLButton);
    mouseUp({ 106, 105 }, VSTGUI::kLButton);
    // A double click logs "double" in place of "click", not in addition to it; its release is an
    // ordinary one.
    mouseDown({ 105, 105 }, VSTGUI::kLButton | VSTGUI::kDoubleClick);
    mouseUp({ 105, 105 }, VSTGUI::kLButton);
    // Shift is held along with the button and does not keep the notification back: modifiers are
    // not counted as buttons.
    mouseDown({ 105, 105 }, VSTGUI::kRButton | VSTGUI::kShift);
    mouseUp({ 105, 105 }, VSTGUI::kRButton);
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(logLines(), (Lines { "click:105:105", "drag", "release", "double", "release", "right", "right release" }));
}

TEST_F(PanelItemScript, NotifyMouseDownAnswersWhetherANameAppliedDefinedOrNot)
{
    root();
    // No script ever defines a callback on this control, so a true answer below speaks of the
    // buttons alone and not of a handler being found.
    auto* control = new TestPanelControl("k", -1);
    root().addItem(control);
    struct Case {
        std::int32_t buttons;
        bool applies;
    };
    // One left or right button applies, with or without a double click or modifier. The middle
    // button, two buttons together and no button do not.
    const Case cases[] = {
        { VSTGUI::kLButton, true },
        { VSTGUI::kLButton | VSTGUI::kDoubleClick, true },
        { VSTGUI::kRButton, true },
        { VSTGUI::kLButton | VSTGUI::kControl, true },
        { VSTGUI::kMButton, false },
        { VSTGUI::kLButton | VSTGUI::kRButton, false },
        { 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(control->notifyMouseDown(c.buttons, { 1, 1 }), c.applies) << c.buttons;
}

TEST_F(PanelItemScript, ItemTimersRunOnTheEnginesMainTimer)
{
    // The second `addTimer` replaces the first: the interval is 200 ms and no separate run comes
    // at 500 ms.
    run("var k = new TestControl('k', -1); window.addView(k); var runs = 0;"
        "k.onTimer = function() { log('tick', ++runs); return runs < 3; };"
        "k.addTimer(500); k.addTimer(200);");
    advance(100);
    advance(100);
    EXPECT_EQ(logLines(), Lines { "tick:1" }) << "one timer, at 200 ms";
    // Another 1000 ms leaves room for five more runs at 200 ms. Only two come, because the third
    // run finds `3 < 3` false and ends the timer.
    for (int i = 0; i < 10; ++i)
        advance(100);
    EXPECT_EQ(logLines(), (Lines { "tick:1", "tick:2", "tick:3" })) << "false ends it";

    clearLog();
    // `once` returns undefined, which counts as false and ends its timer after one run. `never` is
    // not in the window when it asks for a timer, and asking raises no error.
    run("var once = new TestControl('once', -1); window.addView(once);"
        "once.onTimer = function() { log('once'); }; once.addTimer(100);"
        "var never = new TestControl('never', -1); never.onTimer = function() { log('never'); }; never.addTimer(100);");
    for (int i = 0; i < 5; ++i)
        advance(100);
    EXPECT_EQ(logLines(), Lines { "once" }) << "nothing returned runs once; an unattached item gets none";
}

TEST_F(PanelItemScript, OpenFileHandsThePathAsItIsToTheOpener)
{
    // Stands in for the platform's opener: it keeps each path and reports success without
    // launching anything.
    class RecordingOpener : public Vudarar::PathOpener {
    public:
        bool open(const std::string& path) override
        {
            paths.push_back(path);
            return true;
        }
        std::vector<std::string> paths;
    };
    // The test keeps its own share, so the paths can still be read after the opener is
    // uninstalled.
    auto opener = std::make_shared<RecordingOpener>();
    Vudarar::PathOpener::install(opener);
    // Spaces, quotes and a semicolon would be altered by any quoting or splitting on the way; the
    // opener must get the same characters.
    const std::string path = contentFolder().str() + "/a \"b\"; rm -rf x.txt";
    contentFolder().write("a \"b\"; rm -rf x.txt", "text");
    contentFolder().write("tool.sh", "#!/bin/sh\n");
    // Gives the owner the execute permission, which makes the script an executable file for the
    // second call.
    std::filesystem::permissions(contentFolder().path() / "tool.sh", std::filesystem::perms::owner_all);
    run("var k = new TestControl('k', -1); window.addView(k);");
    // The escapes pass through two languages: the C++ literal leaves a backslash and a quote, and
    // the script reads those as a plain quote.
    run("k.openFile('" + contentFolder().str() + "/a \\\"b\\\"; rm -rf x.txt');");
    run("k.openFile('" + contentFolder().str() + "/tool.sh');");
    // The opener is installed for the whole process, so it is taken out before the test ends.
    Vudarar::PathOpener::install(nullptr);
    EXPECT_EQ(opener->paths, Lines { path }) << "an executable file is refused";
}

TEST_F(PanelItemScript, TheClipboardReadsEmptyHeadless)
{
    // The brackets tell an empty string from null or undefined, which would print as "[null]" or
    // "[undefined]".
    EXPECT_EQ(run("var k = new TestControl('k', -1); window.addView(k); '[' + k.getClipboardText() + ']'"), "[]");
}

TEST_F(PanelItemScript, ThePanelFactoryCreatesNothing)
{
    // Scripts can still construct a Panel by name. The description below names the same type and
    // gets nothing, so the two ways of creating items are separate.
    EXPECT_EQ(run("var p = new Panel('main'); window.addView(p); 1"), "1");
    picojson::value params;
    // None of the three types yields an item: each entry is skipped without a view, and the class
    // name "c" is not registered either.
    picojson::parse(params, R"({"items":[{"type":"Knob"},{"type":"Panel"},{"type":"x","class":"c"}]})");
    auto* panel = new Vudarar::CustomContainer("desc");
    root().addView(panel);
    panel->init(params, "", "desc", &root());
    EXPECT_EQ(panel->getNbViews(), 0u);
    EXPECT_TRUE(root().getControls("c").empty());
}

TEST_F(PanelItemScript, ClicksFrontOrderAndFrameCoordinates)
{
    // The holder's offset of 100, 50 separates the coordinate systems. `a` is 20 wide at x = 10,
    // so a scripted click lands on its centre, 10 + 10 = 20, counted from the holder and not from
    // the frame.
    run("var p = new Panel('holder'); window.addView(p); p.x = 100; p.y = 50; p.width = 200; p.height = 200;"
        "var a = new TestControl('a', -1); var b = new TestControl('b', -1); p.addView(a); p.addView(b);"
        "a.x = 10; a.y = 10; a.whenClick = function(x, y) { log('click', x, y); };"
        "a.whenRightClick = function(x, y) { log('right', x, y); }; a.whenRelease = function() { log('release'); };");
    run("a.click(); a.rightClick();");
    // `click` performs press and release, hence the "release" line. The right click logs one line,
    // as no `whenRightRelease` is defined.
    EXPECT_EQ(logLines(), (Lines { "click:20:20", "release", "right:20:20" }));
    // The input is taken in the holder's coordinates: 100 + 5 = 105. The item's own x of 10 is not
    // added.
    EXPECT_EQ(run("[a.toFrameX(5), a.toFrameY(5)].join()"), "105,55");
    auto& panel = dynamic_cast<VSTGUI::CViewContainer&>(*root().getControls("holder").front()->getView());
    // `a` was added first and so is at index 0, the back. With two views in the panel, index 1 is
    // the front.
    const VSTGUI::CView* first = panel.getView(0);
    run("a.toFront();");
    EXPECT_EQ(panel.getView(1), first);
    EXPECT_EQ(run("[a.x, a.y].join()"), "10,10") << "brought to the front where it is";
    EXPECT_EQ(run("[a.isCommandDown(), a.isShiftDown(), a.isAltDown()].join()"), "false,false,false");
    // The modifier queries read the frame's current state, not a stored event, so setting it on
    // the platform is enough.
    framePlatform().mouseButtons = VSTGUI::kShift;
    EXPECT_EQ(run("[a.isCommandDown(), a.isShiftDown(), a.isAltDown()].join()"), "false,true,false");
    EXPECT_EQ(run("new TestControl('free', -1).isShiftDown()"), "false") << "no root, no frame";
}

TEST_F(PanelItemScript, ModalViewsSkinTextsAndDefaults)
{
    // `colour` is missing from Styled and is found through its template, Base. The third name is
    // in neither; `join` would print null or undefined as nothing too, so the check says only that
    // no text comes back.
    useSkin("Styled.label=hello\nStyled.template=Base\nBase.colour=#FF0000\n");
    run("var k = new TestControl('Styled', -1); window.registerView(k);");
    EXPECT_EQ(run("[k.getProperty('label'), k.getProperty('colour'), k.getProperty('none')].join('|')"),
              "hello|#FF0000|");
    run("k.setModal();");
    // The control is registered but in no container, and can become the modal view all the same.
    EXPECT_EQ(panelFrame->getModalView(), root().getControls("Styled").front()->getView());
    run("k.clearModal();");
    EXPECT_EQ(panelFrame->getModalView(), nullptr);
    EXPECT_EQ(run("k.className"), "Styled") << "the frame gave back only its own reference";
    run("k.setModal();"); // left modal: the root's close takes it from the frame
    // An assignment inside the array yields the assigned value, so 7 and the first "on" come from
    // the assignments; `defaultValue` and the last `variant` are read back through the item.
    EXPECT_EQ(run("k.defaultValue = 0.25; [k.defaultValue, k.userData = 7, k.variant = 'on', k.variant].join()"),
              "0.25,7,on,on");
    // A panel has no control behind it: writing its value raises no error and changes nothing, and
    // both properties read 0.
    EXPECT_EQ(run("var p = new Panel('noControl'); window.addView(p); p.value = 0.5; [p.value, p.defaultValue].join()"),
              "0,0");
}

TEST_F(PanelItemScript, AttachRemoveAndIdleNotifications)
{
    // The callbacks are set before `addView`, otherwise the attach would pass unheard. No time has
    // been advanced yet, so the first check sees no idle line.
    run("var k = new TestControl('k', -1); k.whenAttached = function() { log('attached'); };"
        "k.whenRemoved = function() { log('removed'); }; k.whenIdle = function() { log('idle'); };"
        "window.addView(k); k.wantIdle = true;");
    EXPECT_EQ(logLines(), Lines { "attached" });
    EXPECT_EQ(run("k.wantIdle"), "true");
    advance(100);
    // Guards the `back()` below, which needs a non-empty list. How many idle calls fit into 100 ms
    // is left open.
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "idle");
    clearLog();
    // Idle is switched off before the removal, and "removed" has to be the only line that follows.
    run("k.wantIdle = false; window.removeView(k);");
    EXPECT_EQ(logLines(), Lines { "removed" });
}

TEST_F(PanelItemScript, ADragStartedByAScriptReachesTheItemThatAcceptsDrops)
{
    // The press at 5, 5 hits `a`, whose click handler starts the drag. The move to 105, 105 then
    // enters `b`, and the release drops there. `b` must receive the very script object of `a`, not
    // a copy of it.
    run("var a = new TestControl('a', -1); window.addView(a); a.x = 0; a.y = 0;"
        "var b = new TestControl('b', -1); window.addView(b); b.x = 100; b.y = 100; b.acceptDrop = true;"
        "b.whenDragEnter = function(item) { log('enter', item === a); };"
        "b.whenItemDropped = function(item) { log('dropped', item === a); };"
        "a.whenClick = function() { a.startDrag(); };");
    mouseDown({ 5, 5 });
    mouseMove({ 105, 105 });
    mouseUp({ 105, 105 });
    EXPECT_EQ(logLines(), (Lines { "enter:true", "dropped:true" }));
    // The drop ends the drag on the root as well, leaving no state behind for the next press.
    EXPECT_FALSE(root().isDragging());
}

TEST_F(PanelItemScript, BitmapsReachingScriptsTellTheirSize)
{
    root();
    auto* bitmap = new VSTGUI::CBitmap(12, 7);
    Vudarar::Script::setGlobal(engine().getContext(), "bitmap", bitmap);
    EXPECT_EQ(run("[bitmap.width, bitmap.height].join()"), "12,7");
    // The bitmap's size is read-only and raises the same text as a write to an item's `className`.
    EXPECT_EQ(run("try { bitmap.width = 3; 'no error' } catch (e) { e.message }"),
              "Property does not have getter or setter.");
    // Must come before `forget`: the global stays reachable from scripts and has to be cut off
    // from the bitmap before the test gives up its reference.
    Vudarar::Script::invalidate(engine().getContext(), bitmap);
    bitmap->forget();
}

} // namespace
} // namespace Felu::Test
