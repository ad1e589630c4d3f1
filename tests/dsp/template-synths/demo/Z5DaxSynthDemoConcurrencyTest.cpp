/*
 * Plays the demo instrument on one thread while the test thread changes its parameters, singly or
 * in batches. DemoAudioThread owns the rendering loop, and after its construction only that loop
 * sends notes and renders. The test thread stops it before reading the event log or the final
 * value, so the closing checks see a settled state.
 */
#include "dsp/template-synths/demo/Z5DaxSynthDemo.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kDemoConcurrencyBlock = 128;
constexpr int kDemoConcurrencyRounds = 400;

// Renders blocks with notes coming and going until told to stop, on its own thread.
class DemoAudioThread {
public:
    explicit DemoAudioThread(SynthUnit& unit) : unit(unit), worker([this] { run(); }) {}
    // A failed ASSERT leaves the test early, and joining here ends the thread before the unit,
    // which was declared earlier, is destroyed.
    ~DemoAudioThread() { stop(); }
    // May be called twice, as the destructor does after an explicit stop, because a joined thread
    // is no longer joinable.
    void stop()
    {
        done.store(true);
        if (worker.joinable())
            worker.join();
    }
    int blocks() const { return rendered.load(); }

private:
    void run()
    {
        int k = 0;
        while (!done.load()) {
            // Keys climb through two octaves. Every third round releases the key played four
            // rounds before, so most keys stay held and voices run short.
            unit.send(SynthMidi::noteOn(48 + k % 24));
            if (k % 3 == 0)
                unit.send(SynthMidi::noteOff(48 + (k + 20) % 24));
            unit.block(kDemoConcurrencyBlock);
            // Empties the recording after about half a million samples, so memory does not grow
            // with the run time.
            if (unit.out.left.size() > (1u << 19))
                unit.out.clear();
            ++k;
            // Counted after the block, so blocks() reports finished blocks only.
            rendered.fetch_add(1);
        }
    }

    SynthUnit& unit;
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    // Declared last because members are initialised in order: the thread starts at once and reads
    // the flag and the counter.
    std::thread worker;
};

} // namespace

TEST(Z5DaxSynthDemoConcurrency, ParametersFromAnotherThreadReachTheVoicesOnTheAudioThread)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), SynthStream::Settings{48000.0f, kDemoConcurrencyBlock});
    DemoAudioThread audio(unit);
    for (int round = 0; round < kDemoConcurrencyRounds; ++round) {
        unit.module().setParameter(Z5DaxSynthDemo::kPolyphony, static_cast<float>(round % 8) / 7.0f);
        unit.module().setParameter(Z5DaxSynthDemo::kOutputVolume, static_cast<float>(round % 10) / 10.0f);
        unit.module().setParameter(Z5DaxSynthDemo::kRepeatedNotes, static_cast<float>(round % 3) / 2.0f);
        unit.module().getParameter(Z5DaxSynthDemo::kPolyphony);
        std::this_thread::yield();
    }
    // The rounds may finish before the audio thread gets going, so this waits until eight blocks
    // are done.
    while (audio.blocks() < 8)
        std::this_thread::yield();
    audio.stop();
    // Each of the three setParameter calls per round must report exactly once, 1200 in all, and
    // getParameter must report nothing.
    EXPECT_EQ(unit.log.count(ObserverEvent::kParameterChanged), 3 * kDemoConcurrencyRounds);
}

// Wraps two parameter changes in a begin and an apply call, 100 times while audio runs. The value
// from the last batch must be readable afterwards.
TEST(Z5DaxSynthDemoConcurrency, BatchesFromAnotherThreadWaitForTheRunningBlock)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), SynthStream::Settings{48000.0f, kDemoConcurrencyBlock});
    Z5DaxSynthDemo& demo = static_cast<Z5DaxSynthDemo&>(unit.module());
    DemoAudioThread audio(unit);
    for (int round = 0; round < kDemoConcurrencyRounds / 4; ++round) {
        ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0));
        demo.setParameter(Z5DaxSynthDemo::kPolyphony, static_cast<float>(round % 8) / 7.0f);
        demo.setParameter(Z5DaxSynthDemo::kOutputVolume, 0.4f);
        ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0));
    }
    audio.stop();
    EXPECT_FLOAT_EQ(demo.getParameter(Z5DaxSynthDemo::kOutputVolume), 0.4f);
}
