#pragma once
// A host's VST 2 event list with room for a fixed number of MIDI events, laid
// out like VstEvents so it can be handed to effProcessEvents. Any thread; no allocation.

#include "framework/platform/Vst2Interface.h"

#include <cstddef>

namespace Felu::Test {

template <std::size_t Capacity>
struct HostEventList {
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstEvent* events[Capacity] = {};
    VstMidiEvent records[Capacity] = {};

    void clear() { numEvents = 0; }

    // False when the list is full.
    bool add(VstInt32 deltaFrames, unsigned char status, unsigned char data1, unsigned char data2)
    {
        if (static_cast<std::size_t>(numEvents) >= Capacity)
            return false;
        VstMidiEvent& record = records[numEvents];
        record = VstMidiEvent {};
        record.type = kVstMidiType;
        record.byteSize = sizeof(VstMidiEvent);
        record.deltaFrames = deltaFrames;
        record.midiData[0] = static_cast<char>(status);
        record.midiData[1] = static_cast<char>(data1);
        record.midiData[2] = static_cast<char>(data2);
        events[numEvents] = reinterpret_cast<VstEvent*>(&record);
        ++numEvents;
        return true;
    }

    VstEvents* get() { return reinterpret_cast<VstEvents*>(this); }
};

} // namespace Felu::Test
