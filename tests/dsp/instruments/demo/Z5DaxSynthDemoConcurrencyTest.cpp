/*
 * Renders notes on one thread while the test thread writes parameters, singly or as batches, to
 * the same synth. The note callback goes with the blocks of the audio thread, which is stopped
 * before the event total or the final value is checked, so those checks read settled state.
 */
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kDemoConcurrencyBlock = 128;
constexpr int kDemoConcurrencyRounds = 400;

// Notes coming and going, one change before each block.
void demoConcurrencyNotes(SynthUnit& unit, int k)
{
    // The keys cycle through 48 to 71. Every third call releases the key struck four calls before:
    // k = 6 gives 48 + 26 % 24 = 50, played at k = 2. Keys outside that pattern stay down and are
    // struck again 24 calls later.
    unit.send(SynthMidi::noteOn(48 + k % 24));
    if (k % 3 == 0)
        unit.send(SynthMidi::noteOff(48 + (k + 20) % 24));
}

} // namespace

TEST(Z5DaxSynthDemoConcurrency, ParametersFromAnotherThreadReachTheVoicesOnTheAudioThread)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), SynthStream::Settings{48000.0f, kDemoConcurrencyBlock});
    SynthAudioThread audio(unit, kDemoConcurrencyBlock, demoConcurrencyNotes);
    for (int round = 0; round < kDemoConcurrencyRounds; ++round) {
        unit.module().setParameter(Z5DaxSynthDemo::kPolyphony, static_cast<float>(round % 8) / 7.0f);
        unit.module().setParameter(Z5DaxSynthDemo::kOutputVolume, static_cast<float>(round % 10) / 10.0f);
        unit.module().setParameter(Z5DaxSynthDemo::kRepeatedNotes, static_cast<float>(round % 3) / 2.0f);
        unit.module().getParameter(Z5DaxSynthDemo::kPolyphony);
        std::this_thread::yield();
    }
    // The writing loop can finish before the audio thread has rendered much, so wait until at
    // least eight blocks have run before stopping it.
    while (audio.blocks() < 8)
        std::this_thread::yield();
    audio.stop();
    EXPECT_EQ(unit.log.count(ObserverEvent::kParameterChanged), 3 * kDemoConcurrencyRounds);
}

TEST(Z5DaxSynthDemoConcurrency, BatchesFromAnotherThreadWaitForTheRunningBlock)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), SynthStream::Settings{48000.0f, kDemoConcurrencyBlock});
    Z5DaxSynthDemo& demo = static_cast<Z5DaxSynthDemo&>(unit.module());
    SynthAudioThread audio(unit, kDemoConcurrencyBlock, demoConcurrencyNotes);
    for (int round = 0; round < kDemoConcurrencyRounds / 4; ++round) {
        ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0));
        demo.setParameter(Z5DaxSynthDemo::kPolyphony, static_cast<float>(round % 8) / 7.0f);
        demo.setParameter(Z5DaxSynthDemo::kOutputVolume, 0.4f);
        ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0));
    }
    audio.stop();
    EXPECT_FLOAT_EQ(demo.getParameter(Z5DaxSynthDemo::kOutputVolume), 0.4f);
}
