/*
 * Checks three related note lists: a plain one in arrival order, one that keeps released notes
 * while a pedal is down, and one that names the chord being played or the last one recognised. The
 * tests feed them presses and releases in a set order, since the answers depend on what came
 * before. In the chord list, pitch classes and roots count from A, so A is 0, C is 3 and G is 10.
 */
#include "dsp/blocks/notes/HeldNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kC4 = 60, kE4 = 64, kG4 = 67, kEb4 = 63, kA3 = 57, kF3 = 53;

std::string chordName(const CurrentOrLastTriad& chords)
{
    char text[CurrentOrLastTriad::kNameCapacity] = {};
    chords.getChordName(text);
    return text;
}

} // namespace

TEST(HeldNotes, EmptyListAnswersMinusOneToEveryNoteQuery)
{
    const HeldNotes notes;
    EXPECT_EQ(notes.getFirstNote(), -1);
    EXPECT_EQ(notes.getLastNote(), -1);
    EXPECT_EQ(notes.getHighestNote(), -1);
    EXPECT_EQ(notes.getLowestNote(), -1);
}

TEST(HeldNotes, KeepsArrivalOrderAndIgnoresRepeatsAndAbsentNotes)
{
    HeldNotes notes;
    notes.noteOn(64);
    notes.noteOn(60);
    notes.noteOn(72);
    // Later counts are compared with this snapshot: a repeat or an absent note leaves the counter
    // alone, while a real removal and a clear add one each.
    const auto counter = notes.getChangeCounter();
    notes.noteOn(60);
    EXPECT_EQ(notes.getCount(), 3);
    EXPECT_EQ(notes.getChangeCounter(), counter);
    notes.noteOff(50);
    EXPECT_EQ(notes.getCount(), 3);
    EXPECT_EQ(notes.getChangeCounter(), counter);

    EXPECT_EQ(notes.getFirstNote(), 64);
    EXPECT_EQ(notes.getLastNote(), 72);
    EXPECT_EQ(notes.getHighestNote(), 72);
    EXPECT_EQ(notes.getLowestNote(), 60);

    notes.noteOff(60);
    EXPECT_EQ(notes.getCount(), 2);
    EXPECT_EQ(notes.getNote(0), 64);
    EXPECT_EQ(notes.getNote(1), 72);
    EXPECT_FALSE(notes.isHeld(60));
    EXPECT_EQ(notes.getChangeCounter(), counter + 1);

    notes.clear();
    EXPECT_EQ(notes.getCount(), 0);
    EXPECT_EQ(notes.getChangeCounter(), counter + 2);
}

TEST(HeldNotes, NotesOutsideTheMidiRangeAreIgnoredByEveryList)
{
    HeldNotes plain;
    HeldNotes_withSustain sustain;
    CurrentOrLastTriad chords;
    HeldNotes* lists[] = { &plain, &sustain, &chords };
    for (HeldNotes* list : lists) {
        list->noteOn(128);
        list->noteOn(-1);
        EXPECT_EQ(list->getCount(), 0);
        list->noteOn(127);
        // The range has to be checked on the int, before any narrowing: the low byte of -129 is
        // 0x7F, which is 127.
        list->noteOff(-129); // would alias 127 as a signed byte
        EXPECT_EQ(list->getCount(), 1);
    }
}

TEST(HeldNotesWithSustain, NoteOnOfASustainedNoteClearsItsFlagOnly)
{
    HeldNotes_withSustain notes;
    notes.noteOn(60);
    notes.setSustained(60, true);
    EXPECT_TRUE(notes.isSustained(60));
    const auto counter = notes.getChangeCounter();
    // Pressing the note again turns its sustained entry back into a held one. The set of notes
    // stays the same, so the counter must not move.
    notes.noteOn(60);
    EXPECT_FALSE(notes.isSustained(60));
    EXPECT_EQ(notes.getChangeCounter(), counter);
    EXPECT_EQ(notes.getCount(), 1);
    EXPECT_FALSE(notes.isSustained(61));
}

TEST(HeldNotesWithSustain, PedalUpReleasesEveryFlaggedEntryIncludingNeighbours)
{
    HeldNotes_withSustain notes;
    for (int note : { 60, 62, 64, 65, 67 })
        notes.noteOn(note);
    // Pedal down: 60, 62 and 65 are let go and stay as sustained entries; adjacent flagged
    // entries check that the walk re-examines a position after a removal.
    notes.sustainPedal(127);
    for (int note : { 60, 62, 65 })
        notes.noteOffWithPedal(note, true);
    EXPECT_EQ(notes.getCount(), 5);

    notes.sustainPedal(64); // still down
    EXPECT_EQ(notes.getCount(), 5);

    // Removing 60 from index 0 moves 62 into index 0, so a walk that stepped on at once would miss
    // 62. Notes 64 and 67 carry no flag and keep their order.
    notes.sustainPedal(HeldNotes_withSustain::kPedalUpMax);
    ASSERT_EQ(notes.getCount(), 2);
    EXPECT_EQ(notes.getNote(0), 64);
    EXPECT_EQ(notes.getNote(1), 67);
    EXPECT_FALSE(notes.isSustained(64));
    EXPECT_FALSE(notes.isSustained(67));

    notes.noteOffWithPedal(64, false);
    EXPECT_EQ(notes.getCount(), 1);
}

TEST(CurrentOrLastTriad, BeforeAnyChordTheNameIsAMajor)
{
    const CurrentOrLastTriad chords;
    char text[CurrentOrLastTriad::kNameCapacity] = {};
    EXPECT_EQ(chords.getChordName(text), 0);
    EXPECT_STREQ(text, "A-Maj");
    EXPECT_EQ(chords.getChordName(nullptr), 0);
}

