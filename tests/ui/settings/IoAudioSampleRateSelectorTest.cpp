// The sample-rate box: its text from the configured rate, its menu of six rates
// with the device's rates enabled and the configured one ticked, a choice that
// stores and sends once, and the fallback when the device lacks the configured rate.

#include "ui/settings/IoAudioSampleRateSelector.h"

#include "tests/support/ui/SettingsWidgetRig.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using Vor::IoAudioSampleRateSelector;

class SampleRateSelector : public SettingsWidgetRig {
protected:
    IoAudioSampleRateSelector* make(const std::string& configuration)
    {
        // The selector is given the address of this member, so tests can read a stored rate back
        // from config.
        config = parsed(configuration);
        return place(new IoAudioSampleRateSelector(plugin.plugin(), &config));
    }
    std::string menu()
    {
        // The queued dismissal lets the menu open without choosing anything, so calling this
        // leaves the configuration as it was.
        menus.presented.clear();
        menus.dismissNext();
        click();
        return menus.presented.empty() ? "(none)" : menus.presented.back();
    }
    // The menu's six entries, "e" enabled, "d" disabled, "*" ticked.
    static std::string entries(const char* marks)
    {
        std::string out;
        for (std::size_t i = 0; i < IoAudioSampleRateSelector::kStandardSampleRates.size(); ++i) {
            const std::string rate = std::to_string(IoAudioSampleRateSelector::kStandardSampleRates[i]);
            // Each rate takes two characters, the first for enabled and the second for ticked:
            // entry 3 is read from marks[6] and marks[7]. The string therefore needs twelve
            // characters, including the trailing blank.
            const bool enabled = marks[2 * i] == 'e';
            const bool ticked = marks[2 * i + 1] == '*';
            out += rate; // the menu shows a disabled entry without its flag prefix
            // An enabled entry without a tick has no bracket at all, and one that is disabled yet
            // ticked reads "[disabled,checked]".
            if (! enabled || ticked)
                out += std::string(" [") + (! enabled ? "disabled" : "") + (! enabled && ticked ? "," : "")
                    + (ticked ? "checked" : "") + "]";
            out += "\n";
        }
        return out;
    }

    picojson::value config;
};

TEST_F(SampleRateSelector, ShowsTheConfiguredIntegerRateAndEnablesTheSupportedOnes)
{
    // Only an integer counts as a configured rate, so 48000.0, text or a missing value all show
    // and tick 44100. An integer outside the menu, such as 22050, is shown in the box but ticks
    // nothing. The device's list is filtered the same way: in the last case only 96000 is enabled.
    const struct {
        const char* configuration;
        const char* supported; // null: none handed over yet
        const char* box;
        const char* marks;
    } cases[] = {
        { R"({"sampleRate":48000})", "[44100,48000]", "48000", "e e*d d d d " },
        { R"({"sampleRate":48000.0})", "[44100,48000]", "44100", "e*e d d d d " },
        { "{}", nullptr, "44100", "d*d d d d d " },
        { R"({"sampleRate":"48000"})", nullptr, "44100", "d*d d d d d " },
        { R"({"sampleRate":22050})", "[44100,22050]", "22050", "e d d d d d " },
        { R"({"sampleRate":0})", "[44100,0]", "0", "e d d d d d " },
        { R"({"sampleRate":96000})", R"([96000,"48000",48000.0,null,[44100]])", "96000", "d d d e*d d " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        IoAudioSampleRateSelector* selector = make(c.configuration);
        EXPECT_TRUE(selector->getSupportedRates().empty());
        if (c.supported != nullptr) {
            // False means that no fallback was needed, since the configured rate, or 44100 in its
            // place, is in the device's list.
            EXPECT_FALSE(selector->setSupportedRates(parsed(c.supported)));
        }
        EXPECT_EQ(selector->getText(), c.box);
        EXPECT_EQ(menu(), entries(c.marks));
        EXPECT_TRUE(sent().empty());
        openEditor()->removeView(selector);
    }
}

TEST_F(SampleRateSelector, AChoiceOfAnEnabledRateStoresAnIntegerAndSendsOnce)
{
    // 48000.0 is no integer and counts as 44100. The device supports that, so handing over the
    // rates sends nothing and the odd value stays stored until the choice.
    IoAudioSampleRateSelector* selector = make(R"({"sampleRate":48000.0,"audioOut":3,"tempo":99.5})");
    const picojson::value before = config;
    selector->setSupportedRates(parsed("[44100,96000]"));
    ASSERT_TRUE(sent().empty());
    // Entry 3 of the menu is 96000; entries 1 and 2 are there too, but disabled.
    menus.choose({}, 3);
    click();
    EXPECT_EQ(selector->getText(), "96000");
    ASSERT_EQ(sent().size(), 1u);
    expectOnlyChanged(before, sent()[0], { { "sampleRate", picojson::value(std::int64_t { 96000 }) } });
    // This menu was built before the choice took effect, so the tick is still on 44100.
    EXPECT_EQ(menus.presented.back(), entries("e*d d e d d "));
}

TEST_F(SampleRateSelector, ADisabledEntryOrADismissedMenuSendsNothing)
{
    IoAudioSampleRateSelector* selector = make(R"({"sampleRate":44100})");
    selector->setSupportedRates(parsed("[44100]"));
    // Entry 1 is 48000, which is disabled because the device only supports 44100.
    menus.choose({}, 1);
    click();
    menus.dismissNext();
    click();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(selector->getText(), "44100");
    EXPECT_EQ(config.get("sampleRate").serialize(), "44100");
}

TEST_F(SampleRateSelector, OtherButtonsOpenNoMenu)
{
    make("{}");
    // The last case holds the left button together with the right one, so the left button opens
    // the menu only when pressed alone.
    for (const VSTGUI::CButtonState buttons : { VSTGUI::CButtonState(VSTGUI::kRButton),
                                                VSTGUI::CButtonState(VSTGUI::kMButton),
                                                VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kRButton) })
        click(buttons);
    EXPECT_TRUE(menus.presented.empty());
}

