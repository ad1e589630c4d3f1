/*
 * Runs the synth's audio on one thread while other threads change parameters or call idle, to
 * exercise the paths they share. The first test adds an idle thread, the second changes parameters
 * and reads their info from the test thread. Both wait for a minimum of rendered blocks and stop
 * the audio thread before they read the event log.
 */
#include "tests/dsp/instruments/obsynth/OBSynthTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kObConcurrencyBlock = 128;
constexpr int kObConcurrencyRounds = 300;

// Keys played block after block.
void obConcurrencyKeys(SynthUnit& unit, int k)
{
    // Notes cycle through keys 48 to 59. An even k releases an odd offset, five calls after it was
    // struck: key 55 starts at k = 7 and ends at k = 12. Even offsets get no note-off.
    unit.send(SynthMidi::noteOn(48 + k % 12));
    if (k % 2 == 0)
        unit.send(SynthMidi::noteOff(48 + (k + 7) % 12));
}

} // namespace

TEST(OBSynthConcurrency, IdleDropsMomentaryControlsWhileTheArpeggiatorRenders)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), SynthStream::Settings{48000.0f, kObConcurrencyBlock});
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kArpeggiatorOn, 1.0f);
    synth.setParameter(OBSynth::kArpeggiatorSync, 0.0f);
    SynthAudioThread audio(unit, kObConcurrencyBlock, obConcurrencyKeys);
    SynthIdleThread editor(synth);
    for (int round = 0; round < kObConcurrencyRounds; ++round) {
        for (int index : {OBSynth::kStepSequencerTie, OBSynth::kStepSequencerRest, OBSynth::kStepSequencerClear,
                          OBSynth::kStepSequencerShiftLeft, OBSynth::kStepSequencerShiftRight})
            synth.setParameter(index, 1.0f);
        std::this_thread::yield();
    }
    // The rounds can finish before the audio thread has done much, so this waits until notes had
    // time to start.
    while (audio.blocks() < 16)
        std::this_thread::yield();
    // With both threads stopped, the last idle call runs with no other caller beside it.
    editor.stop();
    audio.stop();
    synth.idle();
    EXPECT_GT(unit.log.started(), 0);
}

TEST(OBSynthConcurrency, ParameterChangesFromAnotherThreadTakeEffectOnTheAudioThread)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), SynthStream::Settings{48000.0f, kObConcurrencyBlock});
    OBSynth& synth = ObTest::synthOf(unit);
    SynthAudioThread audio(unit, kObConcurrencyBlock, obConcurrencyKeys);
    const int rows[] = {OBSynth::kPolyphony,     OBSynth::kUnisonVoices,   OBSynth::kOversampling,
                        OBSynth::kPanSpread,     OBSynth::kKeyTrackVoicePan, OBSynth::kVelocityLevelFirst,
                        OBSynth::kVelocityCutoff, OBSynth::kArpeggiatorOn, OBSynth::kStepSequencerOn,
                        OBSynth::kGlobalLfoSync, OBSynth::kVoiceLfoSync,   OBSynth::kGlideTimeMode,
                        OBSynth::kArpeggiatorSync, OBSynth::kEnv1Attack,   OBSynth::kModWheelParameter};
    for (int round = 0; round < kObConcurrencyRounds; ++round) {
        // Values step through 0, 0.25, 0.5, 0.75 and 1. The round shifts each row by one step, so
        // no row gets the same value twice running.
        for (const int row : rows)
            synth.setParameter(row, static_cast<float>((round + row) % 5) / 4.0f);
        synth.getParameterInfo(OBSynth::kGlobalLfoSpeed);
        synth.getParameterInfo(OBSynth::kGlideTime);
        std::this_thread::yield();
    }
    while (audio.blocks() < 16)
        std::this_thread::yield();
    audio.stop();
    // There are 15 rows times 300 rounds, or 4500 calls; more than 300 logged changes are enough
    // to pass.
    EXPECT_GT(unit.log.count(ObserverEvent::kParameterChanged), kObConcurrencyRounds);
}
