/*
 * Runs a prepared synth through eight rounds of parameter changes, MIDI and rendering while a
 * counting scope is open, and expects a count of zero. Construction, the first settings and the
 * first render come before the scope opens, so their allocations stay out. The count is copied out
 * inside the scope, and the checks follow its end so that they add nothing to it.
 */
#include "dsp/instruments/j106/J106.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(J106Allocation, MidiTheArpeggiatorProcessAndParametersAllocateNothingOncePrepared)
{
    SynthUnit unit(new J106(nullptr, nullptr), SynthStream::Settings{48000.0f, 256});
    J106& synth = static_cast<J106&>(unit.module());
    synth.setParameter(J106::kChorusMode1, 1.0f);
    synth.setParameter(J106::kChorusNoiseOnOff, 1.0f);
    synth.setParameter(J106::kPolyphony, 1.0f);
    unit.render(1024);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            // Rounds 0, 1, 4 and 5 run the arpeggiator; rounds 2 and 6 switch it off again with
            // notes still going.
            synth.setParameter(J106::kArpeggiatorOnOff, round % 4 < 2 ? 1.0f : 0.0f);
            synth.setParameter(J106::kArpeggiatorSync, static_cast<float>(round % 2));
            synth.setParameter(J106::kArpeggiatorMode, static_cast<float>(round % 8) / 7.0f);
            synth.setParameter(J106::kOscVoiceMode, static_cast<float>(round % 3) / 2.0f);
            synth.setParameter(J106::kLfoSync, static_cast<float>((round + 1) % 2));
            synth.setParameter(J106::kChordModeRecord, 1.0f);
            for (int k = 0; k < 12; ++k)
                unit.send(SynthMidi::noteOn(48 + k + round, 100, k * 9));
            SynthMidi::sendRaw(synth, 0x90, 72, 90);
            SynthMidi::sendRaw(synth, 0x80, 72, 0);
            unit.send(SynthMidi::controller(64, round % 2 == 0 ? 127 : 0));
            unit.send(SynthMidi::controller(1, round * 10));
            unit.send(SynthMidi::pitchBend(0.25f * static_cast<float>(round % 3), 2, 2));
            unit.render(2048);
            synth.idle();
            for (int k = 0; k < 12; k += 2)
                unit.send(SynthMidi::noteOff(48 + k + round));
            unit.render(2048);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Rules out an empty pass, since a synth that played nothing would also allocate nothing.
    EXPECT_GT(unit.log.started(), 0);
}
