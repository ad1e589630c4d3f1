// The audio output box: its text and ticked entry from the configured device and
// pair, its menu of devices and stereo pairs (bounded whatever the host counts),
// the rates it hands to the sample-rate box, and one send per choice.

#include "ui/settings/IoAudioDevicesList.h"

#include "tests/support/ui/SettingsWidgetRig.h"
#include "ui/settings/IoAudioSampleRateSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace Felu::Test {
namespace {

using Vor::IoAudioDevicesList;
using Vor::IoAudioSampleRateSelector;
namespace Codes = VorVendorCodes;

// D1 has two outputs and gives one plain entry, while D2 has eight and gives four pairs, so a flat
// menu holds entries 0 to 4. The devices share only the rate 48000: 44100 belongs to D1 alone and
// 96000 to D2 alone, which the fallback cases depend on.
const char* const kTwoDevices = R"([{"id":7,"name":"D1","nout":2,"sr":[44100,48000]},)"
                                R"({"id":9,"name":"D2","nout":8,"sr":[48000,96000]}])";

class AudioDevicesList : public SettingsWidgetRig {
protected:
    void SetUp() override
    {
        // The rig's own SetUp has to be called by hand because this override replaces it. The skin
        // text set next is what the box must still show when no device list ever arrives.
        SettingsWidgetRig::SetUp();
        skin(std::string(kDefaultSkin) + kWidgetSkin + "ioConfigPanel.sampleRate.position = 0x20\n"
             + "ioConfigPanel.audioDevicesList.text = Skin text\n");
    }

    // The sample-rate box, then the device list, in one container attached to the frame.
    IoAudioDevicesList* make(const std::string& configuration)
    {
        // Both boxes get the address of this one member, so it is filled before they are built,
        // and tests can read their changes back from it.
        config = parsed(configuration);
        auto* container = new VSTGUI::CViewContainer(VSTGUI::CRect(0, 0, 100, 100));
        // The selector goes in first and the list second, and both are in the container before
        // place() attaches it. The order matters to the test that fetches the list as view 1.
        selector = new IoAudioSampleRateSelector(plugin.plugin(), &config);
        container->addView(selector);
        auto* list = new IoAudioDevicesList(plugin.plugin(), &config);
        container->addView(list);
        place(container);
        return list;
    }
    std::string menu()
    {
        // Old menus are dropped and a dismissal is queued before the click, so looking at the menu
        // chooses nothing. "(none)" means that no menu opened, whereas an empty string means that
        // a menu opened without entries.
        menus.presented.clear();
        menus.dismissNext();
        click();
        return menus.presented.empty() ? "(none)" : menus.presented.back();
    }

    picojson::value config;
    // Belongs to the container built by the latest make(), so read it before frame()->removeAll().
    IoAudioSampleRateSelector* selector = nullptr;
};
using AudioDevicesListSanitized = AudioDevicesList;

TEST_F(AudioDevicesList, ListsEachDeviceOrEachOfItsStereoPairs)
{
    serve(Codes::kAudioDevices, kTwoDevices);
    make("{}");
    EXPECT_EQ(menu(), "D1\nD2 (1/2)\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n");
    const struct {
        int entry;
        const char* box;
        std::int64_t audioOut;
        // Labels count channels from 1 but firstChannel counts from 0: "D2 (5/6)" is the third
        // pair and is stored as 4.
        std::int64_t firstChannel;
    } choices[] = {
        { 0, "D1", 7, 0 }, { 1, "D2 (1/2)", 9, 0 }, { 2, "D2 (3/4)", 9, 2 }, { 3, "D2 (5/6)", 9, 4 }, { 4, "D2 (7/8)", 9, 6 },
    };
    // The same boxes serve all five rounds, so each choice starts from the configuration that the
    // one before left behind.
    for (const auto& c : choices) {
        SCOPED_TRACE(c.box);
        // Forgets the sends of the round before, so that exactly one can be expected below.
        plugin.host.clear();
        menus.choose({}, c.entry);
        click();
        auto* list = dynamic_cast<IoAudioDevicesList*>(
            static_cast<VSTGUI::CViewContainer*>(frame()->getView(0))->getView(1));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getText(), c.box);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].get("audioOut").serialize(), std::to_string(c.audioOut));
        EXPECT_EQ(sent()[0].get("firstChannel").serialize(), std::to_string(c.firstChannel));
    }
}

