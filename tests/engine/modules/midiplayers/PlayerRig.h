#pragma once
// MIDI players and utilities of the midiplayers library under a test instrument whose
// modules reach an engine plug-in object at 48 kHz, started with their global voice, and
// small helpers to offer them MIDI. UI thread.

#include "engine/model/kinds/VorMidiPlayer.h"
#include "framework/midi/MidiEventHelpers.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/TestModules.h"

#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace Felu::Test {

struct PlayerRig {
    // A started module at the global level with its global voice playing.
    template <typename T>
    ModuleHandle<T> make(const std::string& uid)
    {
        return makeRunningModule<T>(VorPlugin::kGlobalLevel, &instrument, uid);
    }
    PluginEvents& events() { return *instrument.hostEvents; }
    Vudarar::UiCallbackQueue& uiRing() { return instrument.plugin->getUiCallbackQueue(); }
    void drainUi() { uiRing().drain(); }

    RatedInstrument instrument;
};

inline VstMidiEvent midiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    VstMidiEvent event {};
    Vudarar::makeVstMidiEvent(event, status, data1, data2, 0, 0);
    return event;
}

// What a player made of one event: passed or consumed, and the bytes after it.
struct Offered {
    bool passed;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

inline Offered offer(VorMidiPlayer& player, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    VstMidiEvent event = midiEvent(status, data1, data2);
    const bool passed = player.processEvent(event);
    return { passed, static_cast<std::uint8_t>(event.midiData[0]), static_cast<std::uint8_t>(event.midiData[1]),
             static_cast<std::uint8_t>(event.midiData[2]) };
}

// Sets a parameter and carries it to the voice, as the control tick does.
inline void setAndTick(VorPlugin& module, int index, float value)
{
    module.setParameter(index, value);
    module.processControlRate();
}

// Runs `work` on a thread that is not the UI thread (standing in for the audio thread).
template <typename Work>
void onAudioThread(Work&& work)
{
    std::thread thread(std::forward<Work>(work));
    thread.join();
}

} // namespace Felu::Test
