/*
 * Hands pressure messages to the active voices, where polyAftertouch passes them to takeValue as
 * the MIDI value. Key pressure is filtered by channel and note, channel pressure by the mono flag
 * alone. That flag sits in a settings object owned by the module and attached to the MIDI settings
 * as an extension.
 */
#include "engine/modules/modulators/VorPolyPressure.h"

#include "engine/modules/modulators/ModulatorRecords.h"
#include "framework/voices/VoiceManager.h"

namespace Vor {

VorPolyPressure::VorPolyPressure(IVorInstrument* instrument, const std::string& uid)
    : VorMidiModulator(instrument, uid), pressureSettings(std::make_unique<PolyPressureSettings>())
{
    getMidiSettings().setExtension(pressureSettings.get());
}

// The settings object dies with this class's members, before the base class, so it is detached
// first.
VorPolyPressure::~VorPolyPressure() { getMidiSettings().setExtension(nullptr); }

const VorPluginInfo* VorPolyPressure::getPluginInfo() { return modulatorRecord(kTag); }

std::unique_ptr<Vudarar::IVoiceManager> VorPolyPressure::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
}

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
        // The voice's own note is passed along, so no note filter applies; the voice ignores both
        // channel and note.
        static_cast<Voice*>(voice)->polyAftertouch(channel, voice->getNote(), pressure);
    });
}

const Vudarar::SettingsTable<VorPolyPressure::PolyPressureSettings>& VorPolyPressure::PolyPressureSettings::table()
{
    using Table = Vudarar::SettingsTable<PolyPressureSettings>;
    static const Table rows = { Table::flag(kMonoPressureKey, &PolyPressureSettings::monoPressure, false) };
    return rows;
}

void VorPolyPressure::PolyPressureSettings::getState(picojson::value& value) { table().write(*this, value); }

bool VorPolyPressure::PolyPressureSettings::setState(const picojson::value& value)
{
    // Without this reset, a state that lacks the key would keep the previous flag.
    resetToDefaults();
    table().read(*this, value);
    return true;
}

} // namespace Vor
