// The settings panel opened through its button with the five widgets: the requests
// of the opening in order, the sample-rate fallback the configured device forces at
// once, and the widgets' texts over the host's configuration.

#include "ui/settings/IoConfigPanel.h"

#include "tests/support/ui/SettingsWidgetRig.h"
#include "ui/settings/IoAudioDevicesList.h"
#include "ui/settings/IoAudioSampleRateSelector.h"
#include "ui/settings/IoMidiInDevicesList.h"
#include "ui/settings/IoPopupButton.h"
#include "ui/settings/ioAudioBufferSizeSlider.h"
#include "ui/settings/ioTempoEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vor::IoConfigPanel;
namespace Codes = VorVendorCodes;

// Fixture that opens the real settings panel by clicking its button and then reaches the widgets
// by position. Answers of the host have to be served before open(), because the requests are made
// while the click is handled.
class SettingsWidgets : public SettingsWidgetRig {
protected:
    // Opens a fresh editor, adds a button and clicks it at (2,2), with the press and the release
    // sent separately. The result is the frame's modal view as a panel, or null when no panel was
    // shown, so callers assert on it first.
    IoConfigPanel* open()
    {
        auto* button = new Vor::IoPopupButton(plugin.plugin());
        openEditor()->addView(button);
        mouseDown({ 2, 2 });
        mouseUp({ 2, 2 });
        return dynamic_cast<IoConfigPanel*>(frame()->getModalView());
    }
    // Finds a widget by its zero-based place among the five. The panel holds one other view at
    // position 0, hence the + 1: widget 0 is view 1 and widget 4 is view 5. A widget of another
    // type gives null.
    template <class Widget>
    static Widget* widget(IoConfigPanel& panel, std::size_t index)
    {
        return dynamic_cast<Widget*>(panel.getView(index + 1));
    }
};
using SettingsWidgetsSanitized = SettingsWidgets;

// In the first case the configured 96000 is not among the device's rates, so the panel falls back
// to 44100 and sends the configuration without a user action. In the second case the device offers
// 96000 and nothing is sent.
TEST_F(SettingsWidgets, AnOpeningAsksConfigurationTwiceThenInputsThenDevicesAndFallsBackAtOnce)
{
    const struct {
        const char* rates;
        const char* shown;
        bool sends;
    } cases[] = {
        { "[44100,48000]", "44100", true },
        { "[48000,96000]", "96000", false },
    };
    // The widget texts follow from these numbers: input position 1 is "In B" counted from zero,
    // audioOut 3 matches the id of "Card", and firstChannel 2 is shown as the pair 3/4, counted
    // from one.
    const std::string configuration =
        R"({"internalMidiIn":1,"sampleRate":96000,"audioOut":3,"firstChannel":2,"bufferSize":256,"tempo":98.5})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rates);
        // The earlier panel is closed and the recorded calls are dropped, so that the request list
        // below holds the calls of this opening alone.
        closeEditor();
        plugin.host.clear();
        serveConfiguration(configuration);
        serve(Codes::kMidiInputs, R"(["In A","In B"])");
        serve(Codes::kAudioDevices, std::string(R"([{"id":3,"name":"Card","nout":4,"sr":)") + c.rates + "}]");
        IoConfigPanel* panel = open();
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->getNbViews(), 1u + IoConfigPanel::kNumWidgets);
        // The lists are compared whole, so a missing, repeated or reordered request fails as well.
        // The fallback's send can only come last, since it depends on the device answer.
        std::vector<VstIntPtr> expected { Codes::kGetConfiguration, Codes::kGetConfiguration, Codes::kMidiInputs,
                                          Codes::kAudioDevices };
        if (c.sends)
            expected.push_back(Codes::kSetConfiguration);
        EXPECT_EQ(requests(), expected);
        if (c.sends) {
            ASSERT_EQ(sent().size(), 1u);
            // Apart from sampleRate the sent object must equal the served one, so the fallback may
            // not drop or rewrite the other members.
            expectOnlyChanged(parsed(configuration), sent()[0], { { "sampleRate", parsed(c.shown) } });
        }
        EXPECT_EQ(widget<Vor::IoMidiInDevicesList>(*panel, 0)->getText(), "In B");
        EXPECT_EQ(widget<Vor::IoAudioSampleRateSelector>(*panel, 1)->getText(), c.shown);
        EXPECT_EQ(widget<Vor::IoAudioDevicesList>(*panel, 2)->getText(), "Card (3/4)");
        EXPECT_EQ(widget<Vor::ioAudioBufferSizeSlider>(*panel, 3)->text, "256");
        EXPECT_EQ((widget<Vor::ioTempoEditor<&Vor::ioAudioTempoClassName>>(*panel, 4)->getText()), "98.50");
    }
}

