#pragma once
// The settings panel's sample-rate box: the six standard rates in its menu, those
// the chosen audio device supports enabled; a choice stores the rate and sends the
// configuration. The audio device list hands it the device's rates. UI thread only.

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoListBoxes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vor {

class IoAudioSampleRateSelector : public IoAudioSampleRateBox, public IoConfigWidget {
public:
    using Tree = Vudarar::TreeStructureWithData<int>;

    static constexpr std::int32_t kNoTag = -1;
    static constexpr std::int32_t kDefaultRate = 44100;
    static constexpr std::array<std::int32_t, 6> kStandardSampleRates { 44100, 48000, 88200, 96000, 176400, 192000 };
    static constexpr const char* kMemberName = "sampleRate";
    // Title prefix of a rate the device does not support: the menu shows it disabled.
    static constexpr const char* kDisabledPrefix = "\x01! ";

    IoAudioSampleRateSelector(Vudarar::VstPlugin* engine, picojson::value* configuration);

    static VSTGUI::CView* create(Vudarar::VstPlugin* engine, picojson::value* configuration)
    {
        return new IoAudioSampleRateSelector(engine, configuration);
    }

    // The configured integer rate, else kDefaultRate.
    std::int32_t getCurrentRate() const;

    // Replaces the supported rates by the integer elements of `rates` (other elements are
    // skipped; a value that is not an array gives none). When the configured rate is not
    // among them, falls back to fallbackRate(): shown and stored, and sent when `send`.
    // True when it fell back.
    bool setSupportedRates(const picojson::value& rates, bool send = true);
    const std::vector<std::int64_t>& getSupportedRates() const { return supportedRates; }
    bool isSupported(std::int64_t rate) const;
    // kDefaultRate when it is supported or no standard rate is, else the first
    // supported standard rate.
    std::int32_t fallbackRate() const;

    void fillMenu(Tree& tree) override;
    // The entry of the configured rate, or none for a rate outside the table.
    std::int32_t getSelectedIndex(const Tree& tree) override;
    void onChoice(const int& data, const std::string& title) override;

private:
    void choose(std::int32_t rate, bool send);

    std::vector<std::int64_t> supportedRates;
    std::int32_t configuredEntry = kNoTickedEntry;
};

} // namespace Vor
