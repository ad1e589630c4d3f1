#pragma once
// The settings panel's audio output box: shows the configured device and output
// pair of the host's list, offers every device and stereo pair in its menu, hands
// the device's rates to the sample-rate box and sends the configuration once per
// choice. The host's list is asked at every attach and menu opening. UI thread only.

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoListBoxes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace Vor {

class IoAudioSampleRateSelector;

class IoAudioDevicesList : public IoAudioDevicesListBox, public IoConfigWidget {
public:
    // A device's position in the host's list and the first channel of its output pair.
    using Data = std::tuple<int, int>;
    using Tree = Vudarar::TreeStructureWithData<Data>;

    static constexpr std::int32_t kNoTag = -1;
    static constexpr std::int32_t kNoDevice = -1;
    // Outputs of a device whose "nout" is absent or not an integer.
    static constexpr std::int32_t kDefaultOutputs = 2;
    // A device with fewer outputs is listed by its name alone.
    static constexpr std::int32_t kFirstPairedOutputs = 3;
    // Outputs looked at per device, and menu entries in all: a host's count cannot
    // build an unbounded menu.
    static constexpr std::int32_t kMaxOutputs = 64;
    static constexpr std::size_t kMaxEntries = 512;
    static constexpr const char* kDeviceMember = "audioOut";
    static constexpr const char* kChannelMember = "firstChannel";
    static constexpr const char* kNoDeviceText = "Select Audio device";

    // Keeps the skin text; the host is asked first when the box is attached.
    IoAudioDevicesList(Vudarar::VstPlugin* engine, picojson::value* configuration);

    static VSTGUI::CView* create(Vudarar::VstPlugin* engine, picojson::value* configuration)
    {
        return new IoAudioDevicesList(engine, configuration);
    }

    // Asks the host again, shows the configured device and pair and hands the device's
    // rates to the sample-rate box (which may fall back and send).
    bool attached(VSTGUI::CView* parent) override;

    // Replaces the device list by the host's answer; an unserved request keeps it.
    void refreshDevices();
    const picojson::value& getDevices() const { return devices; }
    // The configured device id, or kNoDevice; the configured first channel, or 0.
    std::int32_t getAudioOut() const;
    std::int32_t getFirstChannel() const;
    // The name of the pair starting at `firstChannel` of a device with `outputs` outputs.
    static std::string pairLabel(const std::string& name, std::int32_t outputs, std::int32_t firstChannel);

    // The sample-rate box among the parent's direct children, or null.
    IoAudioSampleRateSelector* findSampleRateSelector() const;
    // Hands a device's "sr" to the sample-rate box when it is an array.
    void updateSampleRateSelector(const picojson::value& rates, bool send);

    void fillMenu(Tree& tree) override;
    // The entry of the configured device and first channel.
    std::int32_t getSelectedIndex(const Tree& tree) override;
    // Writes the device id and the pair's first channel, lets the sample-rate box fall
    // back without sending, then sends once.
    void onChoice(const Data& data, const std::string& label) override;

private:
    // The position of the first listed device (integer id, non-empty string name)
    // whose id is the configured one.
    std::optional<std::size_t> configuredDevice() const;
    static bool isListed(const picojson::value& device);
    static std::int32_t outputsOf(const picojson::value& device);

    picojson::value devices;
    std::int32_t configuredEntry = kNoTickedEntry;
};

} // namespace Vor
