#pragma once
// A small time-sorted ring of MIDI events produced by a MIDI player. Audio
// thread only; storage is allocated once, at construction.

#include "framework/midi/IMidiEventsGenerator.h"
#include "framework/platform/Vst2Interface.h"

#include <cstdint>
#include <vector>

namespace Vudarar {

class MidiEventsScheduler : public IMidiEventsGenerator {
public:
    static constexpr std::uint64_t kDefaultCapacity = 64;

    // `capacity` is rounded up to a power of two (at least 1).
    explicit MidiEventsScheduler(std::uint64_t capacity = kDefaultCapacity);

    // Inserts after every queued event at the same or an earlier position;
    // false (nothing overwritten) when the ring is full.
    bool addEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3,
                  std::uint32_t deltaFrames) override;
    bool hasEvents() const override { return count != 0; }

    // The earliest event, left queued; false (out untouched) when empty.
    bool peekEvent(VstMidiEvent*& out);
    void popEvent();
    // Removes and answers the earliest event when it lies before `time`, else
    // null. The record stays valid until the ring reuses it.
    VstMidiEvent* popEventBefore(int time);
    // Moves every queued event `samples` earlier, stopping at 0.
    void advanceTime(int samples);

    std::uint64_t getCount() const { return count; }
    std::uint64_t getCapacity() const { return capacity; }

private:
    VstMidiEvent& at(std::uint64_t offset) { return events[(head + offset) & mask]; }

    std::vector<VstMidiEvent> events;
    std::uint64_t capacity;
    std::uint64_t mask;
    std::uint64_t head = 0;
    std::uint64_t count = 0;
};

} // namespace Vudarar
