/*
 * Shows and changes which MIDI input the configuration names, by its position in the host's list.
 * The constructor and each menu opening ask the host afresh. fillMenu() must run before
 * getSelectedIndex(tree), as openMenu() does, because it records the entry to tick in
 * configuredEntry.
 */
#include "ui/settings/IoMidiInDevicesList.h"

#include "engine/host/VorVendorCodes.h"
#include "ui/settings/IoConfigMembers.h"
#include "ui/settings/IoHostExchange.h"

namespace Vor {

IoMidiInDevicesList::IoMidiInDevicesList(Vudarar::VstPlugin* engine, picojson::value* configuration)
    : IoMidiInDevicesListBox(nullptr, kNoTag), IoConfigWidget(configuration, engine)
{
    const std::optional<picojson::value> devices = getDevices();
    if (! devices || ! devices->is<picojson::array>())
        return;
    const picojson::array& list = devices->get<picojson::array>();
    const std::int32_t index = getSelectedIndex();
    std::string text = kNoDeviceText;
    // A position that is negative, past the end or at anything but a non-empty string leaves the
    // prompt text.
    if (index >= 0 && static_cast<std::size_t>(index) < list.size() && list[index].is<std::string>()
        && ! list[index].get<std::string>().empty())
        text = list[index].get<std::string>();
    setText(text);
}

std::optional<picojson::value> IoMidiInDevicesList::getDevices()
{
    return IoHostExchange::request(engine, VorVendorCodes::kMidiInputs);
}

std::int32_t IoMidiInDevicesList::getSelectedIndex() const
{
    return IoConfigMembers::readInt32(configuration, kMemberName).value_or(kNoDevice);
}

void IoMidiInDevicesList::fillMenu(Tree& tree)
{
    // Cleared first so that a failed request leaves no tick from an earlier menu.
    configuredEntry = kNoTickedEntry;
    const std::optional<picojson::value> devices = getDevices();
    if (! devices || ! devices->is<picojson::array>())
        return;
    const picojson::array& list = devices->get<picojson::array>();
    const std::int32_t configured = getSelectedIndex();
    for (std::size_t position = 0; position < list.size(); ++position) {
        if (! list[position].is<std::string>() || list[position].get<std::string>().empty())
            continue;
        // Skipped elements make entry and position differ: with "A", "", "B" and 2 configured, B
        // is entry 1 but carries 2 as its data.
        if (static_cast<std::int32_t>(position) == configured)
            configuredEntry = static_cast<std::int32_t>(tree.getEntryCount());
        tree.addEntry(list[position].get<std::string>(), static_cast<int>(position));
    }
}

std::int32_t IoMidiInDevicesList::getSelectedIndex(const Tree&)
{
    return configuredEntry;
}

void IoMidiInDevicesList::onChoice(const int& data, const std::string& label)
{
    setText(label);
    // Stored as a 64-bit integer, the kind readInt32() accepts, and before apply(), which sends
    // the whole configuration.
    IoConfigMembers::write(configuration, kMemberName, picojson::value(static_cast<std::int64_t>(data)));
    apply();
}

} // namespace Vor