// Fills a menu box's menu, reads its tick and chooses its first entry, if any.
template <class Box>
std::size_t exerciseMenu(Box& box)
{
    // The tree is given the address of this string, so it is a named local declared before the
    // tree and outlives it.
    const std::string separators = Vudarar::SEPARATOR_BACKSLASH;
    typename Box::Tree tree(&separators);
    box.fillMenu(tree);
    const std::int32_t ticked = box.getSelectedIndex(tree);
    // With an empty menu the bound is 0, so only a negative index passes. The cast keeps the
    // comparison signed; unsigned, a negative index would look huge.
    EXPECT_LT(ticked, static_cast<std::int32_t>(tree.getEntryCount()));
    if (tree.getEntryCount() > 0)
        box.onChoice(tree.getValue(0), tree.getEntry(0));
    return tree.getEntryCount();
}

// Each configuration meets each pair of answers, and inputs[i] goes with devices[i], which makes 3
// x 3 = 9 openings.
TEST_F(SettingsWidgetsSanitized, HostileAnswersNeitherCrashNorBuildAnUnboundedMenu)
{
    // The first entry gives members the wrong type. The second uses numbers at or past the 32-bit
    // limits, such as 2147483648, one more than the largest signed value. The third is valid JSON
    // but no object.
    const char* const configurations[] = {
        R"({"internalMidiIn":[],"sampleRate":"x","audioOut":{},"firstChannel":null,"bufferSize":true,"tempo":"fast"})",
        R"({"internalMidiIn":2147483648,"sampleRate":-1,"audioOut":-1,"firstChannel":2147483647,"bufferSize":-2147483648,"tempo":1e300})",
        "[1,2,3]",
    };
    // The middle list has a single plain string at its top level, "B", and the other two answers
    // are no lists. That is why the input menu is held to one entry at most.
    const char* const inputs[] = { R"({"0":"A"})", R"([1,null,{},["A"],"B"])", "\"not a list\"" };
    // The second answer claims 2147483647 outputs, which taken at its word would be over a billion
    // channel pairs.
    const char* const devices[] = {
        R"({"id":1,"name":"D"})",
        R"([{"id":1,"name":"D","nout":2147483647,"sr":"44100"}])",
        R"([{"id":"1","name":7,"nout":[],"sr":[1.5,"x",null]},{"id":2,"name":"E","sr":{"a":1}},3,null])",
    };
    for (const char* configuration : configurations)
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            SCOPED_TRACE(std::string(configuration) + " " + inputs[i] + " " + devices[i]);
            closeEditor();
            serveConfiguration(configuration);
            serve(Codes::kMidiInputs, inputs[i]);
            serve(Codes::kAudioDevices, devices[i]);
            IoConfigPanel* panel = open();
            ASSERT_NE(panel, nullptr);
            ASSERT_EQ(panel->getNbViews(), 1u + IoConfigPanel::kNumWidgets);
            EXPECT_LE(exerciseMenu(*widget<Vor::IoMidiInDevicesList>(*panel, 0)), 1u);
            // The menu must have as many entries as there are standard rates, whatever the device
            // says about its own.
            EXPECT_EQ(exerciseMenu(*widget<Vor::IoAudioSampleRateSelector>(*panel, 1)),
                      Vor::IoAudioSampleRateSelector::kStandardSampleRates.size());
            // Entries stand for pairs of outputs, so the limit on outputs is halved.
            EXPECT_LE(exerciseMenu(*widget<Vor::IoAudioDevicesList>(*panel, 2)),
                      static_cast<std::size_t>(Vor::IoAudioDevicesList::kMaxOutputs / 2));
            auto* slider = widget<Vor::ioAudioBufferSizeSlider>(*panel, 3);
            EXPECT_TRUE(std::isfinite(slider->getValue()));
            // Goes through a whole edit on the slider, begin, change and end, to show that it
            // still works on a configuration it could not read.
            slider->beginEdit();
            slider->notifyListener(1.0f);
            slider->endEdit();
            auto* tempo = widget<Vor::ioTempoEditor<&Vor::ioAudioTempoClassName>>(*panel, 4);
            // A typed tempo must be accepted and formatted with two decimals even where the
            // configured one was "fast" or 1e300.
            tempo->textEditChanged("150", true);
            EXPECT_EQ(tempo->getText(), "150.00");
        }
}

} // namespace
} // namespace Felu::Test
