// Notes far outside the MIDI range fed many times: the lists must never write past their
// 128 entries. Runs under AddressSanitizer.

#include "dsp/blocks/notes/HeldNotes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Ysk::Z5M;

TEST(HeldNotesSanitized, OutOfRangeNotesNeverGrowTheList)
{
    constexpr int kRounds = 1000;
    auto plain = std::make_unique<HeldNotes>();
    auto sustain = std::make_unique<HeldNotes_withSustain>();
    auto chords = std::make_unique<CurrentOrLastTriad>();
    HeldNotes* lists[] = { plain.get(), sustain.get(), chords.get() };
    for (int round = 0; round < kRounds; ++round) {
        for (HeldNotes* list : lists) {
            list->noteOn(200);
            list->noteOn(-5);
            list->noteOn(round % HeldNotes::kMaxNotes);
            ASSERT_LE(list->getCount(), HeldNotes::kMaxNotes);
        }
    }
    for (HeldNotes* list : lists)
        EXPECT_EQ(list->getCount(), HeldNotes::kMaxNotes);
}
