/*
 * Counts heap allocations while a prepared synth takes MIDI, parameter edits, transport changes,
 * idle calls and rendering. Setup and a first render happen before counting starts. Eight rounds
 * then vary the arpeggiator, the LFO and the sequencer, so that many combinations of their states
 * are covered.
 */
#include "dsp/instruments/sh101/Sh101.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Ysk::Z5M::SH101::Sh101;

TEST(Sh101EngineAllocation, MidiTheArpeggiatorTheSequencerAndProcessAllocateNothingOncePrepared)
{
    SynthStream::Settings settings{48000.0f, 256};
    settings.playing = true;
    SynthUnit unit(new Sh101(nullptr, nullptr), settings);
    Sh101& synth = static_cast<Sh101&>(unit.module());
    synth.setParameter(Sh101::kLofiOnOff, 1.0f);
    synth.setParameter(Sh101::kDecimatorAmount, 0.3f);
    synth.setParameter(Sh101::kBitCrushAmount, 0.4f);
    synth.setParameter(Sh101::kStepSequencerClockSource, 1.0f);
    synth.setParameter(Sh101::kStepSequencerStepSpeed, 1.0f);
    // Rendered outside the counted scope, so work done only on the first blocks is not charged to
    // the rounds.
    unit.render(1024);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            // The two cycles differ in length, so the three switches change in shifting order:
            // rounds 0 and 1 turn on the first and second, round 2 turns off the third, round 5
            // turns it on.
            synth.setParameter(Sh101::kArpeggiatorUp + round % 3, round % 4 < 2 ? 1.0f : 0.0f);
            synth.setParameter(Sh101::kVcaEnvTrig, static_cast<float>(round % 3) / 2.0f);
            synth.setParameter(Sh101::kLfoSync, static_cast<float>((round + 1) % 2));
            synth.setParameter(Sh101::kLfoShape, static_cast<float>(round) / 8.0f);
            for (int k = 0; k < 6; ++k)
                unit.send(SynthMidi::noteOn(48 + k + round, 100, k * 9));
            SynthMidi::sendRaw(synth, 0x90, 72, 90);
            SynthMidi::sendRaw(synth, 0x80, 72, 0);
            // Controller 64 is the sustain pedal, down on even rounds, so the note-offs further
            // down arrive both with and without it held.
            unit.send(SynthMidi::controller(64, round % 2 == 0 ? 127 : 0));
            unit.send(SynthMidi::controller(1, round * 10));
            unit.send(SynthMidi::pitchBend(0.25f * static_cast<float>(round % 3), 2, 2));
            unit.render(2048);
            // Record a few steps, then play them back.
            synth.setParameter(Sh101::kStepSequencerRecord, 1.0f);
            unit.render(256);
            for (int k = 0; k < 6; ++k)
                unit.send(SynthMidi::noteOn(60 + k));
            synth.setParameter(Sh101::kStepSequencerTie, 1.0f);
            unit.render(256);
            synth.setParameter(Sh101::kStepSequencerPlayback, 1.0f);
            synth.setParameter(Sh101::kStepSequencerTimeShiftRight, 1.0f);
            unit.render(4096);
            synth.tempoChanged(TransportChange::kPositionMoved, 1.0);
            synth.idle();
            // Releases the same six keys this round pressed at its start, for example 50 to 55 in
            // round 2.
            for (int k = 0; k < 6; ++k)
                unit.send(SynthMidi::noteOff(48 + k + round));
            synth.setParameter(Sh101::kStepSequencerClear, 1.0f);
            unit.render(2048);
            synth.idle();
        }
        // Read while the scope is still alive, but checked after it closes, so the test
        // framework's own allocations stay out of the count.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Shows that notes really started; a synth that did nothing would also count zero.
    EXPECT_GT(unit.log.started(), 0);
}
