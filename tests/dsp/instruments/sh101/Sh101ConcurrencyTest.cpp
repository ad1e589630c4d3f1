/*
 * Plays a running step sequence on an audio thread while the test thread edits parameters and a
 * second helper thread idles the same synth. The sequence is set up before either helper starts,
 * so the threads meet an engine that is already configured. The event log is read only after both
 * have been stopped.
 */
#include "dsp/instruments/sh101/Sh101.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Ysk::Z5M::SH101::Sh101;

namespace {
namespace Sh101ConcurrencyTestHelpers {
constexpr int kBlock = 128;
constexpr int kRounds = 300;

// Keys played block after block: they transpose the running sequence.
void keys(SynthUnit& unit, int k)
{
    // A note-off repeats the pitch of the note-on four calls earlier: k = 8 starts 55 + 8 = 63,
    // and k = 12 ends 55 + (12 - 4) % 12 = 63.
    if (k % 8 == 0)
        unit.send(SynthMidi::noteOn(55 + k % 12));
    if (k % 8 == 4)
        unit.send(SynthMidi::noteOff(55 + (k - 4) % 12));
}
} // namespace Sh101ConcurrencyTestHelpers

} // namespace

TEST(Sh101Concurrency, EnvelopeAndSequenceEditsAndIdleOnOtherThreadsReachTheEngineOnTheAudioThread)
{
    using Sh101ConcurrencyTestHelpers::kBlock;
    using Sh101ConcurrencyTestHelpers::kRounds;
    using Sh101ConcurrencyTestHelpers::keys;
    SynthStream::Settings settings{48000.0f, kBlock};
    settings.playing = true;
    SynthUnit unit(new Sh101(nullptr, nullptr), settings);
    Sh101& synth = static_cast<Sh101&>(unit.module());
    for (int s = 0; s < 16; ++s)
        synth.setParameter(Sh101::kFirstStepNote + s, static_cast<float>(48 + s) / 129.0f);
    synth.setParameter(Sh101::kStepSequencerNumPlaybackSteps, 14.0f / 126.0f);
    synth.setParameter(Sh101::kStepSequencerClockSource, 1.0f);
    synth.setParameter(Sh101::kStepSequencerStepSpeed, 1.0f); // "32": 750 samples a step
    synth.setParameter(Sh101::kStepSequencerPlayback, 1.0f);
    SynthAudioThread audio(unit, kBlock, keys);
    SynthIdleThread editor(synth);
    const int rows[] = {Sh101::kEnvAttack,          Sh101::kEnvDecay,
                        Sh101::kEnvSustain,         Sh101::kEnvRelease,
                        Sh101::kStepSequencerClear, Sh101::kStepSequencerTimeShiftLeft,
                        Sh101::kStepSequencerTie,   Sh101::kFirstStepNote + 3,
                        Sh101::kLfoSync,            Sh101::kVcaEnvTrig};
    for (int round = 0; round < kRounds; ++round) {
        // Adding the row staggers the values, and five rounds take a row through 0, 0.25, 0.5,
        // 0.75 and 1.
        for (const int row : rows)
            synth.setParameter(row, static_cast<float>((round + row) % 5) / 4.0f);
        synth.getParameterInfo(Sh101::kLfoSpeed);
        std::this_thread::yield();
    }
    // The edits may finish before much audio has run, so wait for 64 blocks before stopping.
    while (audio.blocks() < 64)
        std::this_thread::yield();
    editor.stop();
    audio.stop();
    // The loop alone makes 10 * 300 = 3000 edits, so this floor is a loose one.
    EXPECT_GT(unit.log.count(ObserverEvent::kParameterChanged), kRounds);
    EXPECT_GT(unit.log.started(), 0);
}
