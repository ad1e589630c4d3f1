/*
 * Drives a prepared synth through six rounds of parameter changes, notes, controllers and
 * rendering while a counter watches for heap allocations, and expects none. Setup and a first
 * render come before the counting starts, so whatever they allocate is not held against the synth.
 * The assertions follow once counting has ended.
 */
#include "tests/dsp/instruments/obsynth/OBSynthTestKit.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using ObTest::kBlock;

TEST(OBSynthAllocation, MidiProcessorsOversamplingAndDeferredEffectsAllocateNothingOncePrepared)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kPolyphony, 1.0f);
    synth.setParameter(OBSynth::kUnisonVoices, 1.0f);
    synth.setParameter(OBSynth::kArpeggiatorSync, 0.0f);
    synth.setParameter(OBSynth::kArpeggiatorSpeed, 0.7f);
    synth.setParameter(OBSynth::kSyncToDaw, 0.0f);
    for (int s = 0; s < 8; ++s)
        synth.setParameter(OBSynth::kStepNoteFirst + s, ObTest::step(48 + 3 * s, 129));
    unit.render(2 * kBlock);
    // Kept for comparison at the end: an unchanged capacity shows that the list of held keys did
    // not have to grow.
    const std::size_t heldReserve = synth.getArp().getHeld().capacity();
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            // The remainder by 3 rotates the modes: the arpeggiator runs in rounds 0 and 3, the
            // step sequencer in 1 and 4, neither in 2 and 5.
            synth.setParameter(OBSynth::kOversampling, ObTest::step(round % 3, 2));
            synth.setParameter(OBSynth::kArpeggiatorOn, round % 3 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::kStepSequencerOn, round % 3 == 1 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::kStepSequencerPlayback, round % 3 == 1 ? 1.0f : 0.0f);
            // Unison climbs from 0 to 5 of 7 while polyphony falls from 8 to 3 of 8, so the two
            // change against each other.
            synth.setParameter(OBSynth::kUnisonVoices, ObTest::step(round % 8, 7));
            synth.setParameter(OBSynth::kPolyphony, ObTest::step(8 - round, 8));
            synth.setParameter(OBSynth::kGlobalLfoSync, static_cast<float>(round % 2));
            synth.setParameter(OBSynth::kVoiceLfoSync, static_cast<float>((round + 1) % 2));
            synth.setParameter(OBSynth::kGlideTimeMode, static_cast<float>(round % 2));
            synth.setParameter(OBSynth::kPanSpread, 0.2f * static_cast<float>(round));
            synth.setParameter(OBSynth::kKeyTrackVoicePan, 0.1f * static_cast<float>(round));
            synth.setParameter(OBSynth::kVelocityLevelFirst, 0.1f * static_cast<float>(round));
            synth.setParameter(OBSynth::kEnv1Attack, 0.05f * static_cast<float>(round));
            synth.setParameter(OBSynth::kStepSequencerShiftLeft, 1.0f);
            for (int k = 0; k < 70; ++k)
                unit.send(SynthMidi::noteOn(30 + k, 100, k * 7));
            SynthMidi::sendRaw(synth, 0x90, 72, 90);
            SynthMidi::sendRaw(synth, 0x80, 72, 0);
            // Controller 64 is the sustain pedal: down in even rounds, up in odd ones.
            unit.send(SynthMidi::controller(64, round % 2 == 0 ? 127 : 0));
            unit.send(SynthMidi::controller(1, round * 20));
            unit.send(SynthMidi::pitchBend(0.3f * static_cast<float>(round % 3), 2, 2));
            unit.send(SynthMidi::channelPressure(round * 20));
            unit.render(8 * kBlock);
            // Called inside the counted scope, so work put off until idle must not allocate
            // either.
            synth.idle();
            // Only keys 30, 32 up to 98 are released; the odd ones get no note-off here and stay
            // down into the next round.
            for (int k = 0; k < 70; k += 2)
                unit.send(SynthMidi::noteOff(30 + k));
            unit.render(8 * kBlock);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(synth.getArp().getHeld().capacity(), heldReserve);
    EXPECT_LE(synth.getArp().getHeld().size(), static_cast<std::size_t>(Midi::Arp::kMaxHeld));
    // Guards against an empty pass, since a synth that played nothing would also allocate nothing.
    EXPECT_GT(unit.log.started(), 0);
}
