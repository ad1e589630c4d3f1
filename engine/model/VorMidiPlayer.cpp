/*
 * Runs events through a rack of MIDI players, both those arriving from outside and those a player
 * queued earlier. Each walk opens one reader on the stack and skips bypassed players. A player
 * hands the event to its first active voice, which may rewrite it for the players behind or
 * consume it. Within a span, getNextScheduledEvent is called until nothing is due before the
 * limit, and advanceSchedules then moves the remaining events closer.
 */
#include "engine/model/VorMidiPlayer.h"

#include "framework/core/VoiceManager.h"

VorMidiPlayer::VorMidiPlayer(IVorInstrument* instrument, const std::string& uid) : VorPlugin(instrument, uid)
{
    assignProcessingLevel(kGlobalLevel);
}

bool VorMidiPlayer::processEvent(VstMidiEvent& event)
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease || lease->getNumActiveVoices() == 0)
        return true;
    Vudarar::IVoice* voice = lease->getActiveVoice(0);
    if (voice == nullptr)
        return true;
    return static_cast<PlayerVoice*>(voice)->processEvent(event);
}

namespace VorMidiPlayers {

bool processEvent(const VorMidiPlayersStack& stack, VstMidiEvent& event, int first, bool* moreScheduled)
{
    VorMidiPlayersStack::Reader reader(stack);
    const auto count = static_cast<int>(reader.size());
    if (first < 0)
        first = 0;
    if (first >= count) {
        if (moreScheduled != nullptr)
            *moreScheduled = false;
        return true;
    }
    bool passed = true;
    for (int i = first; i < count && passed; ++i) {
        VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
        if (!player->isBypassed())
            passed = player->processEvent(event);
    }
    // Asked after the walk, because a player may have queued events while handling this one. The
    // loop covers the players behind a consuming one too.
    if (moreScheduled != nullptr) {
        bool pending = false;
        for (int i = first; i < count && !pending; ++i) {
            VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
            pending = !player->isBypassed() && player->hasEvents();
        }
        *moreScheduled = pending;
    }
    return passed;
}

bool getNextScheduledEvent(const VorMidiPlayersStack& stack, VstMidiEvent& out, int& outIndex, int limit)
{
    outIndex = -1;
    VorMidiPlayersStack::Reader reader(stack);
    const auto count = static_cast<int>(reader.size());
    // The strict comparison with `best` gives both the limit and the tie rule: with limit 64 and
    // events at 64, 10 and 10, the first is not due and the second player wins.
    int best = limit;
    VorMidiPlayer* winner = nullptr;
    for (int i = 0; i < count; ++i) {
        VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
        if (player->isBypassed())
            continue;
        VstMidiEvent* earliest = nullptr;
        if (player->peekEvent(earliest) && earliest->deltaFrames < best) {
            best = earliest->deltaFrames;
            winner = player;
            outIndex = i;
        }
    }
    if (winner == nullptr)
        return false;
    VstMidiEvent* earliest = nullptr;
    winner->peekEvent(earliest);
    // Copied before the pop, so the players behind rewrite the caller's event and not the queued
    // one.
    out = *earliest;
    winner->popEvent();
    for (int i = outIndex + 1; i < count; ++i) {
        VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
        // False here means consumed, while `outIndex` still names the source; with -1 it means
        // nothing was due.
        if (!player->isBypassed() && !player->processEvent(out))
            return false;
    }
    return true;
}

void advanceSchedules(const VorMidiPlayersStack& stack, int samples)
{
    stack.forEachPlugin([samples](VorMidiPlayer* player) { player->advanceTime(samples); });
}

} // namespace VorMidiPlayers
