/*
 * Keeps held notes in the order they were played, with variants that track pedal-sustained notes
 * and recognise chords. The base class edits the array through append and removeAt, which also
 * advance the change counter. The sustain variant keeps a parallel flag array in step with those
 * edits. The chord variant reruns recognise after each valid note event or clear, and holds on to
 * the last chord when the remaining notes are merely part of it.
 */
#include "dsp/blocks/notes/HeldNotes.h"

#include <cstring>

namespace Ysk::Z5M {

namespace HeldNotesHelpers {

constexpr int kClassOffset = 3; // (note + 3) mod 12 puts A at class 0
constexpr int kQualityCount = 3;
constexpr int kQualityMajor = 0;
constexpr int kQualityMinor = 1;
constexpr int kQualitySus4 = 2;
constexpr int kTypeBareFifth = 2;
constexpr int kFirstNewQualityType = 3;
constexpr int kLastNewQualityType = 9;

// Dissonance weight of an interval folded to 1..6 semitones.
constexpr float kDissonance[7] = { 0.0f, 5.0f, 4.0f, 1.5f, 1.5f, 0.1f, 8.0f };

// Describes a set of pitch classes shifted so that its lowest class is bit 0; offset leads from
// that class to the root. Lowest means first in the order starting at A, not the lowest sounding
// note.
struct ChordShape {
    int mask;
    int type;
    int offset;
};

// Inversions need their own rows because the root may not be the lowest class. F-A-C is classes 8,
// 0 and 3, mask 1 + 8 + 256 = 265, so offset 8 gives root 8, which is F.
constexpr ChordShape kShapes[] = {
    { 1, 1, 0 },     { 9, 4, 0 },     { 17, 3, 0 },    { 33, 2, 5 },    { 129, 2, 0 },   { 133, 7, 7 },
    { 137, 6, 0 },   { 145, 5, 0 },   { 161, 7, 0 },   { 257, 3, 8 },   { 265, 5, 8 },   { 289, 6, 5 },
    { 291, 10, 1 },  { 297, 8, 5 },   { 329, 9, 8 },   { 393, 10, 8 },  { 513, 4, 9 },   { 529, 6, 9 },
    { 545, 5, 5 },   { 549, 8, 2 },   { 553, 9, 5 },   { 561, 10, 5 },  { 581, 9, 2 },   { 657, 8, 9 },
    { 1057, 7, 5 },  { 1161, 8, 0 },  { 1169, 9, 0 },  { 2193, 10, 0 },
};

// Quality class per chord type: a type change at the same root is a new chord only when this differs.
constexpr int kQualityClass[11] = { 0, 0, 0, 1, 2, 1, 2, 3, 4, 5, 6 };
// Name quality per chord type; the bare fifth (type 2) and types 0, 1 take theirs from recency.
constexpr int kNameQuality[11] = { -1, -1, -1, kQualityMajor, kQualityMinor, kQualityMajor, kQualityMinor,
                                   kQualitySus4, kQualityMinor, kQualityMajor, kQualityMajor };

// Three names per root, in the order of the quality constants, so the index is root × 3 + quality:
// C minor is 3 × 3 + 1 = 10.
constexpr const char* kChordNames[CurrentOrLastTriad::kNameCount] = {
    "A-Maj",  "A-min",  "A-sus4",  "Bb-Maj", "Bb-min", "Bb-sus4", "B-Maj",  "B-min",  "B-sus4",
    "C-Maj",  "C-min",  "C-sus4",  "Db-Maj", "Db-min", "Db-sus4", "D-Maj",  "D-min",  "D-sus4",
    "Eb-Maj", "Eb-min", "Eb-sus4", "E-Maj",  "E-min",  "E-sus4",  "F-Maj",  "F-min",  "F-sus4",
    "Gb-Maj", "Gb-min", "Gb-sus4", "G-Maj",  "G-min",  "G-sus4",  "Ab-Maj", "Ab-min", "Ab-sus4",
};

} // namespace HeldNotesHelpers

int HeldNotes::indexOf(int note) const
{
    for (int i = 0; i < count; ++i)
        if (notes[i] == note)
            return i;
    return -1;
}

// Does no checking: callers must first rule out an invalid note, a duplicate and a full list.
void HeldNotes::append(int note)
{
    notes[count] = static_cast<std::int8_t>(note);
    ++count;
    ++changeCounter;
}

void HeldNotes::removeAt(int position)
{
    // Closing the gap by shifting preserves playing order, on which getFirstNote and getLastNote
    // depend.
    for (int i = position; i < count - 1; ++i)
        notes[i] = notes[i + 1];
    --count;
    ++changeCounter;
}

void HeldNotes::noteOn(int note)
{
    if (!isValidNote(note) || indexOf(note) >= 0 || count >= kMaxNotes)
        return;
    append(note);
}

void HeldNotes::noteOff(int note)
{
    if (!isValidNote(note))
        return;
    const int position = indexOf(note);
    if (position >= 0)
        removeAt(position);
}

void HeldNotes::clear()
{
    count = 0;
    ++changeCounter;
}

int HeldNotes::getHighestNote() const
{
    // Valid notes start at 0, so −1 loses to each of them and doubles as the result for an empty
    // list.
    int highest = -1;
    for (int i = 0; i < count; ++i)
        if (notes[i] > highest)
            highest = notes[i];
    return highest;
}

int HeldNotes::getLowestNote() const
{
    if (count == 0)
        return -1;
    int lowest = notes[0];
    for (int i = 1; i < count; ++i)
        if (notes[i] < lowest)
            lowest = notes[i];
    return lowest;
}

void HeldNotes_withSustain::noteOn(int note)
{
    if (!isValidNote(note))
        return;
    const int position = indexOf(note);
    if (position >= 0) {
        // Striking a sustained key again makes it an ordinary held note, so lifting the pedal will
        // not release it. Its place in the list and the change counter stay as they were.
        sustained[position] = 0;
        return;
    }
    if (count >= kMaxNotes)
        return;
    // The flag goes in before append, while count still points at the new slot. This also
    // overwrites any flag left there by an earlier note.
    sustained[count] = 0;
    append(note);
}

void HeldNotes_withSustain::noteOff(int note)
{
    if (!isValidNote(note))
        return;
    const int position = indexOf(note);
    if (position < 0)
        return;
    // Flags shift before removeAt lowers count, so that each stays at the index of its note.
    for (int i = position; i < count - 1; ++i)
        sustained[i] = sustained[i + 1];
    removeAt(position);
}

bool HeldNotes_withSustain::isSustained(int note) const
{
    const int position = indexOf(note);
    return position >= 0 && sustained[position] != 0;
}

void HeldNotes_withSustain::setSustained(int note, bool flag)
{
    for (int i = 0; i < count; ++i)
        if (notes[i] == note)
            sustained[i] = flag ? 1 : 0;
}

void HeldNotes_withSustain::noteOffWithPedal(int note, bool pedalDown)
{
    if (pedalDown)
        setSustained(note, true);
    else
        noteOff(note);
}

void HeldNotes_withSustain::sustainPedal(int controllerValue)
{
    if (controllerValue > kPedalUpMax)
        return;
    int i = 0;
    // With 60 and 67 sustained and 64 held, 60 goes first, 64 moves to index 0 and is skipped,
    // then 67 goes and 64 remains.
    while (i < count) {
        if (sustained[i] != 0)
            noteOff(notes[i]); // the next entry moves into position i
        else
            ++i;
    }
}

void CurrentOrLastTriad::noteOn(int note)
{
    if (!isValidNote(note))
        return;
    HeldNotes::noteOn(note);
    recognise();
}

void CurrentOrLastTriad::noteOff(int note)
{
    if (!isValidNote(note))
        return;
    HeldNotes::noteOff(note);
    recognise();
}

void CurrentOrLastTriad::clear()
{
    // Recognition of the empty list finds no chord and returns early, so the last name survives a
    // clear.
    HeldNotes::clear();
    recognise();
}

const char* CurrentOrLastTriad::nameAt(int index)
{
    return index >= 0 && index < kNameCount ? HeldNotesHelpers::kChordNames[index] : HeldNotesHelpers::kChordNames[0];
}

int CurrentOrLastTriad::getChordName(char* out) const
{
    if (out != nullptr) {
        std::strncpy(out, nameAt(nameIndex), kNameCapacity - 1);
        // strncpy leaves out the terminator when the source fills its limit. It also pads shorter
        // names with zeros, so all 16 bytes of out get written.
        out[kNameCapacity - 1] = '\0';
    }
    return nameIndex;
}

bool CurrentOrLastTriad::isMinorByRecency(int chordRoot) const
{
    // Compares the classes 3 and 4 semitones above the root, the minor and major third. A tie, as
    // before any note has been played, counts as major.
    return recency[(chordRoot + 3) % kClasses] > recency[(chordRoot + 4) % kClasses];
}

int CurrentOrLastTriad::qualityOf(int type, int chordRoot) const
{
    using namespace HeldNotesHelpers;
    if (type >= 0 && type <= 10 && kNameQuality[type] >= 0)
        return kNameQuality[type];
    return isMinorByRecency(chordRoot) ? kQualityMinor : kQualityMajor;
}

// Works out the quality from the present recency, whereas getChordName returns the index stored
// when the chord was accepted. The two can differ for types whose quality depends on recency.
int CurrentOrLastTriad::getNameIndex() const
{
    using namespace HeldNotesHelpers;
    return root * kQualityCount + qualityOf(chordType, root);
}

// Folds the notes into pitch classes, thins them to three if needed, looks up the shape and then
// decides whether it replaces the current chord. Recency is updated before that decision, so it
// changes even when the chord is kept.
void CurrentOrLastTriad::recognise()
{
    using namespace HeldNotesHelpers;
    float perClass[kClasses] = {};
    bool present[kClasses] = {};
    int classCount = 0;
    for (int i = 0; i < count; ++i) {
        const int c = (notes[i] + kClassOffset) % kClasses;
        perClass[c] += 1.0f;
        if (!present[c]) {
            present[c] = true;
            ++classCount;
        }
    }

    // Above six classes the type and root reset, but the stored name, recency and last classes
    // stay.
    if (classCount > kMaxClasses) {
        chordType = 0;
        root = 0;
        return;
    }

    if (classCount > kReducedClasses) {
        float score[kClasses] = {};
        for (int i = 0; i < kClasses; ++i) {
            if (!present[i])
                continue;
            for (int j = 0; j < kClasses; ++j) {
                if (j == i || !present[j])
                    continue;
                int d = i > j ? i - j : j - i;
                if (d > kClasses / 2)
                    d = kClasses - d;
                // Intervals fold to at most 6 semitones, so classes 1 and 11 are 2 apart. A
                // doubled note weighs more heavily on the others but not on itself, which helps it
                // survive the thinning.
                score[i] += perClass[j] * kDissonance[d];
            }
        }
        // For C-E-G-Bb the scores are 5.6, 11, 3.1 and 13.5, so Bb is dropped and C major remains.
        // Scores are not recomputed between removals.
        for (int removals = classCount - kReducedClasses; removals > 0; --removals) {
            int worst = -1;
            for (int i = 0; i < kClasses; ++i)
                if (present[i] && (worst < 0 || score[i] > score[worst]))
                    worst = i;
            present[worst] = false;
            perClass[worst] = 0.0f;
        }
        classCount = kReducedClasses;
    }

    int newType = 0;
    int newRoot = 0;
    int mask = 0;
    for (int i = 0; i < kClasses; ++i)
        if (present[i])
            mask |= 1 << i;
    // An empty mask must skip this block, since the shift loop would never find a set bit.
    if (mask != 0) {
        int lowest = 0;
        while ((mask & 1) == 0) {
            mask >>= 1;
            ++lowest;
        }
        for (const ChordShape& shape : kShapes) {
            if (shape.mask == mask) {
                newType = shape.type;
                newRoot = (lowest + shape.offset) % kClasses;
                break;
            }
        }
    }

    for (int i = 0; i < kClasses; ++i)
        recency[i] = present[i] ? 1.0f : recency[i] * kRecencyDecay;

    const auto storeClasses = [&] {
        for (int i = 0; i < kClasses; ++i)
            lastClasses[i] = present[i] ? 1 : 0;
    };

    // A change of root, or fewer than three classes, has to pass the stricter test below.
    const bool firm = newRoot == root && classCount >= kReducedClasses;
    if (!firm) {
        bool subset = true;
        for (int i = 0; i < kClasses; ++i)
            if (present[i] && lastClasses[i] == 0)
                subset = false;
        // Lifting C from C-E-G leaves E-G, which matches a minor third on E; both classes belong
        // to the last chord, so C major stays.
        if (newType < kTypeBareFifth || subset)
            return;
    } else if (newType < kTypeBareFifth) {
        if (newType == chordType)
            storeClasses();
        return;
    }

    if (newRoot == root) {
        if (newType == chordType) {
            if (firm)
                storeClasses();
            return;
        }
        // On an unchanged root, going from a bare major third (type 3) to the full triad (type 5)
        // stays in class 1 and keeps the chord, while major to minor (type 6) changes class and
        // renames it.
        const bool newQuality = newType >= kFirstNewQualityType && newType <= kLastNewQualityType
                                && kQualityClass[newType] != kQualityClass[chordType];
        if (!newQuality) {
            if (classCount >= kReducedClasses)
                storeClasses();
            return;
        }
    }

    chordType = newType;
    root = newRoot;
    nameIndex = root * kQualityCount + qualityOf(newType, newRoot);
    storeClasses();
}

} // namespace Ysk::Z5M
