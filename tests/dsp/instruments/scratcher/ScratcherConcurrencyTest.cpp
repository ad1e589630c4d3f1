/*
 * Runs the instrument's audio and owner sides against each other on two threads and checks that
 * the left output stays finite. The audio thread sends notes and processes blocks, while the
 * test's thread swaps gestures and samples, reads texts back and calls idle. The two meet through
 * atomics: ownerRounds keeps the audio loop going until the owner has done its share, and `done`
 * then ends the owner's loop.
 */
#include "tests/dsp/instruments/scratcher/ScratcherRig.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kScratcherAudioRounds = 600;
constexpr int kScratcherOwnerRounds = 200;

} // namespace

// The owner's thread replaces samples and gestures and reads them back while the audio thread
// starts the gestures and renders them; each side keeps going until both have done their rounds.
TEST(ScratcherConcurrency, SamplesAndGesturesAreReplacedWhileTheyPlay)
{
    ScratchPatch p(48000.0f, 128);
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("a", 1000.0, 16);
    p.addSine("b", 1500.0, 32, 2);
    ASSERT_TRUE(p.choose("a"));
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::atomic<int> ownerRounds{0};
    // When the guard expires the audio loop stops and sets `done`, so both threads still finish.
    HangGuard guard("the owner's rounds beside the audio thread's");
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* out[2] = {left.data(), right.data()};
        for (int round = 0;
             (round < kScratcherAudioRounds || ownerRounds.load() < kScratcherOwnerRounds) && !guard.expired();
             ++round) {
            if (round % 5 == 0)
                SynthMidi::sendRaw(*p.scratcher, 0x90, static_cast<std::uint8_t>(round % 10 < 5 ? 60 : 40), 100);
            if (round % 7 == 0)
                SynthMidi::sendRaw(*p.scratcher, 0x80, 60, 0);
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            std::uint64_t flags = 0;
            p.scratcher->process(nullptr, out, 128, &flags, 0);
            for (float s : left)
                if (!std::isfinite(s))
                    finite.store(false);
        }
        done.store(true);
    });
    int round = 0;
    while (!done.load()) {
        ++round;
        // Alternates direction: round 3 installs a backward motion and round 6 a forward one.
        if (round % 3 == 0)
            p.setSteadyGesture(60, round % 2 == 0 ? 1.0f : -0.5f);
        if (round % 4 == 0)
            p.setSteadyGesture(40, 0.25f);
        if (round % 25 == 0)
            p.choose(round % 50 == 0 ? "a" : "b");
        p.getText(ScratchPatch::motionId(60));
        // Retired gestures are let go here, on the owner's side.
        p.scratcher->idle();
        ownerRounds.store(round);
        std::this_thread::yield();
    }
    // The thread uses locals by reference, so it must end before they go.
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GE(round, kScratcherOwnerRounds);
}
