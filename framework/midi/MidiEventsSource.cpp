/*
 * Walks an array of VST event pointers that is either borrowed or owned. Both setEvents() forms
 * and allocateOwnedEvents() go through release() first, which leaves an empty, rewound source.
 * Moving hands over the array, its ownership and the read position together.
 */
#include "framework/midi/MidiEventsSource.h"

#include <utility>

namespace Vudarar {

MidiEventsSource::MidiEventsSource(VstEvent** array, std::int64_t size) { setEvents(array, size); }

MidiEventsSource::MidiEventsSource(const VstEvents* list) { setEvents(list); }

// The other source ends up empty and not owning, so the array is deleted once.
MidiEventsSource::MidiEventsSource(MidiEventsSource&& other) noexcept
    : owns(std::exchange(other.owns, false)), count(std::exchange(other.count, 0)),
      readIndex(std::exchange(other.readIndex, 0)), events(std::exchange(other.events, nullptr))
{
}

MidiEventsSource& MidiEventsSource::operator=(MidiEventsSource&& other) noexcept
{
    if (this != &other) {
        release();
        owns = std::exchange(other.owns, false);
        count = std::exchange(other.count, 0);
        readIndex = std::exchange(other.readIndex, 0);
        events = std::exchange(other.events, nullptr);
    }
    return *this;
}

MidiEventsSource::~MidiEventsSource() { release(); }

void MidiEventsSource::release()
{
    // Frees the pointer array alone, not the events it points at.
    if (owns)
        delete[] events;
    owns = false;
    events = nullptr;
    count = 0;
    readIndex = 0;
}

void MidiEventsSource::setEvents(VstEvent** array, std::int64_t size)
{
    release();
    events = array;
    count = array != nullptr && size > 0 ? size : 0;
}

void MidiEventsSource::setEvents(const VstEvents* list)
{
    if (list == nullptr)
        setEvents(nullptr, 0);
    else
        setEvents(const_cast<VstEvent**>(list->events), list->numEvents);
}

VstEvent** MidiEventsSource::allocateOwnedEvents(std::int64_t size)
{
    release();
    if (size <= 0)
        return nullptr;
    // The trailing () nulls each slot. next() returns such a null just as it does at the end, so
    // fill every slot before reading.
    events = new VstEvent*[static_cast<std::size_t>(size)]();
    owns = true;
    count = size;
    return events;
}

} // namespace Vudarar
