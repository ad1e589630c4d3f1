// The scripted drop-down: entries from descriptions and scripts, the nearest entry
// for values from outside, the menu press with its callbacks and what reaches the
// engine, submenus and flags, the buttons, and the script members.

#include "tests/support/ui/SkinnedPanelRig.h"
#include "ui/panel/text/CustomDropDownMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vudarar::CustomDropDownMenu;

// The tag links the scripted menu, the values pushed in through the root and the list of values
// sent to the engine, so a test that uses another tag sees none of that traffic.
constexpr int kTag = 4;

// Scripts build the menu in the panel's script context, and the tests then check it from three
// sides: the C++ object from menu(), the lines its script callbacks log, and the menus and points
// recorded in "menus".
class DropDownScript : public SkinnedPanelRig {
protected:
    // A drop-down "Menu" bound to kTag at (10, 10), 60 x 20, with entries 0, 0.5 and 1.
    void makeThreeEntries()
    {
        useSkin("Menu.position = 10x10\nMenu.size = 60x20\n");
        run("var d = new DropDown('Menu', " + std::to_string(kTag)
            + "); d.addEntry('Low', 0); d.addEntry('Mid', 0.5); d.addEntry('High', 1);"
              "window.addView(d); d.x = 10; d.y = 10;"
              "d.whenChanged = function(v) { log('whenChanged', v); };"
              "d.whenShowing = function() { log('whenShowing'); };"
              "d.onMenuClosed = function() { log('onMenuClosed'); };"
              "d.whenClick = function() { log('whenClick'); };");
        // Binding hands the menu the engine's value, 0, which makes Low the current entry. The
        // callbacks are already set by then, yet the tests find an empty log afterwards, so this
        // first value must not call whenChanged.
        root().bindControls({}, picojson::value());
    }

    CustomDropDownMenu* menu() { return item<CustomDropDownMenu>("Menu"); }

    // A drop-down built from a description, as a container builds it.
    CustomDropDownMenu* describe(const std::string& json)
    {
        picojson::value params;
        const std::string error = picojson::parse(params, json);
        // A parse error is reported and the build goes on, because gtest's ASSERT macros cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(error.empty()) << error;
        auto* made = new CustomDropDownMenu("Described", -1);
        made->init(params, {}, "Described", &root());
        // The qualified call goes straight to the base container's addView and passes by anything
        // the root's own class declares under that name.
        root().VSTGUI::CViewContainer::addView(made);
        return made;
    }

    static std::vector<std::string> entriesOf(CustomDropDownMenu& d)
    {
        std::vector<std::string> out;
        // Text and value are joined so that one comparison covers both. std::to_string writes six
        // decimals, so 0.5 appears as "0.500000" in the expected lists.
        for (std::size_t i = 0; i < d.entries.getEntryCount(); ++i)
            out.push_back(d.entries.getEntry(i) + "=" + std::to_string(d.entries.getValue(i)));
        return out;
    }
};

