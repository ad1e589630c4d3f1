#pragma once
// Reads the note and controller messages a module's handleMidi receives, in either of the two
// forms that reach it: the library's event codes (note-on 0x10, note-off 0x20, controller 0x40 in
// the high nibble, as the patch host writes them) or raw MIDI status bytes (0x9n, 0x8n, 0xBn).
// A note-on of velocity 0 reads as a note-off. Stateless; any thread.

#include "dsp/host/Z5MidiEvent.h"

#include <cstdint>

namespace Ysk::Z5M::NoteMessage {

enum Kind { kOther = 0, kNoteOn, kNoteOff, kController };

constexpr std::uint8_t kKindMask = 0xF0;
constexpr std::uint8_t kStatusNoteOff = 0x80;
constexpr std::uint8_t kStatusNoteOn = 0x90;
constexpr std::uint8_t kStatusController = 0xB0;
constexpr std::uint8_t kDataMask = 0x7F;

struct Reading {
    Kind kind = kOther;
    int data1 = 0; // note or controller number
    int data2 = 0; // velocity or controller value
};

inline Reading read(const std::uint8_t* message)
{
    Reading r;
    if (message == nullptr)
        return r;
    const std::uint8_t code = message[0] & kKindMask;
    r.data1 = message[1] & kDataMask;
    r.data2 = message[2] & kDataMask;
    if (code == MidiEventCode::kNoteOn || code == kStatusNoteOn)
        r.kind = r.data2 > 0 ? kNoteOn : kNoteOff;
    else if (code == MidiEventCode::kNoteOff || code == kStatusNoteOff)
        r.kind = kNoteOff;
    else if (code == MidiEventCode::kController || code == kStatusController)
        r.kind = kController;
    return r;
}

} // namespace Ysk::Z5M::NoteMessage
