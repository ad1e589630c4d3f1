// The settings panel's MIDI input and audio output boxes over the lists JUCE gives
// on this machine, whatever it has: the menus follow the names and the pair rule,
// and with no devices both boxes ask for a choice over empty menus.

#include "tests/support/ui/JuceDeviceSettingsHost.h"
#include "tests/support/ui/SettingsWidgetRig.h"
#include "ui/settings/IoAudioDevicesList.h"
#include "ui/settings/IoMidiInDevicesList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vor::IoAudioDevicesList;
using Vor::IoMidiInDevicesList;

// Expected menus are computed from the same JUCE lists the boxes read, not from fixed names, so
// the comparison holds on machines with different hardware. Both boxes get one configuration that
// selects device 0, and their menu entries and shown texts are checked separately.
class JuceDeviceLists : public SettingsWidgetRig {
protected:
    // Fills a fresh tree as an opening menu would, without a click. The tree is given the address
    // of the separator string, which is declared first and so outlives it.
    template <class Box>
    static std::vector<std::string> menuOf(Box& box)
    {
        const std::string separators = Vudarar::SEPARATOR_BACKSLASH;
        typename Box::Tree tree(&separators);
        box.fillMenu(tree);
        return tree.getEntries();
    }
};

TEST_F(JuceDeviceLists, TheMenusFollowWhatJuceListsOnThisMachine)
{
    JuceDeviceSettingsHost devices(plugin.host);
    const picojson::array inputs = JuceDeviceSettingsHost::midiInputs().get<picojson::array>();
    const picojson::array outputs = JuceDeviceSettingsHost::audioDevices().get<picojson::array>();
    std::cout << "JUCE lists " << inputs.size() << " MIDI inputs and " << outputs.size() << " ALSA outputs\n";

    // Devices with an empty name get no menu entry.
    std::vector<std::string> expectedInputs;
    for (const picojson::value& name : inputs)
        if (! name.get<std::string>().empty())
            expectedInputs.push_back(name.get<std::string>());
    std::vector<std::string> expectedOutputs;
    for (const picojson::value& device : outputs) {
        const std::string& name = device.get("name").get<std::string>();
        if (name.empty())
            continue;
        // The channel count is capped before the pair rule applies. Below kFirstPairedOutputs a
        // device is listed once by its bare name. From there on it is listed per pair: a count of
        // 5 gives "(1/2)" and "(3/4)", and the odd last channel gets no entry.
        const auto count = std::min<std::int64_t>(device.get("nout").get<std::int64_t>(), IoAudioDevicesList::kMaxOutputs);
        if (count < IoAudioDevicesList::kFirstPairedOutputs)
            expectedOutputs.push_back(name);
        for (std::int64_t channel = 1; count >= IoAudioDevicesList::kFirstPairedOutputs && channel + 1 <= count;
             channel += 2)
            expectedOutputs.push_back(name + " (" + std::to_string(channel) + "/" + std::to_string(channel + 1) + ")");
    }
    // The limit counts menu entries after pairs are expanded, so it can cut a device's pairs
    // short.
    if (expectedOutputs.size() > IoAudioDevicesList::kMaxEntries)
        expectedOutputs.resize(IoAudioDevicesList::kMaxEntries);

    picojson::value configuration = parsed(R"({"internalMidiIn":0,"audioOut":0})");
    auto* midi = place(new IoMidiInDevicesList(plugin.plugin(), &configuration));
    auto* audio = place(new IoAudioDevicesList(plugin.plugin(), &configuration));
    EXPECT_EQ(menuOf(*midi), expectedInputs);
    EXPECT_EQ(menuOf(*audio), expectedOutputs);
    // The text follows position 0 of the unfiltered list: an empty first name shows the no-device
    // text even when later inputs fill the menu.
    if (inputs.empty())
        EXPECT_EQ(midi->getText(), IoMidiInDevicesList::kNoDeviceText);
    else
        EXPECT_EQ(midi->getText(), inputs[0].get<std::string>().empty() ? IoMidiInDevicesList::kNoDeviceText
                                                                         : inputs[0].get<std::string>());
    // The bare name is expected, without a channel pair, even where the menu lists the device by
    // pairs.
    if (outputs.empty())
        EXPECT_EQ(audio->getText(), IoAudioDevicesList::kNoDeviceText);
    else
        EXPECT_EQ(audio->getText(), outputs[0].get("name").get<std::string>());
}

} // namespace
} // namespace Felu::Test
