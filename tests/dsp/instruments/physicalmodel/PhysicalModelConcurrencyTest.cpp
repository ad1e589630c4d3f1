#include "tests/dsp/instruments/physicalmodel/PhysicalModelRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

// The editing thread tops up the line cache while the audio thread starts more notes than it has
// lines and renders them; exciters are replaced on the way.
TEST(PhysicalModelConcurrency, IdleGrowsTheLinesWhileNotesStart)
{
    PluckPatch p(48000.0f, 128);
    ASSERT_NE(p.pluck, nullptr);
    p.addExciter("a");
    p.addExciter("b", 32);
    ASSERT_TRUE(p.choose("a"));
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::atomic<int> idleRounds{0};
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* out[2] = {left.data(), right.data()};
        for (int round = 0; round < 400; ++round) {
            SynthMidi::sendRaw(*p.pluck, 0x90, static_cast<std::uint8_t>(30 + round % 60), 100);
            if (round % 3 == 0)
                SynthMidi::sendRaw(*p.pluck, 0x80, static_cast<std::uint8_t>(30 + (round + 50) % 60), 128);
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            std::uint64_t flags = 0;
            p.pluck->process(nullptr, out, 128, &flags, 0);
            for (float s : left)
                if (!std::isfinite(s))
                    finite.store(false);
            blocks.fetch_add(1);
        }
        // However the threads were scheduled, idle runs twice more against the notes still held.
        const int seen = idleRounds.load();
        while (idleRounds.load() < seen + 2)
            std::this_thread::yield();
        done.store(true);
    });
    int round = 0;
    while (!done.load()) {
        p.pluck->idle();
        idleRounds.fetch_add(1);
        if (++round % 50 == 0)
            p.choose(round % 100 == 0 ? "a" : "b");
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(p.pluck->getLines().getAllocated(), PhysicalModel::kWantedLines);
}
