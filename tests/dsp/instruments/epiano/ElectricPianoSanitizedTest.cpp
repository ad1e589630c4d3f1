/*
 * Runs the piano through situations where memory handling matters: voice blocks too small for its
 * notes, removal from a patch, very long blocks and a busy audio path. Several cases check little
 * by themselves and depend on AddressSanitizer to report bad accesses or deletes, while the last
 * one counts allocations itself.
 */
#include "tests/dsp/instruments/epiano/ElectricPianoRig.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>


using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(ElectricPianoSanitized, BlocksTooSmallForItsVoicesRefuseEveryNote)
{
    // Leaves 16 bytes behind the voice header, too few for the piano's note state. It must then
    // refuse notes without even asking for a voice.
    PianoPatch p(512, sizeof(Z5Voice) + 16);
    Piano* piano = p.add();
    ASSERT_NE(piano, nullptr);
    EXPECT_FALSE(piano->playsNotes());
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.render(4096);
    EXPECT_EQ(p.voices(), 0);
    EXPECT_EQ(p.driver.log.count(ObserverEvent::kVoiceRequest), 0);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.0f);
}

TEST(ElectricPianoSanitized, DeletingThePianoFreesTheTremolosForwarderAndLeavesItsOwnObserverAlone)
{
    {
        PianoPatch p;
        ASSERT_NE(p.add(), nullptr);
        p.driver.prepare();
        // Switching sync both ways sends descriptor changes from the tremolo through its forwarder
        // before the piano goes.
        p.set(Piano::kTremoloSync, 0.0f);
        p.set(Piano::kTremoloSync, 1.0f);
        p.driver.midi(0x90, 60, 100);
        p.driver.render(2048);
        EXPECT_TRUE(p.driver.patch.removePart(0));
        p.driver.render(512);
        p.driver.patch.idle();
    }
    SUCCEED() << "AddressSanitizer reports a double or missing delete";
}

TEST(ElectricPianoSanitized, AThirtyThousandFrameBlockWithNoiseStaysInsideItsSlots)
{
    PianoPatch p(30000);
    ASSERT_NE(p.add(), nullptr);
    p.set(Piano::kNoiseMix, 1.0f);
    // The top of the row allows 16 voices, so the six notes can all sound at once.
    p.set(Piano::kPolyphony, 1.0f);
    p.driver.prepare();
    for (int k = 0; k < 6; ++k)
        p.driver.midi(0x90, static_cast<std::uint8_t>(40 + 5 * k), 127);
    p.driver.render(60000);
    EXPECT_TRUE(allFiniteAndNormal(p.driver.out.left));
}

TEST(ElectricPianoAllocation, TheAudioPathAllocatesNothing)
{
    PianoPatch p(256);
    Piano* piano = p.add();
    ASSERT_NE(piano, nullptr);
    p.driver.prepare();
    // Warms up outside the counted scope, so that first-block work is not counted.
    p.driver.render(1024);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            for (int k = 0; k < 6; ++k)
                p.driver.midi(0x90, static_cast<std::uint8_t>(40 + k + round), 100, k * 10);
            // The pedal is down in even rounds and up in odd ones, so note-offs meet both cases.
            p.driver.midi(0xB0, 64, round % 2 == 0 ? 127 : 0, 20);
            p.driver.midi(0xE0, 0, static_cast<std::uint8_t>(64 + round));
            p.driver.render(512);
            // Only every other key is released; the rest keep sounding and voices pile up over the
            // rounds.
            for (int k = 0; k < 6; k += 2)
                p.driver.midi(0x80, static_cast<std::uint8_t>(40 + k + round), 0);
            piano->stealVoice(round % 5, round % 2 == 0);
            p.driver.render(512);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
