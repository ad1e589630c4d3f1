#pragma once
// Base of the MIDI players: modules in front of the voices that filter, rewrite or generate
// MIDI. A player's global voice does the work and may queue events in the player's own
// schedule. Set up on the UI thread; events and schedules are handled on the audio thread.

#include "engine/model/VorPlugin.h"
#include "engine/model/registry/VorPluginRacks.h"
#include "framework/midi/MidiEventsScheduler.h"
#include "framework/platform/Vst2Interface.h"

#include <atomic>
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

    // Parameters after the module base's Bypass, Tempo sync and Contextual: two unused ones.
    static constexpr int kFirstUnusedParameter = 3;
    static constexpr int kNumPlayerParameters = 5;
    static constexpr const char* kUnusedName = "unused";
    static constexpr float kUnusedDefault = 0.0f;

    // Runs at processing level 1 with an empty schedule.
    VorMidiPlayer(IVorInstrument* instrument, const std::string& uid);

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
    int getNumParameters() override { return kNumPlayerParameters; }
    // The module base's rows, then the two unused ones.
    const VorParameterTable& getBaseParameterTable() override;
    int getDefaultProcessingLevel() override { return kGlobalLevel; }
    // Any thread. Switching the player back on asks the audio thread to drop its old schedule.
    void setBypassed(bool bypassed) override;

    // Audio thread, before the schedule is read: drops the schedule when switching the player
    // back on asked for it, and while the player is bypassed the queued events that are not
    // note-offs (a bypassed player's note-offs still play, so no note hangs).
    void prepareSchedule();
    static bool isNoteOff(const VstMidiEvent& event);

    // Audio thread: the event goes to the player's global voice, under the voice-manager
    // reader count; true when it continues. Without an active voice it passes unchanged.
    virtual bool processEvent(VstMidiEvent& event);

private:
    // Keeps only the queued note-offs.
    void keepNoteOffsOnly();

    std::atomic<bool> scheduleResetRequested { false };
};

// The two walks of a MIDI player rack. Audio thread, under the rack's reader count; bypassed
// players see no event, and of their queued events only the note-offs still play.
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
