#pragma once
// The settings panel's MIDI input box: shows the configured input of the host's
// list and offers the host's current inputs in its menu; a choice stores the
// input's position and sends the configuration. UI thread only.

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoListBoxes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Vor {

class IoMidiInDevicesList : public IoMidiInDevicesListBox, public IoConfigWidget {
public:
    using Tree = Vudarar::TreeStructureWithData<int>;

    static constexpr std::int32_t kNoTag = -1;
    static constexpr std::int32_t kNoDevice = -1;
    static constexpr const char* kMemberName = "internalMidiIn";
    static constexpr const char* kNoDeviceText = "Select Midi device";

    // Asks the host for its inputs once to show the configured one; without an
    // array answer the box keeps its skin text.
    IoMidiInDevicesList(Vudarar::VstPlugin* engine, picojson::value* configuration);

    static VSTGUI::CView* create(Vudarar::VstPlugin* engine, picojson::value* configuration)
    {
        return new IoMidiInDevicesList(engine, configuration);
    }

    // The host's input list, asked again at each call; nothing when not served.
    std::optional<picojson::value> getDevices();
    // The configured input's position, or kNoDevice.
    std::int32_t getSelectedIndex() const;

    // One entry per input whose name is a non-empty string, with its list position.
    void fillMenu(Tree& tree) override;
    // The entry of the configured position, found by its data.
    std::int32_t getSelectedIndex(const Tree& tree) override;
    void onChoice(const int& data, const std::string& label) override;

private:
    std::int32_t configuredEntry = kNoTickedEntry;
};

} // namespace Vor
