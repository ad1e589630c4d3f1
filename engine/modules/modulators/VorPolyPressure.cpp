#include "engine/modules/modulators/VorPolyPressure.h"

#include "framework/voices/VoiceManager.h"

namespace Vor {

VorPolyPressure::VorPolyPressure(IVorInstrument* instrument, const std::string& uid)
    : VorMidiModulator(instrument, uid), pressureSettings(std::make_unique<PolyPressureSettings>())
{
    getMidiSettings().setExtension(pressureSettings.get());
}

VorPolyPressure::~VorPolyPressure() { getMidiSettings().setExtension(nullptr); }

const VorPluginInfo* VorPolyPressure::getPluginInfo() { return builtInRecord<VorPolyPressure>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorPolyPressure::createVoiceManager() { return makeVoiceManager<Voice>(); }

void VorPolyPressure::polyAftertouch(int channel, int note, int pressure)
{
    forEachActiveVoice([=](VorVoice* voice) {
        if (voice->getChannel() == channel && voice->getNote() == note)
            static_cast<Voice*>(voice)->polyAftertouch(channel, note, pressure);
    });
}

void VorPolyPressure::channelAftertouch(int channel, int pressure)
{
    if (!pressureSettings->isMonoPressure())
        return;
    forEachActiveVoice([=](VorVoice* voice) {
        static_cast<Voice*>(voice)->polyAftertouch(channel, voice->getNote(), pressure);
    });
}

void VorPolyPressure::PolyPressureSettings::getState(picojson::value& value)
{
    if (!value.is<picojson::object>())
        value = picojson::value(picojson::object {});
    value.get<picojson::object>()[kMonoPressureKey] = picojson::value(isMonoPressure());
}

bool VorPolyPressure::PolyPressureSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    if (value.is<picojson::object>()) {
        const auto& members = value.get<picojson::object>();
        const auto found = members.find(kMonoPressureKey);
        if (found != members.end() && found->second.is<bool>())
            setMonoPressure(found->second.get<bool>());
    }
    return true;
}

} // namespace Vor