TEST_F(AudioDevicesList, PairsFollowTheOutputCountWhenItIsAnInteger)
{
    // Pairs are the output count halved and rounded down, and they are listed only above two
    // outputs: 5 gives two pairs and leaves the fifth channel out, while 3 gives a single entry
    // that still carries "(1/2)". Text, null and 8.0 are not integers, so they give the plain name
    // just as 0 and -8 do.
    const struct {
        const char* nout;
        const char* menu;
    } cases[] = {
        { "3", "D (1/2)\n" },
        { "5", "D (1/2)\nD (3/4)\n" },
        { "2", "D\n" },
        { "0", "D\n" },
        { "-8", "D\n" },
        { "\"8\"", "D\n" },
        { "8.0", "D\n" },
        { "null", "D\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nout);
        serve(Codes::kAudioDevices, std::string(R"([{"id":1,"name":"D","nout":)") + c.nout + "}]");
        make("{}");
        EXPECT_EQ(menu(), c.menu);
        // Empties the frame so that the next click reaches the list built by the next make().
        frame()->removeAll();
    }
    serve(Codes::kAudioDevices, R"([{"id":1,"name":"D"}])");
    make("{}");
    EXPECT_EQ(menu(), "D\n") << "an absent count";
}

TEST_F(AudioDevicesList, ShowsAndTicksTheConfiguredDeviceAndPair)
{
    // With first channel 0, or none given, the box shows the bare name "D2" although the tick sits
    // on "D2 (1/2)"; only choosing that entry from the menu puts the pair into the box. The id
    // must be an integer, so 9.0 finds no device, and a first channel without a device is ignored.
    const struct {
        const char* configuration;
        const char* box;
        const char* menu;
        const char* rates; // handed to the sample-rate box, or null
    } cases[] = {
        { R"({"audioOut":9,"firstChannel":2,"sampleRate":48000})", "D2 (3/4)",
          "D1\nD2 (1/2)\nD2 (3/4) [checked]\nD2 (5/6)\nD2 (7/8)\n", "48000 96000" },
        { R"({"audioOut":9,"firstChannel":0,"sampleRate":48000})", "D2",
          "D1\nD2 (1/2) [checked]\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n", "48000 96000" },
        { R"({"audioOut":9,"sampleRate":48000})", "D2", "D1\nD2 (1/2) [checked]\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n",
          "48000 96000" },
        { R"({"audioOut":7,"firstChannel":0})", "D1", "D1 [checked]\nD2 (1/2)\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n",
          "44100 48000" },
        { R"({"audioOut":8,"firstChannel":0})", "Select Audio device", "D1\nD2 (1/2)\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n",
          nullptr },
        { R"({"audioOut":9.0})", "Select Audio device", "D1\nD2 (1/2)\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n", nullptr },
        { R"({"firstChannel":2})", "Select Audio device", "D1\nD2 (1/2)\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        serve(Codes::kAudioDevices, kTwoDevices);
        // Clears the recorded calls but not the served answer, which make() still needs. It comes
        // before make() so that a send caused by attaching would be noticed.
        plugin.host.clear();
        IoAudioDevicesList* list = make(c.configuration);
        EXPECT_EQ(list->getText(), c.box);
        std::string rates;
        for (const std::int64_t rate : selector->getSupportedRates())
            rates += (rates.empty() ? "" : " ") + std::to_string(rate);
        EXPECT_EQ(rates, c.rates != nullptr ? c.rates : "");
        // Attaching sends nothing here because no rate has to change: 48000 is among D2's rates,
        // and a missing rate counts as 44100, which D1 supports.
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(menu(), c.menu);
        frame()->removeAll();
    }
    // An empty array is a valid answer, so the box changes to its prompt instead of keeping the
    // skin text as it does after a failed answer.
    serve(Codes::kAudioDevices, "[]");
    IoAudioDevicesList* list = make(R"({"audioOut":9})");
    EXPECT_EQ(list->getText(), "Select Audio device");
    EXPECT_EQ(menu(), "");
}

TEST_F(AudioDevicesList, TheFirstDeviceWithTheConfiguredIntegerIdIsShownAndTicked)
{
    // Entries without an integer id are left out of the menu altogether. Two devices share id 5:
    // both are listed, but the search stops at the first, so only that one is shown and ticked.
    serve(Codes::kAudioDevices, R"([{"name":"No id"},{"id":"5","name":"Text id"},{"id":5,"name":"First"},)"
                                R"({"id":5,"name":"Second"}])");
    IoAudioDevicesList* list = make(R"({"audioOut":5})");
    EXPECT_EQ(list->getText(), "First");
    EXPECT_EQ(menu(), "First [checked]\nSecond\n");
}

TEST_F(AudioDevicesList, AFailedAnswerAtTheFirstAttachKeepsTheSkinTextAndAnEmptyMenu)
{
    // The three failures are no text at all, JSON that breaks off, and valid JSON that is an
    // object instead of an array.
    for (const std::optional<std::string>& answer :
         { std::optional<std::string>(), std::optional<std::string>("[{\"id\":1,\"name\":\"D\""),
           std::optional<std::string>("{\"id\":1,\"name\":\"D\"}") }) {
        SCOPED_TRACE(answer.value_or("null"));
        plugin.host.answerVendor(Codes::kAudioDevices, Codes::kServed, answer);
        IoAudioDevicesList* list = make(R"({"audioOut":1})");
        EXPECT_EQ(list->getText(), "Skin text");
        EXPECT_EQ(menu(), "");
        frame()->removeAll();
    }
}

TEST_F(AudioDevicesList, AnUnservedRequestKeepsThePreviousList)
{
    // The single answer is used up when the list is attached. The click asks again and gets
    // nothing, so the menu has to come from the list kept earlier, and the two recorded requests
    // prove that it did ask.
    plugin.host.answerVendorOnce(Codes::kAudioDevices, Codes::kServed, std::string(kTwoDevices));
    IoAudioDevicesList* list = make(R"({"audioOut":7})");
    EXPECT_EQ(list->getText(), "D1");
    EXPECT_EQ(menu(), "D1 [checked]\nD2 (1/2)\nD2 (3/4)\nD2 (5/6)\nD2 (7/8)\n");
    EXPECT_EQ(requests(), (std::vector<VstIntPtr> { Codes::kAudioDevices, Codes::kAudioDevices }));
}

TEST_F(AudioDevicesList, ANameWithABackslashIsListedInASubmenu)
{
    // The raw string holds two backslashes, which JSON reads as one, so the name is Card\Out. The
    // part before the backslash becomes the submenu and the pairs are listed inside it.
    serve(Codes::kAudioDevices, R"([{"id":1,"name":"Card\\Out","nout":4}])");
    make("{}");
    EXPECT_EQ(menu(), "Card >\n  Out (1/2)\n  Out (3/4)\n");
    // The index counts within the submenu, so 1 is the pair "Out (3/4)", whose first channel is 2.
    menus.choose({ "Card" }, 1);
    click();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].get("firstChannel").serialize(), "2");
}

