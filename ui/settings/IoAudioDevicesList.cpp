#include "ui/settings/IoAudioDevicesList.h"

#include "engine/host/VorVendorCodes.h"
#include "framework/state/JsonHelpers.h"
#include "ui/settings/IoAudioSampleRateSelector.h"
#include "ui/settings/IoConfigMembers.h"
#include "ui/settings/IoHostExchange.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <algorithm>

namespace Vor {

namespace {
constexpr const char* kIdMember = "id";
constexpr const char* kNameMember = "name";
constexpr const char* kOutputsMember = "nout";
constexpr const char* kRatesMember = "sr";
} // namespace

IoAudioDevicesList::IoAudioDevicesList(Vudarar::VstPlugin* engine, picojson::value* configuration)
    : IoAudioDevicesListBox(nullptr, kNoTag), IoConfigWidget(configuration, engine)
{
}

void IoAudioDevicesList::refreshDevices()
{
    if (std::optional<picojson::value> answer = IoHostExchange::request(engine, VorVendorCodes::kAudioDevices))
        devices = std::move(*answer);
}

std::int32_t IoAudioDevicesList::getAudioOut() const
{
    return IoConfigMembers::readInt32(configuration, kDeviceMember).value_or(kNoDevice);
}

std::int32_t IoAudioDevicesList::getFirstChannel() const
{
    return IoConfigMembers::readInt32(configuration, kChannelMember).value_or(0);
}

bool IoAudioDevicesList::isListed(const picojson::value& device)
{
    return IoConfigMembers::int32Member(device, kIdMember).has_value() && Vudarar::jsonHasString(device, kNameMember)
        && ! device.get(kNameMember).get<std::string>().empty();
}

std::int32_t IoAudioDevicesList::outputsOf(const picojson::value& device)
{
    const std::int32_t outputs = IoConfigMembers::int32Member(device, kOutputsMember).value_or(kDefaultOutputs);
    return std::min(outputs, kMaxOutputs);
}

std::string IoAudioDevicesList::pairLabel(const std::string& name, std::int32_t outputs, std::int32_t firstChannel)
{
    if (outputs < kFirstPairedOutputs || firstChannel == 0)
        return name;
    const std::int64_t first = static_cast<std::int64_t>(firstChannel) + 1;
    return name + " (" + std::to_string(first) + "/" + std::to_string(first + 1) + ")";
}

std::optional<std::size_t> IoAudioDevicesList::configuredDevice() const
{
    if (! devices.is<picojson::array>())
        return std::nullopt;
    const std::optional<std::int32_t> audioOut = IoConfigMembers::readInt32(configuration, kDeviceMember);
    if (! audioOut)
        return std::nullopt;
    const picojson::array& list = devices.get<picojson::array>();
    for (std::size_t position = 0; position < list.size(); ++position)
        if (isListed(list[position]) && IoConfigMembers::int32Member(list[position], kIdMember) == audioOut)
            return position;
    return std::nullopt;
}

bool IoAudioDevicesList::attached(VSTGUI::CView* parent)
{
    const bool result = IoAudioDevicesListBox::attached(parent);
    refreshDevices();
    if (! devices.is<picojson::array>())
        return result;
    const std::optional<std::size_t> position = configuredDevice();
    if (! position) {
        setText(kNoDeviceText);
        return result;
    }
    const picojson::value& device = devices.get<picojson::array>()[*position];
    if (const picojson::value* rates = Vudarar::jsonMember(device, kRatesMember))
        updateSampleRateSelector(*rates, true);
    setText(pairLabel(device.get(kNameMember).get<std::string>(), outputsOf(device), getFirstChannel()));
    return result;
}

IoAudioSampleRateSelector* IoAudioDevicesList::findSampleRateSelector() const
{
    auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(getParentView());
    if (parent == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < parent->getNbViews(); ++i)
        if (auto* selector = dynamic_cast<IoAudioSampleRateSelector*>(parent->getView(i)))
            return selector;
    return nullptr;
}

void IoAudioDevicesList::updateSampleRateSelector(const picojson::value& rates, bool send)
{
    IoAudioSampleRateSelector* selector = findSampleRateSelector();
    if (selector != nullptr && rates.is<picojson::array>())
        selector->setSupportedRates(rates, send);
}

void IoAudioDevicesList::fillMenu(Tree& tree)
{
    configuredEntry = kNoTickedEntry;
    refreshDevices();
    if (! devices.is<picojson::array>())
        return;
    const picojson::array& list = devices.get<picojson::array>();
    const std::optional<std::size_t> configured = configuredDevice();
    const std::int32_t firstChannel = getFirstChannel();
    auto add = [&](const std::string& label, std::size_t position, std::int32_t channel) {
        if (configured == position && channel == firstChannel && configuredEntry == kNoTickedEntry)
            configuredEntry = static_cast<std::int32_t>(tree.getEntryCount());
        tree.addEntry(label, Data { static_cast<int>(position), channel });
    };
    for (std::size_t position = 0; position < list.size() && tree.getEntryCount() < kMaxEntries; ++position) {
        const picojson::value& device = list[position];
        if (! isListed(device))
            continue;
        const std::string& name = device.get(kNameMember).get<std::string>();
        const std::int32_t outputs = outputsOf(device);
        if (outputs < kFirstPairedOutputs) {
            add(name, position, 0);
            continue;
        }
        for (std::int32_t channel = 0; channel + 1 < outputs && tree.getEntryCount() < kMaxEntries; channel += 2)
            add(name + " (" + std::to_string(channel + 1) + "/" + std::to_string(channel + 2) + ")", position,
                channel);
    }
}

std::int32_t IoAudioDevicesList::getSelectedIndex(const Tree&)
{
    return configuredEntry;
}

void IoAudioDevicesList::onChoice(const Data& data, const std::string& label)
{
    const auto [position, channel] = data;
    if (! devices.is<picojson::array>() || position < 0
        || static_cast<std::size_t>(position) >= devices.get<picojson::array>().size())
        return;
    const picojson::value& device = devices.get<picojson::array>()[static_cast<std::size_t>(position)];
    if (! isListed(device))
        return;
    setText(label);
    IoConfigMembers::write(configuration, kDeviceMember, picojson::value(device.get(kIdMember).get<std::int64_t>()));
    IoConfigMembers::write(configuration, kChannelMember, picojson::value(static_cast<std::int64_t>(channel)));
    if (const picojson::value* rates = Vudarar::jsonMember(device, kRatesMember))
        updateSampleRateSelector(*rates, false);
    apply();
}

} // namespace Vor
