#include "dsp/instruments/base/template/StepSequencer.h"

#include <string>

namespace Ysk::Z5M::Midi {

namespace {

constexpr const char* kStepSequencerPitchNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int kStepSequencerPitchesPerOctave = 12;
constexpr int kStepSequencerNoteCount = 128;

std::string buildStepSequencerNoteNames()
{
    std::string list;
    for (int note = 0; note < kStepSequencerNoteCount; ++note) {
        if (note > 0)
            list += '|';
        list += kStepSequencerPitchNames[note % kStepSequencerPitchesPerOctave];
        list += std::to_string(note / kStepSequencerPitchesPerOctave);
    }
    list += "|Tie|None";
    return list;
}

} // namespace

const char* stepSequencerNoteNameList()
{
    static const std::string names = buildStepSequencerNoteNames();
    return names.c_str();
}

} // namespace Ysk::Z5M::Midi
