/*
 * Plays notes, controllers, bends, raw status bytes, parameter changes and voice steals through a
 * VintageBassline inside an allocation-counting scope and expects a count of zero.
 */
#include "dsp/instruments/bassline/VintageBassline.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>


using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(VintageBasslineAllocation, TheAudioPathAndTheOwnersCallsAllocateNothing)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), SynthStream::Settings{48000.0f, 256});
    VintageBassline& bass = static_cast<VintageBassline&>(unit.module());
    // Rendering once before the scope opens keeps any first-use setup out of the count.
    unit.render(1024);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            unit.send(SynthMidi::noteOn(40 + round, 100, 10));
            unit.send(SynthMidi::noteOn(47 + round, 90, 100));
            unit.send(SynthMidi::controller(1, 60, 20));
            unit.send(SynthMidi::pitchBend(0.5f, 2, 2, 50));
            unit.send(SynthMidi::noteOff(47 + round, 200));
            unit.block(256);
            SynthMidi::sendRaw(bass, 0x90, 52, 80);
            SynthMidi::sendRaw(bass, 0x80, 52, 0);
            bass.setParameter(VintageBassline::kCutoff, 0.1f * static_cast<float>(round));
            unit.block(256);
            unit.send(SynthMidi::noteOff(40 + round));
            unit.render(4096);
            // Over the six rounds the first argument runs 0, 1, 2, 3, 4, 0 and the flag is true in
            // the even ones.
            bass.stealVoice(round % 5, round % 2 == 0);
            if (round == 2)
                unit.send(SynthMidi::controller(123, 0, 30));
            unit.block(256);
        }
        // The count is read while the scope is open and checked after it has closed, which keeps
        // the check itself out of it.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
