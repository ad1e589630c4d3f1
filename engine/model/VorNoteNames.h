#pragma once
// Note names for displays: "C#5" from a MIDI note and an octave offset, with the
// offset the plug-in description asks for. Pure functions; any thread.

#include <cstdint>
#include <string>

class VorProject;

namespace VorNoteNames {

constexpr int kNotesPerOctave = 12;

// The name of note % 12 followed by note / 12 + octaveOffset ("C3", "B-2").
std::string formatNoteName(std::uint8_t note, int octaveOffset);
// The description's "midiNoteDisplayOffset"; 0 without a project or a description.
int getNoteDisplayOffset(const VorProject* project);
// formatNoteName with the project's display offset.
std::string getNoteName(const VorProject* project, std::uint8_t note);

} // namespace VorNoteNames