TEST_F(AudioDevicesList, AChoiceWritesTheDeviceThePairAndAFallbackRateInOneSend)
{
    // Both cases move from D1 to D2. The rate 48000 is supported there and stays, while 44100 is
    // not and becomes 48000 within the same send as the device and the pair.
    const struct {
        const char* configuration;
        const char* rate;
    } cases[] = {
        { R"({"audioOut":7,"firstChannel":0,"sampleRate":48000,"bufferSize":256,"tempo":120.5})", "48000" },
        { R"({"audioOut":7,"firstChannel":0,"sampleRate":44100,"bufferSize":256,"tempo":120.5})", "48000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        serve(Codes::kAudioDevices, kTwoDevices);
        IoAudioDevicesList* list = make(c.configuration);
        plugin.host.clear();
        // A copy, because the click changes config itself. Comparing against it also shows that
        // bufferSize and tempo pass through untouched.
        const picojson::value before = config;
        // Entry 3 is D2's third pair, after D1 and two other pairs, hence first channel 4.
        menus.choose({}, 3);
        click();
        EXPECT_EQ(list->getText(), "D2 (5/6)");
        ASSERT_EQ(sent().size(), 1u);
        expectOnlyChanged(before, sent()[0],
                          { { "audioOut", picojson::value(std::int64_t { 9 }) },
                            { "firstChannel", picojson::value(std::int64_t { 4 }) },
                            { "sampleRate", parsed(c.rate) } });
        EXPECT_EQ(selector->getText(), c.rate);
        frame()->removeAll();
    }
}

TEST_F(AudioDevicesList, AttachingWithADeviceThatLacksTheConfiguredRateFallsBackAndSendsOnce)
{
    // An empty array means that no rate is supported and forces the fallback to 44100, but an "sr"
    // that is text instead of an array leaves the configured 96000 alone.
    const struct {
        const char* rates;
        const char* shown;
        bool sends;
    } cases[] = {
        { "[44100,48000]", "44100", true },
        { "[48000]", "48000", true },
        { "[]", "44100", true },
        { "[96000]", "96000", false },
        { "\"96000\"", "96000", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rates);
        serve(Codes::kAudioDevices, std::string(R"([{"id":3,"name":"D","sr":)") + c.rates + "}]");
        plugin.host.clear();
        make(R"({"audioOut":3,"sampleRate":96000})");
        // Parsed afresh instead of copied from config, because make() attaches the list and the
        // fallback has already changed config by then.
        const picojson::value before = parsed(R"({"audioOut":3,"sampleRate":96000})");
        EXPECT_EQ(selector->getText(), c.shown);
        ASSERT_EQ(sent().size(), c.sends ? 1u : 0u);
        if (c.sends)
            expectOnlyChanged(before, sent()[0], { { "sampleRate", parsed(c.shown) } });
        frame()->removeAll();
    }
}

TEST_F(AudioDevicesListSanitized, HostileAnswersNeitherCrashNorBuildAnUnboundedMenu)
{
    // These cover an output count at the top of the 32-bit range, wrong types in every field, odd
    // elements among good ones, an object or null in place of the array, and ids one step outside
    // the 32-bit range on either side.
    const char* const answers[] = {
        R"([{"id":1,"name":"Huge","nout":2147483647,"sr":[44100]}])",
        R"([{"id":[1],"name":{"a":1},"nout":"x","sr":{"a":1}}])",
        R"([{"id":1,"name":"D","sr":"44100"},{"id":2,"name":5},null,7,"text",[1,2]])",
        R"({"id":1,"name":"D"})",
        R"([{"id":2147483648,"name":"Far"},{"id":-2147483649,"name":"Below"}])",
        "null",
    };
    const char* const configurations[] = {
        R"({"audioOut":1,"firstChannel":2147483647,"sampleRate":44100})",
        R"({"audioOut":"1","firstChannel":[],"sampleRate":{}})",
        R"({"audioOut":2147483648,"firstChannel":-1})",
    };
    for (const char* answer : answers)
        for (const char* configuration : configurations) {
            SCOPED_TRACE(std::string(answer) + " " + configuration);
            serve(Codes::kAudioDevices, answer);
            make(configuration);
            const std::string shown = menu();
            const auto entries = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
            // The largest menu comes from the single device with the huge count, which must be cut
            // to kMaxOutputs channels, two to an entry.
            EXPECT_LE(entries, static_cast<std::size_t>(IoAudioDevicesList::kMaxOutputs / 2));
            // Some answers leave no entry 0 to choose. Nothing is expected of the result; the
            // click only has to return.
            menus.choose({}, 0);
            click();
            frame()->removeAll();
        }
}

TEST_F(AudioDevicesList, ManyDevicesGiveABoundedMenu)
{
    std::string answer = "[";
    // At 64 outputs each device asks for 32 pairs, 3200 entries in all. The count must equal
    // kMaxEntries, so the menu is filled up to the limit and then cut.
    for (int i = 0; i < 100; ++i)
        answer += std::string(i > 0 ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"name":"D","nout":64})";
    serve(Codes::kAudioDevices, answer + "]");
    make("{}");
    const std::string shown = menu();
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')), IoAudioDevicesList::kMaxEntries);
}

} // namespace
} // namespace Felu::Test
