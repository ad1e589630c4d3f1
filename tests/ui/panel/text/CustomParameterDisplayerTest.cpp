// The scripted parameter displayer: raw and engine texts, when the text follows a
// value, its "whenChanged" calls, what reaches the engine, and long engine texts.

#include "tests/support/ui/SkinnedPanelRig.h"
#include "ui/panel/text/CustomParameterDisplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vudarar::CustomParameterDisplayer;

namespace CustomParameterDisplayerTestHelpers {
constexpr int kTag = 3;
} // namespace CustomParameterDisplayerTestHelpers

// The displayer's text is worked out when a value arrives, either from the number itself or from
// the engine's text for its tag. The tests therefore care about which value came last, and which
// mode held at that moment.
class ParameterDisplayerScript : public SkinnedPanelRig {
protected:
    // A displayer of `className` bound to `tag`, logging its "whenChanged".
    void makeDisplayer(const std::string& className, int tag, const std::string& before = {})
    {
        // The extra script in "before" runs ahead of window.addView, so it can set members while
        // the displayer is still unattached.
        run("var p = new ParameterDisplayer('" + className + "', " + std::to_string(tag) + ");" + before
            + "p.whenChanged = function(v) { log('whenChanged', v); };"
              "window.addView(p); p.x = 10; p.y = 10;");
        root().bindControls({}, picojson::value());
    }

    CustomParameterDisplayer* displayer(const std::string& className)
    {
        return item<CustomParameterDisplayer>(className);
    }
};

TEST_F(ParameterDisplayerScript, RawModeShowsWholePercentages)
{
    useSkin("Raw.showRawValue = true\n");
    makeDisplayer("Raw", CustomParameterDisplayerTestHelpers::kTag);
    struct Case {
        float value;
        const char* text;
    };
    // The value times 100 loses its fraction: 0.995 gives 99.5 and shows "99", not "100". 3.0e9 is
    // far beyond an int after scaling and is held at the largest one, and its negative at the
    // smallest.
    const Case cases[] = { { 0.5f, "50" }, { 0.995f, "99" }, { 1.0f, "100" }, { 0.333f, "33" }, { -0.25f, "-25" },
                           { 3.0e9f, "2147483647" }, { -3.0e9f, "-2147483648" } };
    for (const Case& c : cases) {
        displayer("Raw")->setValue(c.value);
        EXPECT_EQ(displayer("Raw")->getText(), c.text) << c.value;
        EXPECT_EQ(displayer("Raw")->getValue(), c.value); // stored unclamped
    }
}

TEST_F(ParameterDisplayerScript, EngineModeShowsTheEngineTextOfItsTag)
{
    engine().displayTexts[CustomParameterDisplayerTestHelpers::kTag] = "42 %";
    makeDisplayer("Shown", CustomParameterDisplayerTestHelpers::kTag);
    EXPECT_EQ(run("p.text"), "42 %"); // from the binding on
    // Tag -1 names no parameter, so there is no engine text to show and the text stays empty.
    makeDisplayer("Unbound", -1);
    displayer("Unbound")->setValue(0.5f);
    EXPECT_EQ(displayer("Unbound")->getText(), "");
}

TEST_F(ParameterDisplayerScript, AnUnattachedDisplayerOnlyStoresItsValue)
{
    // Outside a window even setValueAutomated() only stores the number: the text is not refreshed,
    // whenChanged is not called and the engine hears nothing.
    run("var p = new ParameterDisplayer('Loose', 2); p.text = 'keep';"
        "p.whenChanged = function(v) { log('whenChanged', v); }; p.setValueAutomated(0.75);");
    EXPECT_EQ(run("p.text + ':' + p.value"), "keep:0.75");
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(automated(2).empty());
}

