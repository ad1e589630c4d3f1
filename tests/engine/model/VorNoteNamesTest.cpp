/*
 * Checks the note-name formatter on its own, then through a project, whose description supplies
 * the octave offset.
 */
#include "engine/model/VorNoteNames.h"

#include "engine/content/VorProject.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestInstrument.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(VorNoteNames, FormatsTheNameAndTheOffsetOctave)
{
    struct Case {
        int note;
        int offset;
        const char* name;
    };
    // The octave is the note divided by 12, rounded down, plus the offset: 70 gives 5 with
    // remainder 10, so A#, and 5 - 6 = -1. Values above 127 follow the same rule: 255 is 21 * 12 +
    // 3, hence D#21.
    const Case cases[] = { { 60, -2, "C3" },   { 61, 0, "C#5" }, { 11, -2, "B-2" }, { 0, 0, "C0" },
                           { 127, -1, "G9" }, { 255, 0, "D#21" }, { 70, -6, "A#-1" } };
    for (const auto& c : cases)
        EXPECT_EQ(VorNoteNames::formatNoteName(static_cast<std::uint8_t>(c.note), c.offset), c.name) << c.note;
}

TEST(VorNoteNames, TheDisplayOffsetComesFromTheDescription)
{
    ScopedManualTime time;
    EXPECT_EQ(VorNoteNames::getNoteDisplayOffset(nullptr), 0);
    EXPECT_EQ(VorNoteNames::getNoteName(nullptr, 60), "C5");

    // A project whose description lacks the field behaves like no project at all.
    TestInstrument withoutDescription;
    EXPECT_EQ(VorNoteNames::getNoteDisplayOffset(withoutDescription.getProject()), 0);

    TestInstrument described(R"({"midiNoteDisplayOffset": -2})");
    EXPECT_EQ(VorNoteNames::getNoteDisplayOffset(described.getProject()), -2);
    EXPECT_EQ(VorNoteNames::getNoteName(described.getProject(), 60), "C3");
}