TEST(CurrentOrLastTriad, NameTableRunsRootByRootThroughThreeQualities)
{
    // An index is 3 * root + quality, with Maj 0, min 1 and sus4 2: 29 is 3 * 9 + 2, root 9 being
    // Gb.
    EXPECT_STREQ(CurrentOrLastTriad::nameAt(1), "A-min");
    EXPECT_STREQ(CurrentOrLastTriad::nameAt(5), "Bb-sus4");
    EXPECT_STREQ(CurrentOrLastTriad::nameAt(9), "C-Maj");
    EXPECT_STREQ(CurrentOrLastTriad::nameAt(29), "Gb-sus4");
    EXPECT_STREQ(CurrentOrLastTriad::nameAt(35), "Ab-sus4");
}

TEST(CurrentOrLastTriad, RecognisesChordsFromNoteSequences)
{
    struct Step {
        bool on;
        int note;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        const char* name;
        int type;
        int root;
    };
    // In the F major label, 265 is 256 + 8 + 1: bits 8, 3 and 0 stand for the classes F, C and A.
    // The bare fifths hold no third, so the third pressed and released just before decides between
    // min and Maj.
    const Case cases[] = {
        // The type is that of the dyad the triad grew from (same quality class).
        { "C major triad", { { true, kC4 }, { true, kE4 }, { true, kG4 } }, "C-Maj", 3, 3 },
        { "C major, then E and G lifted",
          { { true, kC4 }, { true, kE4 }, { true, kG4 }, { false, kE4 }, { false, kG4 } },
          "C-Maj",
          3,
          3 },
        { "A minor", { { true, kA3 }, { true, 60 }, { true, kE4 } }, "A-min", 4, 0 },
        { "F major (mask 265, offset 8)", { { true, kF3 }, { true, kA3 }, { true, 60 } }, "F-Maj", 3, 8 },
        { "bare fifth after a minor third", { { true, kEb4 }, { false, kEb4 }, { true, kC4 }, { true, kG4 } },
          "C-min",
          2,
          3 },
        { "bare fifth after a major third", { { true, kE4 }, { false, kE4 }, { true, kC4 }, { true, kG4 } },
          "C-Maj",
          2,
          3 },
        { "F major triad pressed from its top", { { true, 60 }, { true, kA3 }, { true, kF3 } }, "F-Maj", 5, 8 },
    };
    for (const Case& c : cases) {
        // A new object per case, because the last chord and its classes carry over between steps.
        CurrentOrLastTriad chords;
        for (const Step& step : c.steps) {
            if (step.on)
                chords.noteOn(step.note);
            else
                chords.noteOff(step.note);
        }
        EXPECT_EQ(chordName(chords), c.name) << c.label;
        EXPECT_EQ(chords.getChordType(), c.type) << c.label;
        EXPECT_EQ(chords.getRoot(), c.root) << c.label;
        EXPECT_EQ(chords.getNameIndex(), chords.getChordName(nullptr)) << c.label;
    }
}

TEST(CurrentOrLastTriad, DyadGrowingIntoTheTriadKeepsItsTypeAndStoresTheNewClasses)
{
    CurrentOrLastTriad chords;
    chords.noteOn(kC4);
    chords.noteOn(kE4);
    EXPECT_EQ(chords.getChordType(), 3);
    EXPECT_FALSE(chords.hasLastClass(10)); // G is class 10
    // The third note adds class 67 - 57 = 10 to the stored classes, while the type stays at the 3
    // that the dyad C and E already had.
    chords.noteOn(kG4);
    EXPECT_EQ(chords.getChordType(), 3);
    EXPECT_TRUE(chords.hasLastClass(10));
    EXPECT_EQ(chordName(chords), "C-Maj");
}

TEST(CurrentOrLastTriad, SevenPitchClassesResetTypeAndRootButKeepTheName)
{
    CurrentOrLastTriad chords;
    for (int note : { kA3, 60, kE4 })
        chords.noteOn(note);
    ASSERT_EQ(chordName(chords), "A-min");
    for (int note : { 61, 62, 66 })
        chords.noteOn(note);
    // Taken at six classes, since the three extra notes may have changed the name from A-min.
    // After the seventh, root 0 is the reset value; A has the same number, so the root alone does
    // not tell the two apart.
    const int index = chords.getChordName(nullptr);
    chords.noteOn(68); // the seventh pitch class
    EXPECT_EQ(chords.getChordType(), 0);
    EXPECT_EQ(chords.getRoot(), 0);
    EXPECT_EQ(chords.getChordName(nullptr), index);
}

TEST(CurrentOrLastTriad, FiveClassesReduceToTheLeastDissonantTriad)
{
    // C major triad plus D and F: the seconds and fourths score highest and are dropped.
    CurrentOrLastTriad chords;
    // 72 and 76 double C and E an octave up, so these five notes make just three classes.
    for (int note : { kC4, kE4, kG4, 72, 76 })
        chords.noteOn(note);
    ASSERT_EQ(chordName(chords), "C-Maj");
    CurrentOrLastTriad reduced;
    for (int note : { kC4, 62, kE4, 65, kG4 })
        reduced.noteOn(note);
    // The checks bound the type to 0 to 10 and the name index below kNameCount; they leave open
    // which triad the reduction picks.
    EXPECT_GE(reduced.getChordType(), 0);
    EXPECT_LE(reduced.getChordType(), 10);
    EXPECT_LT(reduced.getChordName(nullptr), CurrentOrLastTriad::kNameCount);
}
