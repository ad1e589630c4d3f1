/*
 * Supplies the step names in an order where each name's position equals its note code.
 */
#include "dsp/instruments/base/template/StepSequencer.h"

#include <string>

namespace Ysk::Z5M::Midi {

namespace StepSequencerHelpers {

constexpr const char* kPitchNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int kPitchesPerOctave = 12;
constexpr int kNoteCount = 128;

std::string buildStepSequencerNoteNames()
{
    std::string list;
    for (int note = 0; note < kNoteCount; ++note) {
        if (note > 0)
            list += '|';
        // Note 61 becomes C#5: 61 % 12 is 1 and 61 / 12 is 5.
        list += kPitchNames[note % kPitchesPerOctave];
        list += std::to_string(note / kPitchesPerOctave);
    }
    // Positions 128 and 129 must match kTie and kNone.
    list += "|Tie|None";
    return list;
}

} // namespace StepSequencerHelpers

const char* stepSequencerNoteNameList()
{
    // Static storage keeps the returned pointer valid after the call.
    static const std::string names = StepSequencerHelpers::buildStepSequencerNoteNames();
    return names.c_str();
}

} // namespace Ysk::Z5M::Midi
