#pragma once
// The notes the test host plays: one note, a phrase given on the command line
// ("note:start:length[:velocity]" items, seconds, comma-separated) or the notes
// of a standard MIDI file. Main thread; plain data, no JUCE.

#include <optional>
#include <string>
#include <vector>

namespace FeluHost {

struct Note {
    int number = 60;
    double start = 0.0;  // seconds
    double length = 0.0; // seconds
    float velocity = 0.8f;
};

struct NoteListDefaults {
    static constexpr float kVelocity = 0.8f;
    static constexpr int kLowestNote = 0;
    static constexpr int kHighestNote = 127;
};

// Parses a phrase; nullopt with `error` set on the first bad item.
std::optional<std::vector<Note>> parsePhrase(const std::string& text, std::string& error);

// The end of the last note, in seconds; 0 for an empty list.
double phraseEnd(const std::vector<Note>& notes);

// The four-note phrase of the demo and the bench, repeated to fill `seconds`.
std::vector<Note> demoPhrase(double seconds);

} // namespace FeluHost
