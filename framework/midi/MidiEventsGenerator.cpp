/*
 * Queues events from addEvent and turns them into a VST 2 event list when swapLists runs. Two
 * preallocated lists take turns, each with its own records, so filling one leaves the list handed
 * out before it untouched.
 */
#include "framework/midi/MidiEventsGenerator.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace Vudarar {

MidiEventsGenerator::EventList::EventList(std::uint32_t size) : records(size)
{
    // A VST 2 event list ends in a variable-length array of event pointers.
    const std::size_t bytes =
        std::max(sizeof(VstEvents), offsetof(VstEvents, events) + std::size_t(size) * sizeof(VstEvent*));
    // The trailing parentheses zero the bytes. With 64-bit pointers, 256 events take 16 + 256 × 8
    // = 2064 bytes; for very small sizes the full structure is the minimum.
    storage.reset(new unsigned char[bytes]());
    events = new (storage.get()) VstEvents {};
    events->numEvents = 0;
    slots = events->events;
}

// A size of 0 becomes 1. pending is built from the member capacity, which works because capacity
// is declared before it.
MidiEventsGenerator::MidiEventsGenerator(std::uint32_t size)
    : capacity(std::max<std::uint32_t>(size, 1)), pending(capacity + 1)
{
    lists[0] = std::make_unique<EventList>(capacity);
    lists[1] = std::make_unique<EventList>(capacity);
}

MidiEventsGenerator::~MidiEventsGenerator() = default;

bool MidiEventsGenerator::addEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3,
                                   std::uint32_t deltaFrames)
{
    PendingEvent event;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    event.bytes[3] = data3;
    event.deltaFrames = deltaFrames;
    return pending.push(event);
}

bool MidiEventsGenerator::hasEvents() const { return !pending.empty(); }

VstEvents* MidiEventsGenerator::swapLists()
{
    // Flips between 0 and 1, so the first swap fills lists[1].
    currentList ^= 1u;
    EventList& list = *lists[currentList];
    // These records were last handed out two swaps ago; they must return to the pool before take
    // is called again.
    list.records.releaseAll();
    VstInt32 count = 0;
    PendingEvent event;
    // The capacity is tested before pop, so an event that does not fit stays queued for the next
    // block.
    while (static_cast<std::uint32_t>(count) < capacity && pending.pop(event)) {
        VstMidiEvent* record = list.records.take();
        if (record == nullptr)
            break;
        *record = VstMidiEvent {};
        record->type = kVstMidiType;
        record->byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        record->deltaFrames = static_cast<VstInt32>(event.deltaFrames);
        record->flags = kVstMidiEventIsRealtime;
        for (int i = 0; i < 4; ++i)
            record->midiData[i] = static_cast<char>(event.bytes[i]);
        list.slots[count++] = reinterpret_cast<VstEvent*>(record);
    }
    // Slots past count may still point at records of an earlier block; numEvents tells the reader
    // where to stop.
    list.events->numEvents = count;
    return list.events;
}

VstEvents* MidiEventsGenerator::getBlockList() const { return lists[currentList]->events; }

} // namespace Vudarar
