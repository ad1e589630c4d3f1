/*
 * Checks a fixed-size list of held keys that decides which key sounds under a priority mode. The
 * mode rules run from a scenario table: each row sets a mode, plays presses and releases, and
 * compares every answer and then the keys left, oldest first. The other tests cover a full list,
 * the stored message and heap use.
 */
#include "dsp/blocks/notes/NotePriorityList.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using Ysk::Z5M::NotePriorityList;
using Ysk::Z5M::Z5MidiEvent;

namespace {

Z5MidiEvent noteOf(int key, int velocity = 100)
{
    Z5MidiEvent e;
    e.code = Ysk::Z5M::MidiEventCode::kNoteOn;
    e.data1 = static_cast<std::uint8_t>(key);
    e.data2 = static_cast<std::uint8_t>(velocity);
    e.gain = 0.5f;
    return e;
}

std::vector<int> keysOf(const NotePriorityList& list)
{
    std::vector<int> keys;
    for (int i = 0; i < list.size(); ++i)
        keys.push_back(list.getNote(i)->data1);
    return keys;
}

// One step of a scenario: press (answer expected) or release (key answered, −1 for null).
struct Step {
    bool press;
    int key;
    int expected; // press: 1 sounds, 0 not; release: the key that has priority, −1 none
};

struct Scenario {
    const char* name;
    int mode;
    std::vector<Step> steps;
    std::vector<int> heldAfter;
};

} // namespace

TEST(NotePriorityList, AnswersEachModeAsItsPriorityRuleSays)
{
    // The key order in a row is what tells the modes apart. For mode 7, pressing 58 after 60 and
    // 55 answers 1, which first, lowest and highest would each refuse, and releasing 58 falls back
    // to 55, the newest, not to 60.
    const Scenario scenarios[] = {
        {"last: every press sounds, release falls back to the newest", NotePriorityList::kLast,
         {{true, 60, 1}, {true, 64, 1}, {true, 67, 1}, {false, 67, 64}, {false, 60, 64}},
         {64}},
        {"re-press moves to newest, size unchanged", NotePriorityList::kLast,
         {{true, 60, 1}, {true, 64, 1}, {true, 60, 1}},
         {64, 60}},
        {"release of an unheld key answers the priority key", NotePriorityList::kLast,
         {{true, 60, 1}, {true, 64, 1}, {false, 50, 64}},
         {60, 64}},
        {"first: only the first key sounds and release falls back to the oldest", NotePriorityList::kFirst,
         {{true, 60, 1}, {true, 64, 0}, {true, 67, 0}, {false, 60, 64}},
         {64, 67}},
        {"lowest", NotePriorityList::kLowest,
         {{true, 60, 1}, {true, 55, 1}, {true, 58, 0}, {false, 55, 58}},
         {60, 58}},
        {"lowest: releasing the sounding key falls back to the lowest held", NotePriorityList::kLowest,
         {{true, 70, 1}, {true, 65, 1}, {true, 68, 0}, {false, 65, 68}},
         {70, 68}},
        {"highest: the same key again with one held", NotePriorityList::kHighest,
         {{true, 60, 1}, {true, 60, 1}, {true, 55, 0}, {true, 72, 1}, {false, 72, 60}},
         {60, 55}},
        {"empty list answers null", NotePriorityList::kLast, {{false, 60, -1}}, {}},
        {"mode 7 acts as last", 7,
         {{true, 60, 1}, {true, 55, 1}, {true, 58, 1}, {false, 58, 55}},
         {60, 55}},
        {"mode -1 acts as last", -1, {{true, 60, 1}, {true, 70, 1}, {false, 70, 60}}, {60}},
    };
    for (const Scenario& s : scenarios) {
        NotePriorityList list;
        list.setMode(s.mode);
        for (const Step& step : s.steps) {
            if (step.press) {
                EXPECT_EQ(list.noteOn(noteOf(step.key)), step.expected == 1) << s.name << " press " << step.key;
            } else {
                const Z5MidiEvent* e = list.noteOff(step.key);
                // -1 stands for null; no key from noteOf can equal it, since the key is cast to an
                // unsigned byte.
                EXPECT_EQ(e == nullptr ? -1 : e->data1, step.expected) << s.name << " release " << step.key;
            }
        }
        // Keys stay in arrival order under lowest and highest too: the first lowest row ends as
        // 60, 58, not sorted by pitch.
        EXPECT_EQ(keysOf(list), s.heldAfter) << s.name;
    }
}

TEST(NotePriorityList, ASeventeenthKeyForgetsTheOldestAndIsNewest)
{
    NotePriorityList list;
    for (int k = 0; k < NotePriorityList::kCapacity; ++k)
        list.noteOn(noteOf(40 + k));
    EXPECT_EQ(list.size(), 16);
    EXPECT_TRUE(list.noteOn(noteOf(90)));
    EXPECT_EQ(list.size(), 16);
    // Keys 40 to 55 fill the 16 places and 90 pushes out 40, so index 0 moves on to 41. Indices 16
    // and -1 lie outside the list and answer null.
    EXPECT_EQ(list.getNote(0)->data1, 41);
    EXPECT_EQ(list.getNote(15)->data1, 90);
    EXPECT_EQ(list.getNote(16), nullptr);
    EXPECT_EQ(list.getNote(-1), nullptr);
}

TEST(NotePriorityList, KeepsTheWholePressingMessageAndForgetsOnClearAndRemove)
{
    NotePriorityList list;
    EXPECT_EQ(list.getNote(0), nullptr);
    EXPECT_EQ(list.size(), 0);
    Z5MidiEvent pressed = noteOf(62, 33);
    pressed.word.transposition = -12;
    pressed.frame = 77;
    list.noteOn(pressed);
    list.noteOn(noteOf(64));
    list.remove(64);
    // 99 is not held, so this must leave the list as it is.
    list.remove(99);
    ASSERT_EQ(list.size(), 1);
    const Z5MidiEvent* kept = list.getNote(0);
    EXPECT_EQ(kept->data2, 33);
    EXPECT_EQ(kept->word.transposition, -12);
    EXPECT_EQ(kept->frame, 77);
    EXPECT_FLOAT_EQ(kept->gain, 0.5f);
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.noteOff(62), nullptr);
}

TEST(NotePriorityList, AllocatesNothing)
{
    NotePriorityList list;
    const Z5MidiEvent a = noteOf(60);
    // The scope opens after the list and the event are built, so it counts what the list's calls
    // allocate and nothing from the setup.
    Felu::Test::CountingAllocator::Scope scope;
    for (int mode = 0; mode < 5; ++mode) {
        list.setMode(mode);
        // Twenty presses overrun the 16 places, so dropping the oldest is measured as well: keys
        // 34 to 49 remain, and 60 then pushes out 34. Keys 35 and 36 are still there to be taken
        // out.
        for (int k = 0; k < 20; ++k)
            list.noteOn(noteOf(30 + k));
        list.noteOn(a);
        list.noteOff(35);
        list.remove(36);
        list.getNote(2);
        list.clear();
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
