// The panel item base seen from scripts: binding errors, identity, geometry,
// values, tags, mouse notifications and timers, in a real script context with
// the root in a headless frame.

#include "tests/support/ui/PanelRig.h"
#include "framework/platform/PathOpener.h"
#include "ui/panel/CustomContainer.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

class PanelItemScript : public PanelRig {};

// Each case runs in the same script context, redeclaring `k` where it needs one. The last case
// keeps the script object after its native item is destroyed, so the call must fail with a message
// instead of reaching the dead item.
TEST_F(PanelItemScript, BindingErrorsCarryTheirExactTexts)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { "TestControl('a', 1)", "Constructor must be called with new T()." },
        { "new TestControl(5, 1)", "Argument 0: expected string, got number" },
        { "var k = new TestControl('a', 1); k.acceptDrop = 1", "Argument 0: expected bool, got number" },
        { "var k = new TestControl('a', 1); k.className = 'x'", "Property does not have getter or setter." },
        { "var k = new TestControl('a', 1); window.addView(k); k.destroy(); k.getValue()",
          "Invalid native object for 'this'" },
    };
    // Builds the root first, since the scripts below use `window`.
    root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        clearLog();
        // The "no error" line makes a script that wrongly succeeds fail with a readable
        // difference. Only the message of the exception is compared.
        run(std::string("try { ") + c.script + "; log('no error'); } catch (e) { log(e.message); }");
        EXPECT_EQ(logLines(), Lines { c.expected });
    }
    // The counterpart of the refused `acceptDrop = 1`: a real bool is taken and reads back.
    EXPECT_EQ(run("var ok = new TestControl('a', 1); ok.acceptDrop = true; ok.acceptDrop"), "true");
}

TEST_F(PanelItemScript, GetParentAnswersThePanelsOwnObjectEachTime)
{
    // Strict equality needs the same script object, not a second wrapper around the same panel, so
    // properties a script stored on its panel are found again through getParent().
    EXPECT_EQ(run("var p = new Panel('p'); window.addView(p); var k = new TestControl('k', -1); p.addView(k);"
                  "(k.getParent() === p) && (k.getParent() === k.getParent())"),
              "true");
    EXPECT_EQ(run("new TestControl('free', -1).getParent()"), "null");
}

TEST_F(PanelItemScript, GeometryAlphaAndVisibility)
{
    run("var k = new TestControl('k', -1); window.registerView(k); k.x = 10; k.width = 21;");
    // An odd width shows the rounding: half of 21 counts as 10, so x 10 gives centre 20, and
    // centre 50 moves x back to 40.
    EXPECT_EQ(run("k.xcenter"), "20");
    EXPECT_EQ(run("k.xcenter = 50; k.x"), "40");
    EXPECT_EQ(run("k.width"), "21");
    // Alpha is held between 0 and 1, so 2 reads back as 1 and -1 as 0.
    EXPECT_EQ(run("k.alpha = 2; k.alpha"), "1");
    EXPECT_EQ(run("k.alpha = -1; k.alpha"), "0");
    EXPECT_EQ(run("k.visible"), "false") << "a view of alpha 0 is not visible";
    EXPECT_EQ(run("k.alpha = 0.5; k.visible"), "true");
    // The vertical centre follows the same rule: 7 + 4 / 2 = 9.
    EXPECT_EQ(run("k.y = 7; k.height = 4; [k.y, k.ycenter, k.height].join()"), "7,9,4");
}

TEST_F(PanelItemScript, SetValueStaysLocalAndSetValueAutomatedReachesTheEngine)
{
    run("var k = new TestControl('k', 5); window.addView(k);");
    // Setting the value the control already has and then a different one covers both kinds of
    // plain set. Neither may reach the engine.
    const float current = root().getControls("k").front()->getControl()->getValue();
    run("k.setValue(" + std::to_string(current) + ");");
    run("k.value = 0.25;");
    EXPECT_TRUE(automated(5).empty()) << "a plain set tells nobody";
    // Passes the value the control already holds, so the call must report it even though nothing
    // changes locally.
    run("k.setValueAutomated(k.value);");
    ASSERT_EQ(automated(5).size(), 1u);
    EXPECT_FLOAT_EQ(automated(5).front(), 0.25f);
}

