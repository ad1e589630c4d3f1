#pragma once
// Microtuning tables read from ".tun" and ".scl" text by the content cache's loading thread.
// The result is a 648-byte block that instruments read at the offsets below.

#include <cstdint>

namespace Ysk::Z5M {

class Z5TuningTable {
public:
    static constexpr int kBlockSize = 648;
    static constexpr int kPeriodOffset = 0;   // i32: notes in one repetition of the table
    static constexpr int kOffsetsOffset = 8;  // f32[128]: semitones off twelve-tone equal temperament
    static constexpr int kNameOffset = 520;   // char[128], NUL-terminated
    static constexpr int kNumOffsets = 128;
    static constexpr int kNameCapacity = 128;
    static constexpr int kMaxNameLength = kNameCapacity - 1;
    // A ".tun" note this many semitones or more off equal temperament is ignored.
    static constexpr float kMaxTunDeviation = 100.0f;
    // Frequency of MIDI note 0, the reference of a ".tun" base frequency.
    static constexpr double kNoteZeroHz = 8.175799;
    // A comment line shorter than this marks that the next long comment renames the table.
    static constexpr int kShortCommentLength = 4;

    // Both take ownership of text (size bytes, freed with delete[]), return a new block
    // (delete[] it) and set *size to kBlockSize.
    static char* readTun(char* text, std::int64_t* size);
    static char* readScl(char* text, std::int64_t* size);

    // Readers of a block.
    static std::int32_t period(const char* block);
    static float offset(const char* block, int note);
    static const char* name(const char* block);
};

} // namespace Ysk::Z5M
