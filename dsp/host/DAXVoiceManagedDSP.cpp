/*
 * Splits each audio block at the due times of queued MIDI messages, so that a message takes effect
 * on its own frame. process renders up to the next due time, hands the message to handleMidi,
 * repeats until the block is full, then rebases the times still queued. Both rings use a read
 * index and a count, with slots taken modulo the capacity. Voices are started with an id and tag,
 * chosen for stealing by their steal level, and removed through the shared declick pair, which
 * applyDeclick fades out.
 */
#include "dsp/host/DAXVoiceManagedDSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Ysk::Z5M {

namespace {
constexpr int kFrameOffsetByte = 4;
constexpr int kFrameOffsetBytes = 4;
} // namespace

DAXVoiceManagedDSP::DAXVoiceManagedDSP(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5DAXVoiceManagedInterface(parent, info)
{
    setPriorityOffset(kDefaultPriorityOffset);
}

Z5Voice* DAXVoiceManagedDSP::startVoice(int tag)
{
    Z5Voice* voice = allocateVoice(0, &declick);
    if (voice == nullptr)
        return nullptr;
    voice->id = nextVoiceId();
    voice->stealLevel = 1.0f;
    voice->tag = tag;
    voice->lastLeft = 0.0f;
    voice->lastRight = 0.0f;
    if (observer != nullptr) {
        const std::int32_t data = tag;
        observer->notify(this, ObserverEvent::kVoiceAllocated, 0, &data, sizeof(data), 0.0f);
    }
    return voice;
}

int DAXVoiceManagedDSP::nextVoiceId()
{
    // The counter starts at -1, so the first id is 0; after 63 it wraps to 0, and an id can come
    // round again while an old voice still holds it.
    voiceIdCounter = (voiceIdCounter + 1) % kVoiceIdCount;
    return voiceIdCounter;
}

bool DAXVoiceManagedDSP::queueEvent(DAXVoiceEvent* event, bool sameEvent)
{
    if (event == nullptr || !hasEventSpace())
        return false;
    Z5Voice* voice = event->voice;
    if (voice != nullptr) {
        // With sameEvent the voice's current event id is reused, so several queued entries can
        // belong to one event. An event without a voice keeps the id it came with.
        if (!sameEvent)
            voice->eventId = static_cast<std::int32_t>(++eventIdCounter);
        voice->hasEvents = true;
        event->id = static_cast<std::uint32_t>(voice->eventId);
    }
    // The free slot lies eventCount places after the read index: with eventRead 62 and eventCount
    // 3 it is 65 % 64 = 1.
    events[(eventRead + eventCount) % kEventCapacity] = *event;
    ++eventCount;
    eventsPending = true;
    return true;
}

void DAXVoiceManagedDSP::processQueuedEvents()
{
    while (eventCount != 0) {
        // The slot stays counted while its handler runs, so an event queued from inside the
        // handler lands behind it and is worked off in this same loop.
        handleQueuedEvent(&events[eventRead]);
        eventRead = (eventRead + 1) % kEventCapacity;
        --eventCount;
    }
    eventsPending = false;
}

void DAXVoiceManagedDSP::queueMidi(int time, const void* message, int length)
{
    if (midiCount >= kMidiCapacity || message == nullptr)
        return;
    DAXQueuedMidi& entry = midi[(midiRead + midiCount) % kMidiCapacity];
    // The slot is blanked first, so a message shorter than the last one stored here leaves no old
    // bytes behind it.
    entry = DAXQueuedMidi{};
    entry.time = time;
    std::memcpy(entry.event, message, static_cast<std::size_t>(std::clamp(length, 0, kMaxMidiBytes)));
    ++midiCount;
}

void DAXVoiceManagedDSP::insertMidiSorted(int time, const void* message, int length)
{
    if (midiCount >= kMidiCapacity || message == nullptr)
        return;
    int position = 0;
    // The <= keeps arrival order among equal times: with 0, 10, 10 and 20 queued, a new 10 goes to
    // position 3.
    while (position < midiCount && midi[(midiRead + position) % kMidiCapacity].time <= time)
        ++position;
    // Moves entries from the back, so that none is overwritten before it has been copied.
    for (int n = midiCount; n > position; --n)
        midi[(midiRead + n) % kMidiCapacity] = midi[(midiRead + n - 1) % kMidiCapacity];
    DAXQueuedMidi& entry = midi[(midiRead + position) % kMidiCapacity];
    entry = DAXQueuedMidi{};
    entry.time = time;
    std::memcpy(entry.event, message, static_cast<std::size_t>(std::clamp(length, 0, kMaxMidiBytes)));
    ++midiCount;
}

int DAXVoiceManagedDSP::nextMidiTime() const
{
    return midiCount == 0 ? kNoMidiTime : midi[midiRead].time;
}

void DAXVoiceManagedDSP::handleNextMidi()
{
    if (midiCount == 0)
        return;
    takeNextMidi();
}

void DAXVoiceManagedDSP::takeNextMidi()
{
    DAXQueuedMidi& entry = midi[midiRead];
    // The block has already been split at this message's time, so its offset within the coming
    // slice is zero.
    std::memset(entry.event + kFrameOffsetByte, 0, kFrameOffsetBytes);
    inQueuedMidi = true;
    handleMidi(entry.event);
    inQueuedMidi = false;
    midiRead = (midiRead + 1) % kMidiCapacity;
    --midiCount;
}

void DAXVoiceManagedDSP::shiftMidiTimes(int frames)
{
    for (int n = 0; n < midiCount; ++n)
        midi[(midiRead + n) % kMidiCapacity].time -= frames;
}

bool DAXVoiceManagedDSP::findQueuedNoteEvent(int time, int key) const
{
    // Looks at the whole ring instead of stopping at the first later time, because queueMidi
    // appends without sorting.
    for (int n = 0; n < midiCount; ++n) {
        const DAXQueuedMidi& entry = midi[(midiRead + n) % kMidiCapacity];
        if (entry.event[0] == kNoteOffCode && entry.event[1] == key && entry.time <= time)
            return true;
    }
    return false;
}

Z5Voice* DAXVoiceManagedDSP::findQuietestVoice(float* level) const
{
    float minimum = kNoVoiceLevel;
    Z5Voice* quietest = nullptr;
    for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
        // The strict comparison lets the earlier voice in the list win a tie.
        if (voice->stealLevel < minimum) {
            minimum = voice->stealLevel;
            quietest = voice;
        }
    }
    if (level != nullptr)
        *level = minimum;
    return quietest;
}

