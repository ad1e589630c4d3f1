// The MIDI input box: its text from the host's list and the configured position,
// its menu of the host's current inputs with the configured one ticked by its
// data, and a choice that stores the position and sends the configuration once.

#include "ui/settings/IoMidiInDevicesList.h"

#include "tests/support/ui/SettingsWidgetRig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Felu::Test {
namespace {

using Vor::IoMidiInDevicesList;
namespace Codes = VorVendorCodes;

// Builds the input box over a configuration the test owns and opens its menu by real clicks. The
// box reads the host's list when it is made and again at each opening, so a test can change the
// answer in between.
class MidiInDevicesList : public SettingsWidgetRig {
protected:
    // The box gets the address of the member config, which is how a test sees what a choice
    // stores. Each call overwrites that member, so an earlier box has to be removed first.
    IoMidiInDevicesList* make(const std::string& configuration)
    {
        config = parsed(configuration);
        return place(new IoMidiInDevicesList(plugin.plugin(), &config));
    }
    // Opens the menu and dismisses it, so looking changes nothing. "(none)" means that no menu was
    // presented, while an empty string means one was presented without entries.
    std::string menu()
    {
        menus.presented.clear();
        menus.dismissNext();
        click();
        return menus.presented.empty() ? "(none)" : menus.presented.back();
    }