TEST_F(SampleRateSelector, ADeviceWithoutTheConfiguredRateFallsBackToARateItSupports)
{
    // The fallback is 44100 if the device has it, otherwise a menu rate that it supports. From
    // 192000 and 88200 it takes 88200, so the order of the device's list does not decide. With
    // nothing usable, as in an empty list, an object or only 22050, it is 44100 even though the
    // device never named it.
    const struct {
        const char* rates;
        bool fallsBack;
        const char* shown;
    } cases[] = {
        { "[44100,48000]", true, "44100" },
        { "[48000]", true, "48000" },
        { "[192000,88200]", true, "88200" },
        { "[]", true, "44100" },
        { "[22050]", true, "44100" },
        { "{}", true, "44100" },
        { "[48000,96000]", false, "96000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rates);
        plugin.host.clear();
        IoAudioSampleRateSelector* selector = make(R"({"sampleRate":96000,"audioOut":1})");
        const picojson::value before = config;
        EXPECT_EQ(selector->setSupportedRates(parsed(c.rates)), c.fallsBack);
        EXPECT_EQ(selector->getText(), c.shown);
        if (c.fallsBack) {
            ASSERT_EQ(sent().size(), 1u);
            // The shown text is turned into a 64-bit integer because the rate must be stored as an
            // integer, not as text or a floating-point number.
            expectOnlyChanged(before, sent()[0], { { "sampleRate", picojson::value(static_cast<std::int64_t>(std::stoll(c.shown))) } });
        } else {
            EXPECT_TRUE(sent().empty());
        }
        openEditor()->removeView(selector);
    }
}

TEST_F(SampleRateSelector, AFallbackWithoutSendingStoresAndShowsTheRate)
{
    IoAudioSampleRateSelector* selector = make(R"({"sampleRate":96000})");
    // The second argument turns off only the send: the rate is still stored and shown, and the
    // result still reports the fallback, so telling the host is left to the caller.
    EXPECT_TRUE(selector->setSupportedRates(parsed("[48000]"), false));
    EXPECT_EQ(selector->getText(), "48000");
    EXPECT_EQ(config.get("sampleRate").serialize(), "48000");
    EXPECT_TRUE(sent().empty());
}

} // namespace
} // namespace Felu::Test
