// The tempo box: its text from the configured tempo, the field any click opens,
// and a commit that is read as a number whatever the locale, held within range,
// stored, sent once and handed to the engine; anything else restores the text.

#include "ui/settings/ioTempoEditor.h"

#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/SettingsWidgetRig.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

namespace Felu::Test {
namespace {

using Editor = Vor::ioTempoEditor<&Vor::ioAudioTempoClassName>;

// The tempo box is driven through a fake platform frame, whose text field the tests fill and end
// with Return, Escape or loss of focus. A commit is then observed in three places: the box's text,
// the configuration sent to the host, and the plug-in's tempo with its changed flag. Configuration
// and skin must be set before the box is built, and the engine's tempo and flag are reset before
// each commit that is checked against them.
class TempoEditor : public SettingsWidgetRig {
protected:
    // The editor works on the address of config, so config is a member. The fake platform has to
    // be installed before a click, since the text field is created there.
    Editor* make(const std::string& configuration)
    {
        config = parsed(configuration);
        auto* editor = place(new Editor(plugin.plugin(), &config));
        frame()->setPlatformFrame(&platform);
        return editor;
    }
    FakeTextEditPlatform* field() { return platform.textEdit; }
    // Opens the field, replaces its text by `text` and ends it with `end`.
    void type(const std::string& text, void (FakeTextEditPlatform::*end)())
    {
        click();
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_NE(field(), nullptr);
        field()->echoChanges = true; // the emptied field reports its change, as a user's deletion does
        field()->setText("");
        field()->echoChanges = false;
        field()->type(text);
        (field()->*end)();
    }
    // Reads the tempo from the raw text that was sent, because the exact digits matter and parsing
    // would hide them. Other requests and requests without text are skipped.
    std::vector<std::string> sentTempos() const
    {
        std::vector<std::string> out;
        for (const auto& request : plugin.host.vendorRequests())
            if (request.value == VorVendorCodes::kSetConfiguration && request.sentText) {
                const std::string& text = *request.sentText;
                const std::size_t at = text.find("\"tempo\"");
                // When the key is absent, the search from npos fails as well and adding 1 wraps to
                // 0, so the substring call is still valid and "(none)" is recorded instead.
                const std::size_t from = text.find(':', at) + 1;
                // The number ends at a comma, a line end or the closing brace, whichever comes
                // first.
                const std::size_t to = text.find_first_of(",\n}", from);
                out.push_back(at == std::string::npos ? "(none)" : text.substr(from, to - from));
            }
        for (std::string& tempo : out)
            tempo.erase(0, tempo.find_first_not_of(" \t"));
        return out;
    }

