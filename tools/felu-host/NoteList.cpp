/*
 * Turns phrase text into checked notes, measures where a list of notes ends, and builds a
 * repeating demo phrase. Text is split at commas into items and at colons into fields, and one bad
 * item discards the whole phrase. The functions share no state; failure travels back through the
 * empty optional and the error string.
 */
#include "tools/felu-host/NoteList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace FeluHost {

namespace {

constexpr int kDemoNotes[] = {60, 64, 67, 72};
constexpr double kDemoStep = 0.5;       // seconds between demo notes
constexpr double kDemoNoteLength = 0.4; // seconds

bool parseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so comparing its end with the text's end
    // rejects "1.5x"; the finite test rejects "inf" and "nan".
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    // A trailing separator adds no part, so "60:0:1," is one item, while "a,,b" yields an empty
    // middle part.
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

} // namespace

std::optional<std::vector<Note>> parsePhrase(const std::string& text, std::string& error)
{
    std::vector<Note> notes;
    for (const auto& item : split(text, ',')) {
        const auto fields = split(item, ':');
        double number = 0, start = 0, length = 0, velocity = NoteListDefaults::kVelocity;
        const bool ok = (fields.size() == 3 || fields.size() == 4) && parseNumber(fields[0], number)
            && parseNumber(fields[1], start) && parseNumber(fields[2], length)
            && (fields.size() == 3 || parseNumber(fields[3], velocity));
        // The range test runs before the cast to int, which keeps the cast defined; 60.5 then
        // fails because it casts to 60.
        if (! ok || number < NoteListDefaults::kLowestNote || number > NoteListDefaults::kHighestNote
            || number != (double) (int) number || start < 0 || length <= 0 || velocity <= 0 || velocity > 1) {
            error = "bad phrase item \"" + item + "\" (want note:start:length[:velocity], seconds, velocity 0..1]";
            return std::nullopt;
        }
        notes.push_back(Note{(int) number, start, length, (float) velocity});
    }
    if (notes.empty()) {
        error = "empty phrase";
        return std::nullopt;
    }
    return notes;
}

double phraseEnd(const std::vector<Note>& notes)
{
    double end = 0.0;
    for (const auto& note : notes)
        end = std::max(end, note.start + note.length);
    return end;
}

std::vector<Note> demoPhrase(double seconds)
{
    std::vector<Note> notes;
    for (int i = 0;; ++i) {
        const double start = i * kDemoStep;
        // Only whole notes fit: for 1 second, notes start at 0 and 0.5, and the one at 1.0 would
        // end at 1.4. Below 0.4 seconds the list is empty.
        if (start + kDemoNoteLength > seconds)
            break;
        notes.push_back(Note{kDemoNotes[i % 4], start, kDemoNoteLength, NoteListDefaults::kVelocity});
    }
    return notes;
}

} // namespace FeluHost
