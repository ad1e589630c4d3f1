/*
 * Keeps MIDI events in a fixed ring ordered by frame position, so the front is the earliest.
 * addEvent() inserts in place; peekEvent(), popEvent() and popEventBefore() work at head, and
 * advanceTime() shifts what is left toward zero. Offsets wrap through the mask, which needs a
 * power-of-two capacity.
 */
#include "framework/midi/MidiEventsScheduler.h"

#include "framework/midi/MidiEventHelpers.h"

#include <limits>

namespace Vudarar {
namespace {

std::uint64_t roundUpToPowerOfTwo(std::uint64_t value)
{
    std::uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

} // namespace

MidiEventsScheduler::MidiEventsScheduler(std::uint64_t requested)
    : capacity(roundUpToPowerOfTwo(requested)), mask(capacity - 1)
{
    events.resize(capacity);
}

bool MidiEventsScheduler::addEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3,
                                   std::uint32_t deltaFrames)
{
    if (count == capacity)
        return false;
    constexpr auto kLatest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // Clamped before the conversion, since 3000000000 would turn negative as a 32-bit signed value
    // and sort to the front.
    const auto position = static_cast<std::int32_t>(deltaFrames > kLatest ? kLatest : deltaFrames);
    VstMidiEvent event;
    makeVstMidiEvent(event, status, data1, data2, data3, position);

    if (count == 0 || at(count - 1).deltaFrames <= position) {
        at(count) = event;
    } else {
        std::uint64_t slot = 0;
        // Needs no end check, because the last event is known to lie after position. With 10, 20,
        // 30 queued, a new 20 goes to slot 2.
        while (at(slot).deltaFrames <= position)
            ++slot;
        for (std::uint64_t i = count; i > slot; --i)
            at(i) = at(i - 1);
        at(slot) = event;
    }
    ++count;
    return true;
}

bool MidiEventsScheduler::peekEvent(VstMidiEvent*& out)
{
    if (count == 0)
        return false;
    out = &events[head];
    return true;
}

void MidiEventsScheduler::popEvent()
{
    if (count == 0)
        return;
    head = (head + 1) & mask;
    --count;
}

VstMidiEvent* MidiEventsScheduler::popEventBefore(int time)
{
    if (count == 0 || events[head].deltaFrames >= time)
        return nullptr;
    VstMidiEvent* event = &events[head];
    popEvent();
    return event;
}

void MidiEventsScheduler::advanceTime(int samples)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        VstMidiEvent& event = at(i);
        // Stopping at 0 keeps the order: after 32 samples, positions 5 and 40 become 0 and 8.
        event.deltaFrames = event.deltaFrames < samples ? 0 : event.deltaFrames - samples;
    }
}

} // namespace Vudarar