TEST_F(DropDownScript, AValueFromOutsideShowsTheNearestEntryAndSendsNothing)
{
    makeThreeEntries();
    struct Case {
        float value;
        int current;
        const char* text;
    };
    // 0.3 lies 0.2 from Mid and 0.3 from Low, so Mid wins. 0.25 is equally far from both, and the
    // earlier entry takes the tie. 0.9 is 0.1 from High.
    const Case cases[] = { { 0.3f, 1, "Mid" }, { 0.25f, 0, "Low" }, { 0.9f, 2, "High" } };
    for (const Case& c : cases) {
        root().updateControlsForParameter(kTag, c.value);
        EXPECT_EQ(menu()->current, c.current) << c.value;
        EXPECT_EQ(menu()->getText(), c.text) << c.value;
        // Only the shown entry snaps to the list. The value keeps what came from outside, 0.3 and
        // not Mid's 0.5.
        EXPECT_EQ(menu()->getValue(), c.value);
    }
    EXPECT_TRUE(automated(kTag).empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DropDownScript, AChosenEntrySetsTextValueAndTheEngineOnce)
{
    makeThreeEntries();
    // The answer has to be queued before the press, since the menu opens and closes within
    // mouseDown. The empty path means the top level, and 2 is the row in it.
    menus.choose({}, 2);
    // The two outcomes have different results: a choice ends the gesture at the press, while the
    // dismissal further down returns the plain handled code.
    EXPECT_EQ(mouseDown({ 20, 15 }), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(menu()->current, 2);
    EXPECT_EQ(menu()->getText(), "High");
    EXPECT_EQ(menu()->getValue(), 1.0f);
    EXPECT_EQ(automated(kTag), std::vector<float> { 1.0f });
    // whenShowing comes before the menu, whenChanged after the choice. onMenuClosed is not called
    // when the entry changes.
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenShowing", "whenChanged:1" }));
    EXPECT_EQ(menus.presented.back(), "Low [checked]\nMid\nHigh\n"); // the engine's 0 at binding
    EXPECT_EQ(menus.points.back(), VSTGUI::CPoint(20, 15));

    // The same entry again: only "onMenuClosed"; then a dismissal: nothing at all.
    clearLog();
    menus.choose({}, 2);
    mouseDown({ 20, 15 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenShowing", "onMenuClosed" }));
    EXPECT_EQ(menus.presented.back(), "Low\nMid\nHigh [checked]\n");
    clearLog();
    menus.dismissNext();
    EXPECT_EQ(mouseDown({ 20, 15 }), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenShowing" }));
    // The list still holds the single 1 from the first choice, so neither the repeated choice nor
    // the dismissal reached the engine.
    EXPECT_EQ(automated(kTag), std::vector<float> { 1.0f });
    EXPECT_EQ(menu()->current, 2);
}

TEST_F(DropDownScript, SeparatorsMakeSubmenusAndTheChoiceShowsTheWholeTextAfterThePrefix)
{
    useSkin("Menu.position = 10x10\nMenu.size = 60x20\n");
    run("var d = new DropDown('Menu', -1); d.separators = '/'; d.prefix = '> ';"
        "d.addEntry('Bass/Deep', 0); d.addEntry('Bass/Soft', 0.5); d.addEntry('Lead', 1);"
        "window.addView(d); d.x = 10; d.y = 10;");
    // The path names the submenu and the index counts inside it, so row 1 under Bass is Soft.
    menus.choose({ "Bass" }, 1);
    mouseDown({ 20, 15 });
    EXPECT_EQ(menus.presented.back(), "Bass >\n  Deep\n  Soft\nLead\n");
    EXPECT_EQ(menu()->getText(), "Bass/Soft");
    std::string shown = menu()->getText();
    // The prefix is added only when the text is prepared for drawing. getText() keeps the plain
    // entry text, "Bass/Soft", with its submenu part.
    menu()->transformDisplayText(shown);
    EXPECT_EQ(shown, "> Bass/Soft");
    EXPECT_EQ(run("d.current"), "1");
}

TEST_F(DropDownScript, FlagPrefixesAndEmptyTitles)
{
    useSkin("Menu.position = 10x10\nMenu.size = 60x20\n");
    // The doubled backslash leaves the escape to the script, which turns it into the character
    // with code 1. The signs between it and the space are flags and do not show in the title; "-"
    // yields a separator line. 'A/' has nothing after the separator and yields an empty submenu.
    run("var d = new DropDown('Menu', -1); d.separators = '/';"
        "d.addEntry('\\x01!* Off', 0); d.addEntry('\\x01- ', 0); d.addEntry('A/', 0); d.addEntry('On', 1);"
        "window.addView(d); d.x = 10; d.y = 10;");
    menus.choose({}, 3);
    mouseDown({ 20, 15 });
    EXPECT_EQ(menus.presented.back(), "Off [disabled,checked]\n---\nA >\nOn\n");
    EXPECT_EQ(run("d.current"), "3");
    EXPECT_EQ(run("d.numEntries"), "4");
}

TEST_F(DropDownScript, MenuAndEditButtonsChooseWhatAPressDoes)
{
    makeThreeEntries();
    run("d.menuButton = 8; d.editButton = 2;"); // right button: menu, left button: edit field
    mouseDown({ 20, 15 }, VSTGUI::kLButton);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenClick" }));
    EXPECT_NE(framePlatform().textEdit, nullptr);
    // Closing the field first lets the next press start without an open edit.
    framePlatform().textEdit->loseFocus();
    clearLog();
    menus.dismissNext();
    mouseDown({ 20, 15 }, VSTGUI::kRButton);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenShowing" }));
    EXPECT_EQ(menus.presented.size(), 1u);
    clearLog();
    // The middle button is in neither mask, so the press shows no menu and opens no field, but
    // still reports onMenuClosed. The count of presented menus stays at one.
    mouseDown({ 20, 15 }, VSTGUI::kMButton);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "onMenuClosed" }));
    EXPECT_EQ(menus.presented.size(), 1u);
}

TEST_F(DropDownScript, DescriptionsOfEveryShapeGiveTheirEntriesWithoutFailing)
{
    struct Case {
        const char* json;
        std::vector<std::string> entries;
    };
    // Labels and values pair up by index. A value that is missing or not a number becomes 0, and
    // so do all of them when "values" is an object. A label that is not a string is dropped
    // together with its value, so "c" keeps 0.75 and does not move up to 0.5. Without a label
    // array, or with no "values" at all, there are no entries.
    const Case cases[] = {
        { R"({"labels":["a","b","c"],"values":[0.5,1]})", { "a=0.500000", "b=1.000000", "c=0.000000" } },
        { R"({"labels":["a","b"],"values":[1,"x"]})", { "a=1.000000", "b=0.000000" } },
        { R"({"labels":"a","values":[1]})", {} },
        { R"({"labels":["a","b"],"values":{"0":1}})", { "a=0.000000", "b=0.000000" } },
        { R"({"labels":["a",3,"c"],"values":[0.25,0.5,0.75]})", { "a=0.250000", "c=0.750000" } },
        { R"({"labels":["a"]})", {} },
        { R"([1,2])", {} },
    };
    for (const Case& c : cases) {
        CustomDropDownMenu* d = describe(c.json);
        EXPECT_EQ(entriesOf(*d), c.entries) << c.json;
        // Each round adds an item under the same name, so the last one is removed before the next
        // is built.
        run("window.removeAll();");
    }
}

TEST_F(DropDownScript, ClearedEntriesLeaveTextAndValueAndLaterValuesAreOnlyStored)
{
    makeThreeEntries();
    root().updateControlsForParameter(kTag, 1.0f);
    run("d.clearEntries();");
    EXPECT_EQ(run("d.text"), "High");
    EXPECT_EQ(run("d.numEntries"), "0");
    // With no entries there is no nearest one to find: the value becomes 0, while text and current
    // stay at High and 2. currentValue gives 0 because index 2 now lies outside the list.
    root().updateControlsForParameter(kTag, 0.0f);
    EXPECT_EQ(run("d.text"), "High");
    EXPECT_EQ(menu()->getValue(), 0.0f);
    EXPECT_EQ(run("d.current"), "2");
    EXPECT_EQ(run("d.currentValue"), "0");
}

TEST_F(DropDownScript, ScriptMembersGuardTheirIndexes)
{
    makeThreeEntries();
    // An entry with an empty title is refused, so the count stays at three.
    EXPECT_EQ(run("d.addEntry('', 1); d.numEntries"), "3");
    EXPECT_EQ(run("d.getEntry(-1)"), "");
    EXPECT_EQ(run("d.getEntry(d.numEntries)"), "");
    EXPECT_EQ(run("d.getEntry(1)"), "Mid");
    run("d.addEntry('\\x01* Marked', 0.75);");
    // Setting current from a script changes the shown text, without its flag prefix, but not the
    // control's value, which stays 0 below. Nothing is logged or sent to the engine either.
    EXPECT_EQ(run("d.current = 3; d.text"), "Marked");
    EXPECT_EQ(run("d.currentValue"), "0.75");
    EXPECT_EQ(menu()->getValue(), 0.0f);
    // An index past the end is stored as given. The text stays as it was, and currentValue falls
    // back to 0.
    EXPECT_EQ(run("d.current = 9; d.current + ':' + d.text + ':' + d.currentValue"), "9:Marked:0");
    EXPECT_EQ(run("try { d.numEntries = 2; 'written' } catch (e) { e.message }"),
              "Property does not have getter or setter.");
    EXPECT_EQ(run("try { d.currentValue = 2; 'written' } catch (e) { e.message }"),
              "Property does not have getter or setter.");
    // The joined string ends in a comma because the prefix is still empty.
    EXPECT_EQ(run("d.numItemsPerColumn = 5; d.menuButton = 3; d.editButton = 4; d.separators = '|';"
                  "[d.numItemsPerColumn, d.menuButton, d.editButton, d.separators, d.prefix].join(',')"),
              "5,3,4,|,");
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(automated(kTag).empty());
}

TEST_F(DropDownScript, NeverShowsTheSelectedVariant)
{
    // The skin asks for the selected variant and the value is 1, which makes a plain text box
    // answer "selected". The drop-down must still answer "default".
    useSkin("Menu.position = 10x10\nMenu.size = 60x20\nMenu.useSelectedVariant = true\n");
    run("var d = new DropDown('Menu', -1); window.addView(d); d.value = 1;");
    EXPECT_EQ(menu()->getVariant(), "default");
    EXPECT_EQ(run("d instanceof TextBox"), "true");
}

// Run under the address sanitizer.
class DropDownScriptSanitized : public DropDownScript {};

TEST_F(DropDownScriptSanitized, AScriptDestroyingTheMenuWhileItShowsLeavesNothingBehind)
{
    makeThreeEntries();
    // The callback destroys the menu in the middle of its own press, with a choice of entry 1
    // still queued. What runs after whenShowing must therefore not touch the destroyed item.
    run("d.whenShowing = function() { d.destroy(); };");
    menus.choose({}, 1);
    mouseDown({ 20, 15 });
    EXPECT_EQ(root().getControls("Menu").size(), 0u);
}

} // namespace
} // namespace Felu::Test
