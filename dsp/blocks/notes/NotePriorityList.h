#pragma once
// The held keys of a mono or legato instrument, oldest first, with the note message that pressed
// each one, and the priority rule that says which key sounds. A plain value embedded in its
// instrument and used on the instrument's audio thread; nothing here allocates.

#include "dsp/host/Z5MidiEvent.h"

#include <cstdint>

namespace Ysk::Z5M {

class NotePriorityList {
public:
    static constexpr int kCapacity = 16;
    enum Mode : std::int32_t { kLast = 0, kFirst = 1, kLowest = 2, kHighest = 3 };

    // Any value outside kLast..kHighest acts as kLast.
    void setMode(int newMode) { mode = newMode; }
    int getMode() const { return mode; }
    // Records the key-down (a held key moves to the newest place; a 17th key forgets the
    // oldest); true when the new note should sound now.
    bool noteOn(const Z5MidiEvent& note);
    // Removes the key and answers the held note that has priority now; null when none is held.
    // The pointer is valid until the next change of the list.
    const Z5MidiEvent* noteOff(int key);
    void remove(int key);
    const Z5MidiEvent* getNote(int index) const;
    void clear() { count = 0; }
    int size() const { return count; }

private:
    static int keyOf(const Z5MidiEvent& note) { return note.data1; }
    void removeKey(int key);

    std::int32_t mode = kLast;
    Z5MidiEvent entries[kCapacity] = {};
    std::int32_t count = 0;
};

} // namespace Ysk::Z5M
