#pragma once
// The patch host's MIDI event, handed to a part's handleMidi by address. Built by the patch on
// the audio thread; a part reads it there and keeps nothing.

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

namespace MidiEventCode {
constexpr std::uint8_t kNoteOn = 0x10;
constexpr std::uint8_t kNoteOff = 0x20;
constexpr std::uint8_t kPitchBend = 0x30;
constexpr std::uint8_t kController = 0x40;
constexpr std::uint8_t kChannelPressure = 0x50;
constexpr std::uint8_t kPolyPressure = 0x60;
constexpr std::uint8_t kNotePitchBend = 0xC0;
constexpr std::uint8_t kNoteExpression = 0xF0;
} // namespace MidiEventCode

namespace NoteExpressionKind {
constexpr std::uint8_t kPressure = 0;
constexpr std::uint8_t kTimbre = 1;
} // namespace NoteExpressionKind

struct Z5MidiEvent {
    std::uint8_t code = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t zero = 0;
    std::int32_t frame = 0;
    // Note on: the transposition in semitones; pitch bend and expression: the value.
    union {
        std::int32_t transposition;
        float value;
    } word = {0};
    float fineTranspose = 0.0f; // pitch bend
    float gain = 0.0f;          // note on: gain; per-note pitch bend: the bend
    std::uint8_t rangeUp = 0;   // per-note pitch bend
    std::uint8_t rangeDown = 0;
    std::uint8_t padding[2] = {};
};

static_assert(sizeof(Z5MidiEvent) == 24, "parts read the event as 24 bytes");
static_assert(offsetof(Z5MidiEvent, frame) == 4, "frame offset at 4");
static_assert(offsetof(Z5MidiEvent, word) == 8, "transposition or value at 8");
static_assert(offsetof(Z5MidiEvent, gain) == 16, "gain at 16");
static_assert(offsetof(Z5MidiEvent, rangeUp) == 20, "bend ranges at 20 and 21");

} // namespace Ysk::Z5M
