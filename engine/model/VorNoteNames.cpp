/*
 * Builds the display name of a MIDI note from its pitch class and octave, shifted by the project's
 * description.
 */
#include "engine/model/VorNoteNames.h"

#include "engine/content/VorProject.h"
#include "framework/plugin/PluginDescription.h"

#include <fmt/format.h>

namespace VorNoteNames {

namespace {
const char* const kNames[kNotesPerOctave] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

std::string formatNoteName(std::uint8_t note, int octaveOffset)
{
    // Note 61 gives 61 % 12 = 1, "C#", and 61 / 12 = 5, so offset 0 shows "C#5" and offset -2
    // shows "C#3".
    return fmt::format("{}{}", kNames[note % kNotesPerOctave], note / kNotesPerOctave + octaveOffset);
}

int getNoteDisplayOffset(const VorProject* project)
{
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr ? description->getMidiNoteDisplayOffset() : 0;
}

std::string getNoteName(const VorProject* project, std::uint8_t note)
{
    return formatNoteName(note, getNoteDisplayOffset(project));
}

} // namespace VorNoteNames
