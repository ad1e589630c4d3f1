/*
 * Stores held-note events from oldest to newest and picks which one should sound under the current
 * priority mode. noteOn tells whether the new note takes over, and noteOff returns the note to
 * fall back to.
 */
#include "dsp/blocks/notes/NotePriorityList.h"

namespace Ysk::Z5M {

void NotePriorityList::removeKey(int key)
{
    for (int i = 0; i < count; ++i) {
        if (keyOf(entries[i]) != key)
            continue;
        --count;
        for (int j = i; j < count; ++j)
            entries[j] = entries[j + 1];
        return;
    }
}

bool NotePriorityList::noteOn(const Z5MidiEvent& note)
{
    // Dropping an earlier entry first keeps keys unique and makes a repeated key the newest.
    removeKey(keyOf(note));
    // A full list gives up its oldest entry to make room.
    if (count == kCapacity) {
        --count;
        for (int j = 0; j < count; ++j)
            entries[j] = entries[j + 1];
    }
    entries[count++] = note;
    if (count == 1)
        return true;
    const int key = keyOf(note);
    switch (mode) {
    case kFirst:
        return false;
    case kLowest:
        // The scan stops before the entry just added. With 60 held, a new 62 loses here but would
        // win under kHighest.
        for (int i = 0; i < count - 1; ++i)
            if (keyOf(entries[i]) < key)
                return false;
        return true;
    case kHighest:
        for (int i = 0; i < count - 1; ++i)
            if (keyOf(entries[i]) > key)
                return false;
        return true;
    default:
        return true;
    }
}

// Returns null once nothing is held. Otherwise the pointer refers into the list, whose entries
// shift on later edits, so use it before the next change.
const Z5MidiEvent* NotePriorityList::noteOff(int key)
{
    removeKey(key);
    if (count == 0)
        return nullptr;
    // The newest entry is the choice unless a mode below overrides it.
    int chosen = count - 1;
    switch (mode) {
    case kFirst:
        chosen = 0;
        break;
    case kLowest:
        chosen = 0;
        for (int i = 1; i < count; ++i)
            if (keyOf(entries[i]) < keyOf(entries[chosen]))
                chosen = i;
        break;
    case kHighest:
        chosen = 0;
        for (int i = 1; i < count; ++i)
            if (keyOf(entries[i]) > keyOf(entries[chosen]))
                chosen = i;
        break;
    default:
        break;
    }
    return &entries[chosen];
}

void NotePriorityList::remove(int key)
{
    removeKey(key);
}

const Z5MidiEvent* NotePriorityList::getNote(int index) const
{
    return index >= 0 && index < count ? &entries[index] : nullptr;
}

} // namespace Ysk::Z5M
