/*
 * Runs the sampler on two threads at once and checks that its output stays finite. The audio
 * thread plays 400 short blocks and then sets done, which ends the owner's loop; the flags shared
 * between them are atomic, and the verdict is read only after the join.
 */
#include "tests/dsp/instruments/sampler/SamplerRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

// The owner's thread replaces the content again and again while the audio thread starts and
// stops notes and renders; the cache's idle releases what the audio thread handed on.
TEST(SamplerConcurrency, ContentIsReplacedWhileNotesPlay)
{
    SamplerPatch p(48000.0f, 128);
    ASSERT_NE(p.sampler, nullptr);
    for (const char* name : {"a", "b"})
        p.addSine(name, 4800, 2, 16);
    ASSERT_TRUE(p.choose("a"));
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* out[2] = {left.data(), right.data()};
        for (int round = 0; round < 400; ++round) {
            SynthMidi::sendRaw(*p.sampler, 0x90, static_cast<std::uint8_t>(30 + round % 60), 100);
            // Adding 50 modulo 60 picks the key started ten rounds earlier: round 12 releases key
            // 32, which round 2 had started.
            if (round % 3 == 0)
                SynthMidi::sendRaw(*p.sampler, 0x80, static_cast<std::uint8_t>(30 + (round + 50) % 60), 128);
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            std::uint64_t flags = 0;
            p.sampler->process(nullptr, out, 128, &flags, 0);
            for (float s : left)
                if (!std::isfinite(s))
                    finite.store(false);
        }
        done.store(true);
    });
    int round = 0;
    while (!done.load()) {
        if (++round % 20 == 0)
            p.choose(round % 40 == 0 ? "a" : "b");
        p.cache()->idle();
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE(finite.load());
}
