/*
 * Checks the growing, reusing and freeing of a list of VST 2 events. Messages go in through
 * addEvent, and the tests read the raw records back through the pointers a plug-in would follow.
 * Capacity moves in steps of 32 and survives clear, so a slot's record is used again for whatever
 * kind of message comes next; several tests therefore fill a slot, clear, and refill it to look
 * for leftovers.
 */
#include "shell/VstEventList.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using juce::VstEventList;

namespace {

const unsigned char kNoteOn[] = {0x90, 60, 100};
const unsigned char kSysex[] = {0xF0, 1, 2, 3, 4, 0xF7};
const unsigned char kProgramChange[] = {0xC0, 5};

// The list's entries live past the declared two-element array, as in every VST 2 event list.
VstEvent* entryAt(const VstEventList& list, int index)
{
    // Stepping through a pointer keeps an index above 1 from being applied to the declared array
    // itself.
    VstEvent* const* entries = list.events()->events;
    return *(entries + index);
}

const VstMidiEvent& midiAt(const VstEventList& list, int index)
{
    return *reinterpret_cast<const VstMidiEvent*>(entryAt(list, index));
}

// Valid just for a slot last filled with a sysex message; the cast does not check the type.
const VstMidiSysexEvent& sysexAt(const VstEventList& list, int index)
{
    return *reinterpret_cast<const VstMidiSysexEvent*>(entryAt(list, index));
}

} // namespace

// The request is rounded down to a multiple of 32 and one step is added: 300 gives 288 + 32 = 320,
// and an exact 32 already gives 64.
TEST(VstEventList, GrowsToTheNextStepAboveTheRequestRoundedDownToThirtyTwo)
{
    struct Case {
        int request;
        int capacity;
    };
    const Case cases[] = {{1, 32}, {31, 32}, {32, 64}, {256, 288}, {300, 320}};

    for (const auto& c : cases) {
        VstEventList list;
        list.ensureSize(c.request);
        EXPECT_EQ(list.capacity(), c.capacity) << c.request;
        ASSERT_NE(list.events(), nullptr);
        EXPECT_EQ(list.events()->numEvents, 0);

        // Every slot owns a zeroed MIDI record.
        for (int i = 0; i < list.capacity(); ++i) {
            EXPECT_EQ(midiAt(list, i).type, kVstMidiType);
            EXPECT_EQ(midiAt(list, i).byteSize, 32);
        }
    }
}

TEST(VstEventList, NeverShrinksAndAddingPastTheCapacityGrowsByAStep)
{
    VstEventList list;
    list.ensureSize(256);
    list.ensureSize(10);
    EXPECT_EQ(list.capacity(), 288);

    // The 300 events outgrow the 288 slots on the way, so the last one also shows that adding goes
    // on correctly after the growth.
    for (int i = 0; i < 300; ++i)
        list.addEvent(kNoteOn, 3, i);
    EXPECT_EQ(list.capacity(), 320);
    EXPECT_EQ(list.size(), 300);
    EXPECT_EQ(list.events()->numEvents, 300);
    EXPECT_EQ(midiAt(list, 299).deltaFrames, 299);
}

TEST(VstEventList, ReusesItsRecordsWithoutAllocatingAfterClear)
{
    VstEventList list;
    for (int i = 0; i < 300; ++i)
        list.addEvent(kNoteOn, 3, i);

    // Counting starts after the list has grown, so it covers just the clear and the refill.
    Felu::Test::CountingAllocator::Scope scope;
    list.clear();
    EXPECT_EQ(list.events()->numEvents, 0);
    for (int i = 0; i < 3; ++i)
        list.addEvent(kNoteOn, 3, i);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(list.capacity(), 320);
    EXPECT_EQ(list.events()->numEvents, 3);
}

TEST(VstEventList, TurnsASlotIntoSysexAndBackWithCleanFields)
{
    VstEventList list;
    list.addEvent(kNoteOn, 3, 7);
    // Clearing sends the next event back to slot 0, so the same slot changes its kind twice.
    list.clear();

    list.addEvent(kSysex, 6, 9);
    const auto& sysex = sysexAt(list, 0);
    EXPECT_EQ(sysex.type, kVstSysExType);
    EXPECT_EQ(sysex.byteSize, 48);
    EXPECT_EQ(sysex.deltaFrames, 9);
    EXPECT_EQ(sysex.flags, 0);
    EXPECT_EQ(sysex.dumpBytes, 6);
    EXPECT_EQ(sysex.resvd1, 0);
    EXPECT_EQ(sysex.resvd2, 0);
    ASSERT_NE(sysex.sysexDump, nullptr);
    EXPECT_EQ(std::memcmp(sysex.sysexDump, kSysex, 6), 0);
    list.clear();

    list.addEvent(kNoteOn, 3, 11);
    const auto& midi = midiAt(list, 0);
    EXPECT_EQ(midi.type, kVstMidiType);
    EXPECT_EQ(midi.byteSize, 32);
    EXPECT_EQ(midi.deltaFrames, 11);
    EXPECT_EQ(midi.noteLength, 0);
    EXPECT_EQ(midi.noteOffset, 0);
    EXPECT_EQ(midi.detune, 0);
    EXPECT_EQ(midi.noteOffVelocity, 0);
    // midiData holds plain char; where that is signed, 0x90 would read as -112 without the cast.
    EXPECT_EQ((unsigned char) midi.midiData[0], 0x90);
    EXPECT_EQ(midi.midiData[1], 60);
    EXPECT_EQ(midi.midiData[2], 100);
}

// The note leaves 100 in the third byte. The program change has two bytes, so that 100 would
// remain if the rest were not zeroed.
TEST(VstEventList, ZeroesTheDataBytesPastAShortMessage)
{
    VstEventList list;
    list.addEvent(kNoteOn, 3, 0);
    list.clear();
    list.addEvent(kProgramChange, 2, 0);

    const auto& midi = midiAt(list, 0);
    EXPECT_EQ((unsigned char) midi.midiData[0], 0xC0);
    EXPECT_EQ(midi.midiData[1], 5);
    EXPECT_EQ(midi.midiData[2], 0);
    EXPECT_EQ(midi.midiData[3], 0);
}

TEST(VstEventList, FreeingReleasesEverythingAndStartsOver)
{
    VstEventList list;
    list.addEvent(kSysex, 6, 0);
    list.freeEvents();
    // Until the next add there is no record to read.
    EXPECT_EQ(list.events(), nullptr);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.size(), 0);

    list.addEvent(kNoteOn, 3, 1);
    EXPECT_EQ(list.capacity(), 32);
}