    RecordingFramePlatform platform;
    picojson::value config;
};

TEST_F(TempoEditor, ShowsTheConfiguredTempoOfEitherNumberKind)
{
    // Missing or non-numeric tempos show 120. So does 1e300, which does not fit a float; it is not
    // held at the upper limit. 99.999 shows as 100.00 only because two decimals are printed.
    const struct {
        const char* configuration;
        const char* box;
    } cases[] = {
        { R"({"tempo":120.0})", "120.00" }, { R"({"tempo":95})", "95.00" }, { "{}", "120.00" },
        { R"({"tempo":"fast"})", "120.00" }, { R"({"tempo":[1]})", "120.00" }, { R"({"tempo":99.999})", "100.00" },
        { R"({"tempo":1e300})", "120.00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        Editor* editor = make(c.configuration);
        EXPECT_EQ(editor->getText(), c.box);
        // True only for the case written as the integer 95: showing it must not turn the stored
        // value into a floating-point one.
        EXPECT_TRUE(config.get("tempo").is<std::int64_t>() == (std::string(c.configuration) == R"({"tempo":95})"))
            << "an integer is read without being rewritten";
        frame()->removeAll();
    }
}

TEST_F(TempoEditor, AnyButtonOpensTheFieldWithTheShownTempo)
{
    make(R"({"tempo":120.0})");
    for (const VSTGUI::CButtonState buttons : { VSTGUI::CButtonState(VSTGUI::kLButton),
                                                VSTGUI::CButtonState(VSTGUI::kRButton),
                                                VSTGUI::CButtonState(VSTGUI::kMButton) }) {
        EXPECT_EQ(mouseDown(kInsideBox, buttons), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        ASSERT_NE(field(), nullptr);
        EXPECT_EQ(field()->getText(), "120.00");
        // Escape closes the field without a commit, so the next button can open it afresh and
        // nothing is sent by the end.
        field()->pressEscape();
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(TempoEditor, ACommittedNumberIsHeldInRangeStoredSentAndHandedToTheEngine)
{
    // Values are held between 30 and 300, infinities and overflowing numbers included, and text
    // after the number is ignored. The box rounds 95.555 to 95.56, but the tempo keeps float
    // precision, which shows as 95.55500031 once written with more digits.
    const struct {
        const char* typed;
        const char* box;
        float tempo;
        const char* sentText;
    } cases[] = {
        { "95.555", "95.56", 95.555f, "95.55500031" },
        { "20", "30.00", 30.0f, "30.0" },
        { "1000", "300.00", 300.0f, "300.0" },
        { "-5", "30.00", 30.0f, "30.0" },
        { "140 bpm", "140.00", 140.0f, "140.0" },
        { "  88.5", "88.50", 88.5f, "88.5" },
        { "inf", "300.00", 300.0f, "300.0" },
        { "-inf", "30.00", 30.0f, "30.0" },
        { "1e999", "300.00", 300.0f, "300.0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        plugin.host.clear();
        // Puts the engine at 120 first and clears the flag afterwards, so a flag seen later comes
        // from the commit and not from this call.
        plugin.plugin()->setTempo(Editor::kDefaultTempo);
        plugin.plugin()->clearTempoChanged();
        // The extra keys must come through the commit unchanged.
        Editor* editor = make(R"({"tempo":120.0,"sampleRate":48000,"audioOut":2})");
        const picojson::value before = config;
        type(c.typed, &FakeTextEditPlatform::pressReturn);
        EXPECT_EQ(editor->getText(), c.box);
        ASSERT_EQ(sent().size(), 1u);
        expectOnlyChanged(before, sent()[0], { { "tempo", parsed(c.sentText) } });
        EXPECT_EQ(sentTempos(), std::vector<std::string> { c.sentText });
        EXPECT_EQ(plugin.plugin()->getTempo(), c.tempo);
        EXPECT_TRUE(plugin.plugin()->hasTempoChanged());
        frame()->removeAll();
    }
}

TEST_F(TempoEditor, ATextWithoutANumberOrAnEndWithoutReturnChangesNothing)
{
    // "nan" counts as no number, since no range limit could hold it. The valid 95 is dropped
    // because Escape and loss of focus do not commit.
    const struct {
        const char* typed;
        void (FakeTextEditPlatform::*end)();
    } cases[] = {
        { "letters", &FakeTextEditPlatform::pressReturn },
        { "", &FakeTextEditPlatform::pressReturn },
        { "nan", &FakeTextEditPlatform::pressReturn },
        { "-nan", &FakeTextEditPlatform::pressReturn },
        { "95", &FakeTextEditPlatform::pressEscape },
        { "95", &FakeTextEditPlatform::loseFocus },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        plugin.host.clear();
        plugin.plugin()->setTempo(Editor::kDefaultTempo);
        plugin.plugin()->clearTempoChanged();
        Editor* editor = make(R"({"tempo":120.0})");
        type(c.typed, c.end);
        EXPECT_EQ(editor->getText(), "120.00");
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(plugin.plugin()->getTempo(), Editor::kDefaultTempo);
        EXPECT_FALSE(plugin.plugin()->hasTempoChanged());
        frame()->removeAll();
    }
}

// The commit still sends the configuration once, but the engine is already at 120, so its changed
// flag stays clear.
TEST_F(TempoEditor, CommittingTheSameTempoSendsOnceWithoutATempoEvent)
{
    plugin.plugin()->setTempo(Editor::kDefaultTempo);
    plugin.plugin()->clearTempoChanged();
    Editor* editor = make(R"({"tempo":120.0})");
    type("120", &FakeTextEditPlatform::pressReturn);
    EXPECT_EQ(editor->getText(), "120.00");
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_FALSE(plugin.plugin()->hasTempoChanged());
}

TEST_F(TempoEditor, TheFieldTakesTheEditorColoursOrTheBoxsOpaqueBackground)
{
    // Without editor colours the field falls back to the box's own. The background's alpha of 0x80
    // is replaced by 255, so the box's text cannot show through behind the field.
    skin(std::string(kDefaultSkin) + kWidgetSkin
         + "ioConfigPanel.tempo.backgroundColor = #10203080\nioConfigPanel.tempo.foregroundColor = #A0B0C0\n");
    make("{}");
    click();
    auto* edit = dynamic_cast<Editor*>(frame()->getView(0))->textEdit;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getBackColor(), VSTGUI::CColor(16, 32, 48, 255));
    EXPECT_EQ(edit->getFontColor(), VSTGUI::CColor(160, 176, 192, 255));
    // The field is closed and the views removed before the skin changes; the new colours are read
    // by the next box.
    field()->pressEscape();
    frame()->removeAll();

    skin(std::string(kDefaultSkin) + kWidgetSkin + "ioConfigPanel.tempo.backgroundColor = #10203080\n"
         + "ioConfigPanel.tempo.editorBackgroundColor = #01020304\n"
         + "ioConfigPanel.tempo.editorForegroundColor = #050607\n");
    make("{}");
    click();
    edit = dynamic_cast<Editor*>(frame()->getView(0))->textEdit;
    ASSERT_NE(edit, nullptr);
    // A background set for the editor itself keeps its alpha, here 4.
    EXPECT_EQ(edit->getBackColor(), VSTGUI::CColor(1, 2, 3, 4));
    EXPECT_EQ(edit->getFontColor(), VSTGUI::CColor(5, 6, 7, 255));
    field()->pressEscape();
}

// Restores the process's numeric locale.
class NumericLocale {
public:
    // Called with a null name, setlocale only reports the current locale. The result is copied
    // into a string before the next call, which may overwrite it.
    explicit NumericLocale(const char* name) : previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        // setlocale returns null and changes nothing when the locale is not installed; the test
        // then skips.
        applied = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    // The locale belongs to the whole process, so it is restored on every way out of the test, the
    // skip included.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    bool applied = false;

private:
    std::string previous;
};

TEST_F(TempoEditor, ReadsAndPrintsTheSameUnderAGermanLocale)
{
    // German uses a decimal comma: a locale-bound reader would stop at the dot and give 95, and a
    // locale-bound printer would write "95,56".
    NumericLocale german("de_DE.UTF-8");
    if (! german.applied)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    Editor* editor = make(R"({"tempo":120.0})");
    type("95.555", &FakeTextEditPlatform::pressReturn);
    EXPECT_EQ(editor->getText(), "95.56");
    EXPECT_EQ(plugin.plugin()->getTempo(), 95.555f);
    EXPECT_EQ(sentTempos(), std::vector<std::string> { "95.55500031" });
}

} // namespace
} // namespace Felu::Test