    picojson::value config;
};

TEST_F(MidiInDevicesList, ShowsTheConfiguredInputAndTicksItsEntryByData)
{
    // The position must be an integer within the list: "1" and 1.0 are refused. 4294967297 is 2^32
    // + 1 and would turn into 1, and so into "B", if it were cut to 32 bits. Unusable names are
    // skipped but still counted, so "E" is position 4 although it is the second row, and position
    // 2 selects nothing.
    const struct {
        const char* devices;
        const char* configuration;
        const char* box;
        const char* menu;
    } cases[] = {
        { R"(["A","B","C"])", R"({"internalMidiIn":1})", "B", "A\nB [checked]\nC\n" },
        { R"(["A","B","C"])", R"({"internalMidiIn":3})", "Select Midi device", "A\nB\nC\n" },
        { R"(["A","B","C"])", R"({"internalMidiIn":-1})", "Select Midi device", "A\nB\nC\n" },
        { R"(["A","B","C"])", R"({})", "Select Midi device", "A\nB\nC\n" },
        { R"(["A","B","C"])", R"({"internalMidiIn":"1"})", "Select Midi device", "A\nB\nC\n" },
        { R"(["A","B","C"])", R"({"internalMidiIn":1.0})", "Select Midi device", "A\nB\nC\n" },
        { R"(["A","B","C"])", R"({"internalMidiIn":4294967297})", "Select Midi device", "A\nB\nC\n" },
        { "[]", R"({"internalMidiIn":0})", "Select Midi device", "" },
        { R"(["A","",5,null,"E"])", R"({"internalMidiIn":4})", "E", "A\nE [checked]\n" },
        { R"(["A","",5,null,"E"])", R"({"internalMidiIn":2})", "Select Midi device", "A\nE\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.devices) + " " + c.configuration);
        // The answer has to be in place before the box is made, because the box takes its text
        // from it then.
        serve(Codes::kMidiInputs, c.devices);
        IoMidiInDevicesList* list = make(c.configuration);
        EXPECT_EQ(list->getText(), c.box);
        EXPECT_EQ(menu(), c.menu);
        // Takes the box out so that the next case's click reaches the new one.
        openEditor()->removeView(list);
    }
}

TEST_F(MidiInDevicesList, WithoutAListAnswerTheBoxKeepsItsSkinTextAndTheMenuIsEmpty)
{
    // A text of its own in the skin makes it visible that the box was left alone, as opposed to
    // being set to "Select Midi device".
    skin(std::string(kDefaultSkin) + kWidgetSkin + "ioConfigPanel.midiInDevicesList.text = Skin text\n");
    const struct {
        const char* name;
        bool answered;
        VstIntPtr result;
        std::optional<std::string> text;
    } cases[] = {
        { "refused", false, 0, std::nullopt },
        { "another answer", true, 1, std::string(R"(["A"])") },
        { "a null text pointer", true, Codes::kServed, std::nullopt },
        { "not json", true, Codes::kServed, std::string("A, B") },
        { "a list cut short", true, Codes::kServed, std::string(R"(["A","B")") },
        { "an object", true, Codes::kServed, std::string(R"({"0":"A"})") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A plugin and host for each case, so that the refused case has no answer registered and
        // no case inherits one.
        VstPluginRig own;
        own.create();
        if (c.answered)
            own.host.answerVendor(Codes::kMidiInputs, c.result, c.text);
        picojson::value configuration = parsed(R"({"internalMidiIn":0})");
        auto* list = place(new IoMidiInDevicesList(own.plugin(), &configuration));
        EXPECT_EQ(list->getText(), "Skin text");
        EXPECT_EQ(menu(), "");
        // The box points to the configuration and the plugin of this round, so it has to leave the
        // editor before both go out of scope.
        openEditor()->removeView(list);
    }
}

TEST_F(MidiInDevicesList, AChoiceShowsTheNameStoresThePositionAsAnIntegerAndSendsOnce)
{
    serve(Codes::kMidiInputs, R"(["A","B","C"])");
    // The position starts as the string "1", which selects nothing, so the choice has to change
    // the member's type as well as its value.
    IoMidiInDevicesList* list = make(R"({"internalMidiIn":"1","tempo":120.5,"sampleRate":48000,"other":[1,2]})");
    // A copy is needed because the choice changes config in place.
    const picojson::value before = config;
    menus.choose({}, 2);
    click();
    EXPECT_EQ(list->getText(), "C");
    ASSERT_EQ(sent().size(), 1u);
    expectOnlyChanged(before, sent()[0], { { "internalMidiIn", picojson::value(std::int64_t { 2 }) } });
    // Checked on the stored value too: a double 2.0 would not be accepted as a position when the
    // menu is next built.
    EXPECT_TRUE(config.get("internalMidiIn").is<std::int64_t>());

    menus.choose({}, 2);
    click();
    EXPECT_EQ(sent().size(), 2u) << "choosing the ticked entry sends again";
    // The tick is now on "C", which shows that the menu reads the position that the first choice
    // stored.
    EXPECT_EQ(menus.presented.back(), "A\nB\nC [checked]\n");

    menus.dismissNext();
    click();
    EXPECT_EQ(sent().size(), 2u) << "a dismissed menu sends nothing";
}

TEST_F(MidiInDevicesList, AChoiceAfterSkippedNamesStoresTheInputsOwnPosition)
{
    serve(Codes::kMidiInputs, R"(["A","",5,null,"E"])");
    IoMidiInDevicesList* list = make("{}");
    // Row 1 of the menu is "E", the second usable name, but the host counts the skipped ones too,
    // so 4 has to be stored and not 1.
    menus.choose({}, 1);
    click();
    EXPECT_EQ(list->getText(), "E");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].get("internalMidiIn").serialize(), "4");
}

TEST_F(MidiInDevicesList, AListThatGrewShowsAtTheNextOpeningAndTheBoxTextStays)
{
    serve(Codes::kMidiInputs, R"(["A"])");
    IoMidiInDevicesList* list = make(R"({"internalMidiIn":0})");
    // Replaces the answer after the box was made, as when a device is plugged in while the panel
    // is open.
    serve(Codes::kMidiInputs, R"(["A","B"])");
    EXPECT_EQ(menu(), "A [checked]\nB\n");
    EXPECT_EQ(list->getText(), "A");
    // One request from making the box and one from opening the menu; reading the text asks
    // nothing.
    EXPECT_EQ(requests(), (std::vector<VstIntPtr> { Codes::kMidiInputs, Codes::kMidiInputs }));
}

TEST_F(MidiInDevicesList, ANameWithABackslashIsListedInASubmenu)
{
    // The doubled backslash is JSON escaping, so the name holds a single one. It splits the name
    // into the submenu "USB" and the entry "Port 1", and the tick still finds the entry by its
    // position 0.
    serve(Codes::kMidiInputs, R"(["USB\\Port 1","Other"])");
    make(R"({"internalMidiIn":0})");
    EXPECT_EQ(menu(), "USB >\n  Port 1 [checked]\nOther\n");
}

} // namespace
} // namespace Felu::Test
