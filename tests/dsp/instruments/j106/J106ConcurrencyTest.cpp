/*
 * Drives the synth from several threads at once. The first test lets an audio thread render and
 * play keys while the main thread writes parameters and an idle thread runs, then checks that the
 * changes were reported. The second renders two instances on two threads and checks that the value
 * types of their speed rows stay separate. Event counts are read once the threads have been
 * stopped or joined.
 */
#include "dsp/instruments/j106/J106.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace J106ConcurrencyTestHelpers {
constexpr int kBlock = 128;
constexpr int kRounds = 300;

// Keys played block after block.
void keys(SynthUnit& unit, int k)
{
    // Presses run through 48 to 59. For even k the offset (k + 7) % 12 is odd, so k = 0 releases
    // 55 and k = 6 releases 49, while the even offsets stay down.
    unit.send(SynthMidi::noteOn(48 + k % 12));
    if (k % 2 == 0)
        unit.send(SynthMidi::noteOff(48 + (k + 7) % 12));
}
} // namespace J106ConcurrencyTestHelpers

} // namespace

TEST(J106Concurrency, ParameterChangesAndIdleOnOtherThreadsReachTheEngineOnTheAudioThread)
{
    using J106ConcurrencyTestHelpers::kBlock;
    using J106ConcurrencyTestHelpers::kRounds;
    using J106ConcurrencyTestHelpers::keys;
    SynthUnit unit(new J106(nullptr, nullptr), SynthStream::Settings{48000.0f, kBlock});
    J106& synth = static_cast<J106&>(unit.module());
    SynthAudioThread audio(unit, kBlock, keys);
    SynthIdleThread editor(synth);
    const int rows[] = {J106::kChordModeRecord, J106::kEnvAttack,  J106::kEnvDecay,   J106::kEnvSustain,
                        J106::kEnvRelease,      J106::kEnv2Attack, J106::kEnv2Decay,  J106::kEnv2Sustain,
                        J106::kEnv2Release,     J106::kLfoDelay,   J106::kLfoRamp,    J106::kArpeggiatorOnOff,
                        J106::kLfoSync,         J106::kArpeggiatorSync};
    for (int round = 0; round < kRounds; ++round) {
        // The value steps through 0, 0.25, 0.5, 0.75 and 1 and differs from the row's previous
        // one, so no round repeats a write.
        for (const int row : rows)
            synth.setParameter(row, static_cast<float>((round + row) % 5) / 4.0f);
        synth.getParameterInfo(J106::kLfoSpeed);
        synth.getParameterInfo(J106::kArpeggiatorSpeed);
        std::this_thread::yield();
    }
    // The writing loop may finish before the audio thread has done much, so wait until at least 16
    // blocks have gone by.
    while (audio.blocks() < 16)
        std::this_thread::yield();
    editor.stop();
    audio.stop();
    // 300 rounds over 14 rows make 4200 writes; the bound asks for more than one event a round on
    // average.
    EXPECT_GT(unit.log.count(ObserverEvent::kParameterChanged), kRounds);
}

TEST(J106Concurrency, EachInstanceReportsItsOwnSpeedTypes)
{
    using J106ConcurrencyTestHelpers::kBlock;
    SynthUnit synced(new J106(nullptr, nullptr), SynthStream::Settings{48000.0f, kBlock});
    SynthUnit free(new J106(nullptr, nullptr), SynthStream::Settings{48000.0f, kBlock});
    // One write per instance is enough, because arpeggiator sync starts on and LFO sync starts
    // off.
    synced.module().setParameter(J106::kLfoSync, 1.0f);
    free.module().setParameter(J106::kArpeggiatorSync, 0.0f);
    // The types follow the stored values at once, as a state reader needs, before any block.
    EXPECT_EQ(synced.module().getParameterInfo(J106::kLfoSpeed)->type->getNumSteps(), 17);
    EXPECT_EQ(free.module().getParameterInfo(J106::kArpeggiatorSpeed)->type->getNumSteps(), 0);
    std::thread a([&] { synced.render(4 * kBlock); });
    std::thread b([&] { free.render(4 * kBlock); });
    a.join();
    b.join();
    for (const int row : {J106::kLfoSpeed, J106::kArpeggiatorSpeed}) {
        // Both rows switch to the division list when synced: the synced instance has both
        // synced, the free one neither.
        const vqParameterInfo* s = synced.module().getParameterInfo(row);
        const vqParameterInfo* f = free.module().getParameterInfo(row);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(s->type, f->type) << row;
        EXPECT_EQ(s->type->getNumSteps(), 17) << row;
        EXPECT_EQ(f->type->getNumSteps(), 0) << row;
    }
    // Each instance flipped one sync switch, so one event is due; a second could come from its
    // neighbour.
    EXPECT_EQ(synced.log.count(ObserverEvent::kDescriptorChanged), 1);
    EXPECT_EQ(free.log.count(ObserverEvent::kDescriptorChanged), 1);
}