TEST_F(ParameterDisplayerScript, TheSkinDecidesRawModeAtAttachAndScriptsChangeItForTheNextValue)
{
    engine().displayTexts[CustomParameterDisplayerTestHelpers::kTag] = "engine";
    // The script turns raw mode on before the attaching. The skin has no such key, so attaching
    // puts the flag back to false.
    makeDisplayer("NoKey", CustomParameterDisplayerTestHelpers::kTag, "p.showRawValue = true;");
    EXPECT_EQ(run("p.showRawValue"), "false");
    EXPECT_EQ(run("p.text"), "0"); // the binding's value came while the script's flag held
    // A change of the flag does not rewrite the text. It takes the next value to replace "0" with
    // the engine's text.
    run("p.setValueAutomated(0.1);");
    EXPECT_EQ(run("p.text"), "engine");

    useSkin("WithKey.showRawValue = true\n");
    run("var q = new ParameterDisplayer('WithKey', " + std::to_string(CustomParameterDisplayerTestHelpers::kTag) + "); window.addView(q);");
    EXPECT_EQ(run("q.showRawValue"), "true");
    EXPECT_EQ(run("q.text"), "engine"); // the binding's value came before the skin key
    run("q.setValueAutomated(0.5);");
    EXPECT_EQ(run("q.text"), "50");

    // The same holds for a script on an attached displayer: the text stays "engine" until 0.25
    // arrives and shows as "25".
    run("p.showRawValue = true;");
    EXPECT_EQ(run("p.text"), "engine");
    run("p.setValueAutomated(0.25);");
    EXPECT_EQ(run("p.text"), "25");
}

TEST_F(ParameterDisplayerScript, ScriptValuesFollowTheBaseItemRulesAndReachTheEngineOnlyWhenAutomated)
{
    useSkin("Rules.showRawValue = true\nRules.size = 40x20\n");
    makeDisplayer("Rules", CustomParameterDisplayerTestHelpers::kTag);
    clearLog();
    // setValue() with the value already held is no change, so whenChanged stays silent.
    run("p.setValue(p.value);");
    EXPECT_TRUE(logLines().empty());
    // setValueAutomated() acts even on an equal value: it replaces the typed text, calls
    // whenChanged and sends 0 to the engine.
    run("p.text = 'typed'; p.setValueAutomated(p.value);");
    EXPECT_EQ(run("p.text"), "0");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenChanged:0" }));
    EXPECT_EQ(automated(CustomParameterDisplayerTestHelpers::kTag), std::vector<float> { 0.0f });

    // A click notifies and opens no field; nothing goes to the engine.
    clearLog();
    run("p.whenClick = function() { log('whenClick'); };");
    mouseDown({ 12, 12 });
    mouseUp({ 12, 12 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "whenClick" }));
    EXPECT_EQ(framePlatform().textEdit, nullptr);
    // The one value is from the automated call above; the click added none.
    EXPECT_EQ(automated(CustomParameterDisplayerTestHelpers::kTag).size(), 1u);
}

TEST_F(ParameterDisplayerScript, EveryRefreshCallsWhenChangedOncePerBoundDisplayer)
{
    run("var f = new ParameterDisplayer('First', 1); f.whenChanged = function(v) { log('first', v); };"
        "var s = new ParameterDisplayer('Second', 2); s.whenChanged = function(v) { log('second', v); };"
        "window.addView(f); window.addView(s);");
    root().bindControls({}, picojson::value());
    // The binding may have logged calls of its own, so the log is emptied to count those of the
    // refresh alone.
    clearLog();
    // The values are still 0, yet a refresh calls whenChanged for both displayers, in the order
    // they were added, and sends nothing back to the engine.
    run("window.refreshControls();");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "first:0", "second:0" }));
    EXPECT_TRUE(automated(1).empty());
}

// Run under the address sanitizer.
class ParameterDisplayerScriptSanitized : public ParameterDisplayerScript {};

TEST_F(ParameterDisplayerScriptSanitized, LongEngineTextsAreCutOnACharacterBoundary)
{
    const std::string longText(300, 'x');
    // The text is cut to at most 63 bytes. Here that would keep the first byte of the two-byte
    // character and lose the second, so the cut must move back to 62.
    const std::string straddling = std::string(62, 'a') + "\xC3\xA9" + "tail"; // é at bytes 62 and 63
    engine().displayTexts[CustomParameterDisplayerTestHelpers::kTag] = longText;
    makeDisplayer("Long", CustomParameterDisplayerTestHelpers::kTag);
    EXPECT_EQ(displayer("Long")->getText(), std::string(63, 'x'));
    engine().displayTexts[CustomParameterDisplayerTestHelpers::kTag] = straddling;
    // Replacing the engine's text changes nothing by itself; a new value makes the displayer ask
    // for it again.
    displayer("Long")->setValue(0.5f);
    EXPECT_EQ(displayer("Long")->getText(), std::string(62, 'a'));
}

} // namespace
} // namespace Felu::Test
