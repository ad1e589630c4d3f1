#pragma once
// Per-voice modulator following the key pressure of each voice's own note (and, when set,
// the channel pressure on every voice) through the MIDI-value window, curve and range.
// Set up on the UI thread; pressure messages and voices run on the audio thread.

#include "engine/model/kinds/VorMidiModulator.h"
#include "framework/state/SettingsTable.h"

#include <memory>
#include <string>

namespace Vor {

class VorPolyPressure : public VorMidiModulator {
public:
    class PolyPressureSettings;
    class Voice;

    static constexpr const char* kTag = "nPAft";

    VorPolyPressure(IVorInstrument* instrument, const std::string& uid);
    ~VorPolyPressure() override;

    const VorPluginInfo* getPluginInfo() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    // Audio thread: the active voices playing `note` on `channel` take the pressure.
    void polyAftertouch(int channel, int note, int pressure) override;
    // Audio thread: with "mMono", every active voice takes the pressure.
    void channelAftertouch(int channel, int pressure) override;

    PolyPressureSettings& getPressureSettings() { return *pressureSettings; }

private:
    std::unique_ptr<PolyPressureSettings> pressureSettings;
};

// Whether channel pressure drives every voice; kept in the MIDI window's settings object.
class VorPolyPressure::PolyPressureSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kMonoPressureKey = "mMono";

    PolyPressureSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override { table().reset(*this); }

    bool isMonoPressure() const { return monoPressure.load(std::memory_order_relaxed); }
    void setMonoPressure(bool on) { monoPressure.store(on, std::memory_order_relaxed); }

private:
    static const Vudarar::SettingsTable<PolyPressureSettings>& table();

    std::atomic<bool> monoPressure;
};

// A voice taking key pressure as its MIDI value. Audio thread.
class VorPolyPressure::Voice : public VorMidiModulator::Voice {
public:
    using VorMidiModulator::Voice::Voice;
    void polyAftertouch(int channel, int note, int pressure) override { takeValue(pressure); }
};

} // namespace Vor
