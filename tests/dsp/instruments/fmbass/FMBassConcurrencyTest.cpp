/*
 * Runs FMBass on an audio thread while the test thread writes parameters or reads parameter
 * descriptions. The first test counts the changes reported in the log, the second checks that a
 * rate row's type is one of its two valid types at each read. Both wait for some blocks and stop
 * the audio thread before reading the log.
 */
#include "dsp/instruments/fmbass/FMBass.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kBassConcurrencyBlock = 128;
constexpr int kBassConcurrencyRounds = 300;

// Notes coming and going; every `toggleEvery` blocks (0: never) the audio thread flips LFO
// Sync and the random mode itself, as parameter changes do.
std::function<void(SynthUnit&, int)> bassConcurrencyNotes(int toggleEvery)
{
    return [toggleEvery](SynthUnit& unit, int k) {
        unit.send(SynthMidi::noteOn(36 + k % 24));
        // Releases the key started four blocks earlier: at k = 4, (4 + 20) % 24 = 0 gives key 36,
        // which was started at k = 0. Only even blocks do so, so keys pile up and voices have to
        // be stolen or reused.
        if (k % 2 == 0)
            unit.send(SynthMidi::noteOff(36 + (k + 20) % 24));
        if (toggleEvery > 0 && k % toggleEvery == 0) {
            unit.module().setParameter(FMBass::kLFOSync, (k / toggleEvery) % 2 == 0 ? 1.0f : 0.0f);
            // 1/3 is step 1 of the four random modes, the synced one, so this row and the LFO Sync
            // row change together.
            unit.module().setParameter(FMBass::kRandMode, (k / toggleEvery) % 2 == 0 ? 1.0f / 3.0f : 0.0f);
        }
    };
}

} // namespace

TEST(FMBassConcurrency, ParametersFromAnotherThreadReachTheVoicesOnTheAudioThread)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), SynthStream::Settings{ 48000.0f, kBassConcurrencyBlock });
    SynthAudioThread audio(unit, kBassConcurrencyBlock, bassConcurrencyNotes(0));
    for (int round = 0; round < kBassConcurrencyRounds; ++round) {
        const float v = static_cast<float>(round % 10) / 9.0f;
        unit.module().setParameter(FMBass::kFCutoff, v);
        unit.module().setParameter(FMBass::kPolyphony, v);
        unit.module().setParameter(FMBass::kUnison, round % 2 == 0 ? 1.0f : 0.0f);
        unit.module().setParameter(FMBass::kHarm1, v);
        unit.module().getParameter(FMBass::kPolyphony);
        std::this_thread::yield();
    }
    // The parameter loop can finish before the audio thread has done much, so this makes sure at
    // least eight blocks ran.
    while (audio.blocks() < 8)
        std::this_thread::yield();
    audio.stop();
    // Four parameters are set in a round, so 300 rounds give 1200 reports. The getParameter call
    // adds none.
    EXPECT_EQ(unit.log.count(ObserverEvent::kParameterChanged), 4 * kBassConcurrencyRounds);
}

TEST(FMBassConcurrency, TheRateRowsReadOnAnotherThreadWhileTheirSwitchesToggle)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), SynthStream::Settings{ 48000.0f, kBassConcurrencyBlock });
    FMBass& bass = static_cast<FMBass&>(unit.module());
    SynthAudioThread audio(unit, kBassConcurrencyBlock, bassConcurrencyNotes(2));
    // No pause in most rounds: reads are packed densely so that many of them fall close to a
    // switch made by the audio thread.
    for (int round = 0; round < 20 * kBassConcurrencyRounds; ++round) {
        const vqParameterInfo* lfo = bass.getParameterInfo(FMBass::kLFORate);
        const vqParameterInfo* random = bass.getParameterInfo(FMBass::kRandRate);
        ASSERT_NE(lfo, nullptr);
        ASSERT_NE(random, nullptr);
        // Types are compared by address. A read during a switch may give the old or the new type,
        // but nothing else.
        ASSERT_TRUE(lfo->type == LfoModulator::rateType() || lfo->type == LfoModulator::divisionType());
        ASSERT_TRUE(random->type == RandomModulator::timeType() || random->type == RandomModulator::divisionType());
        if (round % 64 == 0)
            std::this_thread::yield();
    }
    while (audio.blocks() < 8)
        std::this_thread::yield();
    audio.stop();
    EXPECT_GE(unit.log.count(ObserverEvent::kDescriptorChanged), 2) << "both rows switched while read";
}
