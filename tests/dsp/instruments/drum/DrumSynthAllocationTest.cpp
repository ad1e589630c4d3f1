// The drum's audio thread allocates nothing: hits, chokes, the hand-over to the background voice,
// recording and playback of the cache, controllers 120 and 123 and the installation of a staged kit.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace Felu::Test {
namespace {

TEST(DrumSynthAllocation, TheAudioPathAllocatesNothing)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    p.folder.writeKit("Kick", "Ninety", drumKickKit({{DrumRow::kKDecay, 0.2f}}),
                      "ParamOffset\t16\nMacro\t0\tParam\t10\t0\t1\t0\tDef\t0.5\tPunch\n");
    Drum* d = p.add();
    p.useKit(drumKickKit({{DrumRow::kKDecay, 0.2f}}), "ParamOffset\t16\nMacro\t0\tParam\t10\t0\t1\t0\tDef\t0.5\tPunch\n");
    p.render(0.1);
    // The next kit is read here, off the audio thread; the block below installs it.
    p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep(1));
    d->idle();
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        p.driver.block(512);  // installs the staged kit
        p.hit();              // records
        p.render(0.05);
        p.hit();              // chokes the recording voice: hand-over to the background voice
        p.render(3.0);
        p.hit();              // plays the cache
        p.render(0.05);
        p.set(DrumRow::kMacro1, 0.8f);
        p.hit(48);            // live again, choking the playback
        p.render(0.05);
        p.driver.midi(0xB0, 123, 0);
        p.hit(40);
        p.render(0.02);
        p.driver.midi(0xB0, 120, 0);
        p.render(0.1);
        allocations = scope.allocations();
    }
    EXPECT_EQ(d->getCurrentModel(), 1);
    EXPECT_EQ(allocations, 0u);
}

} // namespace
} // namespace Felu::Test