Z5Voice* DAXVoiceManagedDSP::findVoiceById(int id) const
{
    for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
        if (voice->id == id)
            return voice;
    return nullptr;
}

void DAXVoiceManagedDSP::stealVoice(int urgency, bool force)
{
    float level = 0.0f;
    Z5Voice* voice = findQuietestVoice(&level);
    if (voice == nullptr)
        return;
    // At urgency 1 a quietest level of 0.3 is above 0.1 and nothing is stolen; at urgency 2 the
    // limit is 0.5 and the voice goes.
    if (urgency >= 0 && urgency < static_cast<int>(std::size(kUrgencyLevels)) && level > kUrgencyLevels[urgency])
        return;
    if (force || voice->hasEvents)
        removeVoiceWithEvents(voice, &declick);
    else
        removeVoice(voice, &declick);
}

void DAXVoiceManagedDSP::removeVoice(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    if (voice == nullptr)
        return;
    addDeclick(voice, declickPair);
    // The tag is copied before freeVoice, since the voice must not be read once it has been handed
    // back.
    const std::int32_t tag = voice->tag;
    if (unlink(voice))
        freeVoice(voice);
    if (tag != 0 && observer != nullptr)
        observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
}

void DAXVoiceManagedDSP::removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    removeVoice(voice, declickPair);
}

void DAXVoiceManagedDSP::applyDeclick(float* left, float* right, std::int64_t frames, float decay)
{
    for (std::int64_t i = 0; i < frames; ++i) {
        left[i] += declick.left;
        right[i] += declick.right;
        // A pair of 1.0 with decay 0.9 adds 1.0, 0.9, 0.81 and so on; the remainder carries over
        // to the next call.
        declick.left *= decay;
        declick.right *= decay;
    }
    if (std::fabs(declick.left) < kDeclickFloor)
        declick.left = 0.0f;
    if (std::fabs(declick.right) < kDeclickFloor)
        declick.right = 0.0f;
}

void DAXVoiceManagedDSP::process(float** in, float** out, std::int64_t frames, std::uint64_t* flags,
                                 std::int64_t offset)
{
    std::int64_t next = nextMidiTime();
    std::int64_t position = 0;
    const double start = streamInfo != nullptr ? streamInfo->songPosition : 0.0;
    double running = start;
    for (;;) {
        // With 64 frames and messages at 10, 10 and 40, the slices are 10, 30 and 24 frames. A
        // time at or before position renders nothing and its message is handled at once.
        const std::int64_t end = std::min(next, frames);
        if (end > position) {
            renderVoices(in, out, end - position, flags, offset + position);
            if (streamInfo != nullptr) {
                running += static_cast<double>(end - position) * streamInfo->beatsPerSample;
                streamInfo->songPosition = running;
            }
            position = end;
        }
        // A message due exactly at frames stays queued; the shift below makes its time 0 for the
        // next block.
        if (next >= frames)
            break;
        takeNextMidi();
        next = nextMidiTime();
    }
    if (streamInfo != nullptr) {
        // The slices moved songPosition forward for their own rendering; it goes back to the
        // block's start so that advancePosition does not begin from an already advanced value.
        streamInfo->songPosition = start;
        streamInfo->advancePosition(static_cast<int>(frames));
    }
    shiftMidiTimes(static_cast<int>(frames));
}

} // namespace Ysk::Z5M
