#include "ui/settings/IoAudioSampleRateSelector.h"

#include "ui/settings/IoConfigMembers.h"

#include <algorithm>

namespace Vor {

IoAudioSampleRateSelector::IoAudioSampleRateSelector(Vudarar::VstPlugin* engine, picojson::value* configuration)
    : IoAudioSampleRateBox(nullptr, kNoTag), IoConfigWidget(configuration, engine)
{
    setText(std::to_string(getCurrentRate()));
}

std::int32_t IoAudioSampleRateSelector::getCurrentRate() const
{
    return IoConfigMembers::readInt32(configuration, kMemberName).value_or(kDefaultRate);
}

bool IoAudioSampleRateSelector::isSupported(std::int64_t rate) const
{
    return std::find(supportedRates.begin(), supportedRates.end(), rate) != supportedRates.end();
}

std::int32_t IoAudioSampleRateSelector::fallbackRate() const
{
    if (isSupported(kDefaultRate))
        return kDefaultRate;
    for (const std::int32_t rate : kStandardSampleRates)
        if (isSupported(rate))
            return rate;
    return kDefaultRate;
}

bool IoAudioSampleRateSelector::setSupportedRates(const picojson::value& rates, bool send)
{
    supportedRates.clear();
    if (rates.is<picojson::array>())
        for (const picojson::value& rate : rates.get<picojson::array>())
            if (rate.is<std::int64_t>())
                supportedRates.push_back(rate.get<std::int64_t>());
    if (isSupported(getCurrentRate()))
        return false;
    choose(fallbackRate(), send);
    return true;
}

void IoAudioSampleRateSelector::fillMenu(Tree& tree)
{
    configuredEntry = kNoTickedEntry;
    const std::int32_t current = getCurrentRate();
    for (const std::int32_t rate : kStandardSampleRates) {
        const std::string text = std::to_string(rate);
        if (rate == current)
            configuredEntry = static_cast<std::int32_t>(tree.getEntryCount());
        tree.addEntry(isSupported(rate) ? text : kDisabledPrefix + text, rate);
    }
}

std::int32_t IoAudioSampleRateSelector::getSelectedIndex(const Tree&)
{
    return configuredEntry;
}

void IoAudioSampleRateSelector::onChoice(const int& data, const std::string&)
{
    choose(data, true);
}

void IoAudioSampleRateSelector::choose(std::int32_t rate, bool send)
{
    setText(std::to_string(rate));
    IoConfigMembers::write(configuration, kMemberName, picojson::value(static_cast<std::int64_t>(rate)));
    if (send)
        apply();
}

} // namespace Vor
