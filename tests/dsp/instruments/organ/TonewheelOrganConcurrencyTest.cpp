/*
 * Stresses swapping wheel tables from one thread while another renders without pause. The main
 * thread alternates two files through setData, waits for the renderer to pass a block boundary,
 * then lets the cache do its idle work; atomics carry the stop flag, block count and result
 * between them.
 */
#include "tests/dsp/instruments/organ/OrganRig.h"

#include "dsp/content/Content.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

// The owner replaces the table again and again while the audio thread plays held keys.
TEST(TonewheelOrganConcurrency, TablesReplacedWhileTheAudioThreadPlays)
{
    OrganPatch p(48000.0f, 128);
    ASSERT_NE(p.organ, nullptr);
    const std::string names[2] = {p.pathOf("a.bin"), p.pathOf("b.bin")};
    p.folder.write("a.bin", OrganWheelFile::bytes(1.0));
    p.folder.write("b.bin", OrganWheelFile::bytes(0.5));
    ASSERT_TRUE(p.organ->setData(TonewheelOrgan::kContentIndex, names[0].c_str(),
                                 static_cast<std::int64_t>(names[0].size() + 1)));
    p.set(2, 1.0f);
    p.driver->midi(0x90, 60, 100);
    p.driver->midi(0x90, 67, 100);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        while (!done.load()) {
            p.direct(left, right);
            for (float s : left)
                if (!std::isfinite(s))
                    finite.store(false);
            blocks.fetch_add(1);
        }
    });
    content* cache = p.driver->patch.getContent();
    for (int round = 0; round < 60; ++round) {
        const std::string& name = names[round % 2];
        // EXPECT rather than ASSERT: returning early here would destroy a thread that is still
        // joinable, which terminates the program.
        EXPECT_TRUE(p.organ->setData(TonewheelOrgan::kContentIndex, name.c_str(),
                                     static_cast<std::int64_t>(name.size() + 1)));
        const int seen = blocks.load();
        // One block may already be under way when the count is read, so only the second completion
        // proves that a whole block began after the swap.
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
        cache->idle();
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_TRUE(p.organ->hasTable());
}
