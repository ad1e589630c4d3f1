/*
 * Drives a prepared synth through eight rounds of parameter changes, events, raw MIDI bytes, voice
 * stealing and batches, all inside a counting scope, and then puts a bare note list through four
 * modes. The total is read while the scope is still open and checked after it closes, so whatever
 * the assertions allocate stays out of the count. Rendering 1024 frames before the scope opens
 * keeps first-run work out too.
 */
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(Z5DaxSynthDemoAllocation, TheAudioPathTheOwnersDutiesAndTheBatchHalvesAllocateNothing)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), SynthStream::Settings{48000.0f, 256});
    Z5DaxSynthDemo& demo = static_cast<Z5DaxSynthDemo&>(unit.module());
    unit.render(1024); // once prepared and run
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            demo.setParameter(Z5DaxSynthDemo::kPolyphony, static_cast<float>(round % 8) / 7.0f);
            demo.setParameter(Z5DaxSynthDemo::kRepeatedNotes, static_cast<float>(round % 3) / 2.0f);
            for (int k = 0; k < 20; ++k)
                unit.send(SynthMidi::noteOn(40 + k + round, 100, k * 7));
            unit.send(SynthMidi::controller(64, round % 2 == 0 ? 127 : 0, 9));
            unit.send(SynthMidi::pitchBend(0.3f * static_cast<float>(round % 3), 2, 2, 30));
            unit.send(SynthMidi::channelPressure(50));
            unit.send(SynthMidi::keyPressure(60, 40));
            SynthMidi::sendRaw(demo, 0x90, 70, 90);
            SynthMidi::sendRaw(demo, 0x80, 70, 0);
            SynthMidi::sendRaw(demo, 0xB0, 1, static_cast<std::uint8_t>(round));
            unit.block(256);
            // Only even steps are released. Round 0 leaves keys 41, 43 and so on up to 59 held,
            // and round 1 plays 41 to 60, so ten held keys are struck again and the repeated-note
            // modes come into play.
            for (int k = 0; k < 20; k += 2)
                unit.send(SynthMidi::noteOff(40 + k + round));
            unit.block(256);
            demo.stealVoice(round % 5, round % 2 == 0);
            demo.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0);
            demo.setParameter(Z5DaxSynthDemo::kOutputVolume, 0.3f);
            unit.block(256);
            demo.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0);
            demo.tempoChanged(TransportChange::kTempo, 0.0);
            unit.block(256);
            if (round == 3)
                unit.send(SynthMidi::controller(120, 0));
        }
        NotePriorityList list;
        for (int mode = 0; mode < 4; ++mode) {
            list.setMode(mode);
            list.noteOn(SynthMidi::noteOn(60));
            list.noteOff(60);
            list.remove(61);
            list.getNote(0);
            list.clear();
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // A synth that never played would also allocate nothing; this makes sure notes did start.
    EXPECT_GT(unit.log.started(), 0);
}
