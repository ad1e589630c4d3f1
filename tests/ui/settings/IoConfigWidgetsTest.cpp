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

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vor::IoConfigPanel;
namespace Codes = VorVendorCodes;

class SettingsWidgets : public SettingsWidgetRig {
protected:
    IoConfigPanel* open()
    {
        auto* button = new Vor::IoPopupButton(plugin.plugin());
        openEditor()->addView(button);
        mouseDown({ 2, 2 });
        mouseUp({ 2, 2 });
        return dynamic_cast<IoConfigPanel*>(frame()->getModalView());
    }
    template <class Widget>
    static Widget* widget(IoConfigPanel& panel, std::size_t index)
    {
        return dynamic_cast<Widget*>(panel.getView(index + 1));
    }
};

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
    const std::string configuration =
        R"({"internalMidiIn":1,"sampleRate":96000,"audioOut":3,"firstChannel":2,"bufferSize":256,"tempo":98.5})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rates);
        closeEditor();
        plugin.host.clear();
        serveConfiguration(configuration);
        serve(Codes::kMidiInputs, R"(["In A","In B"])");
        serve(Codes::kAudioDevices, std::string(R"([{"id":3,"name":"Card","nout":4,"sr":)") + c.rates + "}]");
        IoConfigPanel* panel = open();
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->getNbViews(), 1u + IoConfigPanel::kNumWidgets);
        std::vector<VstIntPtr> expected { Codes::kGetConfiguration, Codes::kGetConfiguration, Codes::kMidiInputs,
                                          Codes::kAudioDevices };
        if (c.sends)
            expected.push_back(Codes::kSetConfiguration);
        EXPECT_EQ(requests(), expected);
        if (c.sends) {
            ASSERT_EQ(sent().size(), 1u);
            expectOnlyChanged(parsed(configuration), sent()[0], { { "sampleRate", parsed(c.shown) } });
        }
        EXPECT_EQ(widget<Vor::IoMidiInDevicesList>(*panel, 0)->getText(), "In B");
        EXPECT_EQ(widget<Vor::IoAudioSampleRateSelector>(*panel, 1)->getText(), c.shown);
        EXPECT_EQ(widget<Vor::IoAudioDevicesList>(*panel, 2)->getText(), "Card (3/4)");
        EXPECT_EQ(widget<Vor::ioAudioBufferSizeSlider>(*panel, 3)->text, "256");
        EXPECT_EQ((widget<Vor::ioTempoEditor<&Vor::ioAudioTempoClassName>>(*panel, 4)->getText()), "98.50");
    }
}

} // namespace
} // namespace Felu::Test
