#pragma once
// Building VST 2 MIDI events and event lists, copying and draining event
// sources, and the names of MIDI controllers. Any thread; list allocation is set-up work.

#include "framework/platform/Vst2Interface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vudarar {

class IMidiEventsSource;
class IMidiEventsGenerator;
class MidiEventsSource;

// A real-time MIDI event at position 0; `packed` holds status, data 1, data 2
// and the fourth byte from its lowest byte up.
void makeVstMidiEvent(VstMidiEvent& out, std::uint32_t packed);
void makeVstMidiEvent(VstMidiEvent& out, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                      std::uint8_t data3, std::int32_t deltaFrames);

// Bytes of an event list with room for `count` event pointers beyond its header
// (the header already holds two): 32 + 8 × count on 64-bit platforms.
constexpr std::size_t vstEventsAllocationSize(unsigned count)
{
    return sizeof(VstEvents) + static_cast<std::size_t>(count) * sizeof(VstEvent*);
}
// Allocates an empty list with the C allocator (null when out of memory).
VstEvents* allocateVstEvents(VstEvents*& out, unsigned count);
VstEvents* allocateVstEvents(unsigned count);
// Frees a list from allocateVstEvents and clears the pointer.
void freeVstEvents(VstEvents*& events);

// Copies the next getCount() events of `from` (reset by the caller) into an
// array that `to` owns. `to` gets a new array only when the count changes
// (or when its array is not its own), so a steady stream does not allocate.
void copyEvents(IMidiEventsSource& from, MidiEventsSource& to);
// Hands the next getCount() events of `from` (reset by the caller) to `to`,
// stopping early at the first null event. Answers how many were offered.
std::int64_t drainEvents(IMidiEventsSource& from, IMidiEventsGenerator& to);

// "1 - Mod Wheel" and the like; "" for controllers without a name.
std::string getControllerName(int controller);

} // namespace Vudarar
