/*
 * Checks that a prepared FMBass handles parameter changes, MIDI, block processing, voice service
 * and stealing without touching the heap.
 */
#include "dsp/instruments/fmbass/FMBass.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(FMBassAllocation, MidiServiceProcessAndParametersAllocateNothingOncePrepared)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), SynthStream::Settings{ 48000.0f, 256 });
    FMBass& bass = static_cast<FMBass&>(unit.module());
    // Rendering comes before the counting scope so that memory taken during preparation and the
    // first blocks is not counted.
    unit.render(1024);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 12; ++round) {
            // The stride runs from 1 to 5, so rounds 0, 5 and 10 write every row and the others a
            // sparser set. Values go from 0.0 to 1.0 in tenths.
            for (int index = 0; index < FMBass::kParameterCount; index += 1 + round % 5)
                bass.setParameter(index, static_cast<float>((index * 7 + round) % 11) / 10.0f);
            for (int k = 0; k < 8; ++k)
                unit.send(SynthMidi::noteOn(30 + k * 5 + round, 20 + k * 13, k * 9));
            unit.send(SynthMidi::controller(1, round * 10, 3));
            unit.send(SynthMidi::controller(11, 100, 5));
            unit.send(SynthMidi::pitchBend(-0.5f, 2, 12, 12));
            unit.send(SynthMidi::keyPressure(40, 30));
            unit.send(SynthMidi::channelPressure(70));
            SynthMidi::sendRaw(bass, 0x90, 60, 90);
            unit.block(256);
            for (int k = 0; k < 8; k += 2)
                unit.send(SynthMidi::noteOff(30 + k * 5 + round));
            SynthMidi::sendRaw(bass, 0x80, 60, 0);
            unit.block(256);
            bass.serviceVoices(256);
            bass.stealVoice(round % 5, round % 2 == 0);
            unit.block(256);
        }
        // The count is copied out while the scope is alive, and the checks run after it closes, so
        // their own allocations stay out of the count.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Without a started voice, a count of zero would prove little.
    EXPECT_GT(unit.log.started(), 0);
}
