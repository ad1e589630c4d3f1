#pragma once
// Base of the MIDI players: modules in front of the voices that filter, rewrite or generate
// MIDI. A player's global voice does the work and may queue events in the player's own
// schedule. Set up on the UI thread; events and schedules are handled on the audio thread.

#include "engine/model/VorPlugin.h"
#include "engine/model/VorPluginRacks.h"
#include "framework/core/MidiEventsScheduler.h"
#include "framework/core/Vst2Interface.h"

#include <string>

class VorMidiPlayer : public VorPlugin, public Vudarar::MidiEventsScheduler {
public:
    // The voice of a player: sees each event offered to its player first.
    class PlayerVoice : public VorPlugin::VorVoice {
    public:
        using VorPlugin::VorVoice::VorVoice;
        // May rewrite `event` in place or queue events in its player; false consumes the event.
        virtual bool processEvent(VstMidiEvent& event) { return true; }
    };

    // Runs at processing level 1 with an empty schedule.
    VorMidiPlayer(IVorInstrument* instrument, const std::string& uid);

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }

    // Audio thread: the event goes to the player's global voice, under the voice-manager
    // reader count; true when it continues. Without an active voice it passes unchanged.
    virtual bool processEvent(VstMidiEvent& event);
};

// The two walks of a MIDI player rack. Audio thread, under the rack's reader count; bypassed
// players are passed over.
namespace VorMidiPlayers {

// Offers `event` to the players from index `first` on until one consumes it; true when none
// did. `moreScheduled`, when given, tells whether a player from `first` on has queued events.
bool processEvent(const VorMidiPlayersStack& stack, VstMidiEvent& event, int first, bool* moreScheduled = nullptr);

// Takes the earliest queued event due before `limit` (the earlier player wins a tie) out of
// its player's schedule into `out` and offers it to the players after that one. True when it
// passed all of them; `outIndex` is the player it came from, -1 when no event was due.
bool getNextScheduledEvent(const VorMidiPlayersStack& stack, VstMidiEvent& out, int& outIndex, int limit);

// Moves every player's schedule `samples` earlier (the end of a span).
void advanceSchedules(const VorMidiPlayersStack& stack, int samples);

} // namespace VorMidiPlayers
