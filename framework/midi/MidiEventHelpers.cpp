/*
 * Builds VST 2 MIDI events and event lists, and moves events between sources and a generator.
 * copyEvents passes on pointers to the same events, while drainEvents passes their bytes and
 * positions by value. Both take the count first and then call next on the source, so the caller
 * must have rewound it.
 */
#include "framework/midi/MidiEventHelpers.h"

#include "framework/midi/IMidiEventsGenerator.h"
#include "framework/midi/MidiEventsSource.h"

#include <cstdlib>
#include <limits>

namespace Vudarar {
namespace {

constexpr unsigned kByteBits = 8;
constexpr std::uint32_t kByteMask = 0xFF;

struct ControllerName {
    int controller;
    const char* name;
};

constexpr ControllerName kControllerNames[] = {
    { 1, "1 - Mod Wheel" },     { 2, "2 - Breath Control" }, { 4, "4 - Foot Control" }, { 5, "5 - Porta Time" },
    { 7, "7 - Volume" },        { 8, "8 - Balance" },        { 10, "10 - Pan" },        { 11, "11 - Expression" },
    { 12, "12 - FX1" },         { 13, "13 - FX2" },          { 64, "64 - Sustain" },    { 96, "96 - Data+" },
    { 97, "97 - Data-" },
};

// Index 0 is the lowest byte: 0x00643C90 yields 0x90, 0x3C, 0x64 and 0x00.
std::uint8_t byteOf(std::uint32_t packed, unsigned index)
{
    return static_cast<std::uint8_t>((packed >> (index * kByteBits)) & kByteMask);
}

} // namespace

void makeVstMidiEvent(VstMidiEvent& out, std::uint32_t packed)
{
    makeVstMidiEvent(out, byteOf(packed, 0), byteOf(packed, 1), byteOf(packed, 2), byteOf(packed, 3), 0);
}

void makeVstMidiEvent(VstMidiEvent& out, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                      std::uint8_t data3, std::int32_t deltaFrames)
{
    // Clearing the whole record first leaves the fields not set below at zero instead of values
    // from an earlier use.
    out = VstMidiEvent {};
    out.type = kVstMidiType;
    out.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
    out.deltaFrames = deltaFrames;
    out.flags = kVstMidiEventIsRealtime;
    out.midiData[0] = static_cast<char>(status);
    out.midiData[1] = static_cast<char>(data1);
    out.midiData[2] = static_cast<char>(data2);
    out.midiData[3] = static_cast<char>(data3);
}

VstEvents* allocateVstEvents(VstEvents*& out, unsigned count)
{
    // calloc zeroes the block, so the list starts with no events and null pointers. It must be
    // released with free, as freeVstEvents does.
    out = static_cast<VstEvents*>(std::calloc(1, vstEventsAllocationSize(count)));
    return out;
}

VstEvents* allocateVstEvents(unsigned count)
{
    VstEvents* events = nullptr;
    return allocateVstEvents(events, count);
}

void freeVstEvents(VstEvents*& events)
{
    std::free(events);
    // free accepts null, so a second call with the same pointer does nothing.
    events = nullptr;
}

void copyEvents(IMidiEventsSource& from, MidiEventsSource& to)
{
    const std::int64_t count = from.getCount();
    // An empty copy needs no array, so ownership matters only when count is above 0.
    if (to.getCount() != count || (count > 0 && !to.ownsEvents()))
        to.allocateOwnedEvents(count);
    else
        to.reset();
    VstEvent** slots = to.getEvents();
    // Only pointers are stored, so the events of `from` must stay valid for as long as `to` is
    // read. A null from next is copied as a null slot.
    for (std::int64_t i = 0; i < count; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(from.next());
}

std::int64_t drainEvents(IMidiEventsSource& from, IMidiEventsGenerator& to)
{
    const std::int64_t count = from.getCount();
    std::int64_t offered = 0;
    for (; offered < count; ++offered) {
        const VstMidiEvent* event = from.next();
        if (event == nullptr)
            break;
        // A negative position would become a huge unsigned one; -5 is delivered at 0 instead.
        const auto position = static_cast<std::uint32_t>(event->deltaFrames < 0 ? 0 : event->deltaFrames);
        // The answer is not looked at, so an event that the generator refuses still counts as
        // offered and the loop goes on.
        to.addEvent(static_cast<std::uint8_t>(event->midiData[0]), static_cast<std::uint8_t>(event->midiData[1]),
                    static_cast<std::uint8_t>(event->midiData[2]), static_cast<std::uint8_t>(event->midiData[3]),
                    position);
    }
    return offered;
}

std::string getControllerName(int controller)
{
    for (const auto& entry : kControllerNames) {
        if (entry.controller == controller)
            return entry.name;
    }
    return std::string();
}

} // namespace Vudarar