// A constructor tag other than -1 wins over the description. With -1 the description's "parameter"
// is used, but only when it is a JSON number: the string "7" leaves the tag at -1.
TEST_F(PanelItemScript, TagsComeFromTheConstructorOrTheDescriptionsParameter)
{
    root();
    struct Case {
        std::int32_t tag;
        const char* description;
        std::int32_t expectedTag;
    };
    const Case cases[] = {
        { -1, R"({"parameter":7})", 7 },
        { 3, R"({"parameter":7})", 3 },
        { -1, R"({"parameter":"7"})", -1 },
        { -1, R"({})", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        auto* control = new TestPanelControl("t", c.tag);
        picojson::value params;
        picojson::parse(params, c.description);
        control->init(params, "", "t", &root());
        // The qualified name picks the tag of the panel item base. It must agree with
        // vstParameter, or the item and its parameter would drift apart.
        EXPECT_EQ(control->CustomPanelItem::tag, c.expectedTag);
        EXPECT_EQ(control->vstParameter, c.expectedTag);
        // Added after the checks so that the root owns the control and releases it.
        root().addView(control);
    }
}

// The handlers log in call order, so the final list proves both which name was called and that
// nothing was called twice.
TEST_F(PanelItemScript, MouseNotificationsFollowTheSingleButtonHeld)
{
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
    // A double click calls whenDoubleClick instead of whenClick, while its release is reported as
    // usual.
    mouseDown({ 105, 105 }, VSTGUI::kLButton | VSTGUI::kDoubleClick);
    mouseUp({ 105, 105 }, VSTGUI::kLButton);
    // A modifier key held with the button does not stop the right-button notification.
    mouseDown({ 105, 105 }, VSTGUI::kRButton | VSTGUI::kShift);
    mouseUp({ 105, 105 }, VSTGUI::kRButton);
    EXPECT_EQ(logLines(), (Lines { "click:105:105", "drag", "release", "double", "release", "right", "right release" }));
}

// The control defines no handlers at all, so the answer depends on the buttons alone: exactly one
// of left or right, with a double click or modifier allowed. Middle, both together and none answer
// false.
TEST_F(PanelItemScript, NotifyMouseDownAnswersWhetherANameAppliedDefinedOrNot)
{
    root();
    auto* control = new TestPanelControl("k", -1);
    root().addItem(control);
    struct Case {
        std::int32_t buttons;
        bool applies;
    };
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
    // The second addTimer replaces the first. With both alive, or with the 500 ms one kept, the
    // tick count after 200 ms or later would differ.
    run("var k = new TestControl('k', -1); window.addView(k); var runs = 0;"
        "k.onTimer = function() { log('tick', ++runs); return runs < 3; };"
        "k.addTimer(500); k.addTimer(200);");
    advance(100);
    advance(100);
    EXPECT_EQ(logLines(), Lines { "tick:1" }) << "one timer, at 200 ms";
    // Another 1000 ms leaves room for five ticks. Only those at 400 and 600 ms come, because the
    // third run returns 3 < 3, which is false.
    for (int i = 0; i < 10; ++i)
        advance(100);
    EXPECT_EQ(logLines(), (Lines { "tick:1", "tick:2", "tick:3" })) << "false ends it";

    clearLog();
    run("var once = new TestControl('once', -1); window.addView(once);"
        "once.onTimer = function() { log('once'); }; once.addTimer(100);"
        "var never = new TestControl('never', -1); never.onTimer = function() { log('never'); }; never.addTimer(100);");
    // Five steps of 100 ms would allow five runs, so a single "once" shows that an undefined
    // result stops the timer.
    for (int i = 0; i < 5; ++i)
        advance(100);
    EXPECT_EQ(logLines(), Lines { "once" }) << "nothing returned runs once; an unattached item gets none";
}

TEST_F(PanelItemScript, OpenFileHandsThePathAsItIsToTheOpener)
{
    // Records paths instead of starting anything on the machine that runs the tests.
    class RecordingOpener : public Vudarar::PathOpener {
    public:
        bool open(const std::string& path) override
        {
            paths.push_back(path);
            return true;
        }
        std::vector<std::string> paths;
    };
    auto opener = std::make_shared<RecordingOpener>();
    Vudarar::PathOpener::install(opener);
    // Quotes, spaces and a semicolon would be changed or split if the path passed through a
    // command line. The recorded path must equal this string exactly.
    const std::string path = contentFolder().str() + "/a \"b\"; rm -rf x.txt";
    contentFolder().write("a \"b\"; rm -rf x.txt", "text");
    contentFolder().write("tool.sh", "#!/bin/sh\n");
    // owner_all includes the execute permission, which is what makes tool.sh a file to refuse.
    std::filesystem::permissions(contentFolder().path() / "tool.sh", std::filesystem::perms::owner_all);
    run("var k = new TestControl('k', -1); window.addView(k);");
    // The C++ literal yields \" in the script, which the script reads as a plain quote, so the
    // string matches `path`.
    run("k.openFile('" + contentFolder().str() + "/a \\\"b\\\"; rm -rf x.txt');");
    run("k.openFile('" + contentFolder().str() + "/tool.sh');");
    // The opener is installed for the whole process, so it is taken out again. The local shared
    // pointer keeps the recorded paths readable.
    Vudarar::PathOpener::install(nullptr);
    EXPECT_EQ(opener->paths, Lines { path }) << "an executable file is refused";
}

TEST_F(PanelItemScript, TheClipboardReadsEmptyHeadless)
{
    // The brackets tell an empty string from other answers: undefined would read "[undefined]".
    EXPECT_EQ(run("var k = new TestControl('k', -1); window.addView(k); '[' + k.getClipboardText() + ']'"), "[]");
}

TEST_F(PanelItemScript, ThePanelFactoryCreatesNothing)
{
    // The trailing 1 comes back only if the statements before it ran through.
    EXPECT_EQ(run("var p = new Panel('main'); window.addView(p); 1"), "1");
    picojson::value params;
    // The list mixes two names that scripts can construct with an unknown one. None of them may
    // become a child through the description.
    picojson::parse(params, R"({"items":[{"type":"Knob"},{"type":"Panel"},{"type":"x","class":"c"}]})");
    auto* panel = new Vudarar::CustomContainer("desc");
    root().addView(panel);
    panel->init(params, "", "desc", &root());
    EXPECT_EQ(panel->getNbViews(), 0u);
    EXPECT_TRUE(root().getControls("c").empty());
}

} // namespace
} // namespace Felu::Test
