/*
 * Keeps the event queues of MIDI players consistent across bypass changes and moves events through
 * a rack of players. An incoming event goes down the rack until a player consumes it; a queued
 * event is taken from the player holding the earliest one and goes on to the players after it.
 * setBypassed only raises an atomic flag. prepareSchedule acts on that flag later, so both walks
 * call it on a player before reading its queue.
 */
#include "engine/model/kinds/VorMidiPlayer.h"

#include "framework/voices/VoiceManager.h"

#include <array>
#include <iterator>

namespace {

constexpr unsigned char kStatusKindMask = 0xF0;
constexpr unsigned char kNoteOffKind = 0x80;
constexpr unsigned char kNoteOnKind = 0x90;

} // namespace

VorMidiPlayer::VorMidiPlayer(IVorInstrument* instrument, const std::string& uid) : VorPlugin(instrument, uid)
{
    resizeParameters(kNumPlayerParameters);
    assignProcessingLevel(kGlobalLevel);
}

const VorParameterTable& VorMidiPlayer::getBaseParameterTable()
{
    static constexpr VorParameterRow kUnusedRow = row(kUnusedName).byDefault(kUnusedDefault);
    static constexpr VorParameterRow kPlayerRows[] = { kUnusedRow, kUnusedRow };
    static_assert(std::size(kPlayerRows) == kNumPlayerParameters - kFirstUnusedParameter, "a row per player parameter");
    static constexpr auto kRows = joinRows(kBaseRows, kPlayerRows);
    static constexpr VorParameterTable kTable(kBypassParameter, kRows.rows);
    return kTable;
}

void VorMidiPlayer::setBypassed(bool bypass)
{
    VorPlugin::setBypassed(bypass);
    // The queue itself is not touched here. The release store pairs with the exchange in
    // prepareSchedule, which does the dropping on the thread that reads the queue.
    if (!bypass)
        scheduleResetRequested.store(true, std::memory_order_release);
}

bool VorMidiPlayer::isNoteOff(const VstMidiEvent& event)
{
    const auto status = static_cast<unsigned char>(event.midiData[0]);
    const unsigned char kind = status & kStatusKindMask;
    // The low four bits hold the channel and are masked off. A note-on with velocity 0 is a
    // note-off by MIDI convention: 0x93 with a third byte of 0 gives kind 0x90 and counts.
    return kind == kNoteOffKind || (kind == kNoteOnKind && event.midiData[2] == 0);
}

void VorMidiPlayer::keepNoteOffsOnly()
{
    // The queue is emptied completely before anything is added back, so the loop cannot meet its
    // own re-added events. The fixed array avoids allocating on the audio thread.
    std::array<VstMidiEvent, kDefaultCapacity> kept {};
    std::size_t keptCount = 0;
    VstMidiEvent* head = nullptr;
    while (peekEvent(head)) {
        if (isNoteOff(*head) && keptCount < kept.size())
            kept[keptCount++] = *head;
        popEvent();
    }
    for (std::size_t i = 0; i < keptCount; ++i) {
        const VstMidiEvent& event = kept[i];
        // addEvent takes an unsigned time. A late event at -5 would wrap to a huge delay, so it is
        // queued at 0.
        addEvent(static_cast<std::uint8_t>(event.midiData[0]), static_cast<std::uint8_t>(event.midiData[1]),
                 static_cast<std::uint8_t>(event.midiData[2]), static_cast<std::uint8_t>(event.midiData[3]),
                 static_cast<std::uint32_t>(event.deltaFrames < 0 ? 0 : event.deltaFrames));
    }
}

void VorMidiPlayer::prepareSchedule()
{
    if (scheduleResetRequested.exchange(false, std::memory_order_acq_rel))
        keepNoteOffsOnly();
    if (!isBypassed())
        return;
    // Only the head is cleared, up to the first note-off. Other events behind that note-off go in
    // a later call, once it has been popped.
    VstMidiEvent* head = nullptr;
    while (peekEvent(head) && !isNoteOff(*head))
        popEvent();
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
        player->prepareSchedule();
        if (!player->isBypassed())
            passed = player->processEvent(event);
    }
    if (moreScheduled != nullptr) {
        bool pending = false;
        // This runs after the offers because a player may queue events while handling one. It
        // prepares the queues again since the first loop stops at the player that consumed the
        // event.
        for (int i = first; i < count && !pending; ++i) {
            VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
            player->prepareSchedule();
            pending = player->hasEvents();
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
    int best = limit;
    VorMidiPlayer* winner = nullptr;
    for (int i = 0; i < count; ++i) {
        VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
        // A bypassed player keeps only its note-offs, which still play.
        player->prepareSchedule();
        VstMidiEvent* earliest = nullptr;
        // The strict comparison makes the earlier player win a tie and leaves an event at exactly
        // `limit` for later: with a limit of 64, one at 64 waits and becomes 0 after advancing by
        // 64.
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
    // Copied before the pop, since the pointer refers to the queue's own entry.
    out = *earliest;
    winner->popEvent();
    for (int i = outIndex + 1; i < count; ++i) {
        VorMidiPlayer* player = reader.at(static_cast<std::size_t>(i));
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
