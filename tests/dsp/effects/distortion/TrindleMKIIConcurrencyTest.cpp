/*
 * Runs the multi-effect on the test's own thread while a second thread either idles the patch or
 * reads the meters, so that a race detector can watch both sides. An atomic flag ends the second
 * thread, which is joined before the final expectations. Parameter changes and processing share
 * one thread here; only idle and getData run beside them.
 */
#include "dsp/effects/distortion/TrindleMKII.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::TrindleMKII;

namespace {

constexpr int kTrindleConcurrencyRounds = 300;
constexpr int kTrindleConcurrencyBlock = 128;

} // namespace

// Run under ThreadSanitizer: the patch's idle on the editing thread, without any lock, while the
// audio thread renders the multi-effect through the patch and switches its stages.
TEST(TrindleMKIIConcurrency, PatchIdleBesideProcessAndStageSwitches)
{
    Drive::PartPatch host("TrindleMKII", 44100.0f, kTrindleConcurrencyBlock);
    ASSERT_TRUE(host.inserted);
    ASSERT_NE(host.part<TrindleMKII>(), nullptr);
    // These are the depth or drive rows of the six stages, raised so that a stage has an effect
    // once it is switched on.
    for (int index : { 11, 21, 28, 39, 52, 61 })
        host.patch.setPartParameter(0, index, 0.6f);
    host.prepare();
    // Eight channel pointers go to the patch, but only the first two are filled with signal.
    std::vector<std::vector<float>> buffers(8, std::vector<float>(kTrindleConcurrencyBlock, 0.0f));
    float* channels[8];
    for (int c = 0; c < 8; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
    std::atomic<bool> done { false };
    // The loop spins without sleeping, so idle calls fall at arbitrary points of a block.
    std::thread editing([&] {
        while (!done.load(std::memory_order_acquire))
            host.patch.idle();
    });
    // Failures are gathered in a flag, since an ASSERT inside the loop would return while the
    // thread is still joinable and its destructor would end the program.
    bool finite = true;
    for (int round = 0; round < kTrindleConcurrencyRounds; ++round) {
        // Neighbouring stages get opposite states, and the pattern flips at each switch: round 0
        // turns on the even stages, round 25 the odd ones. The 25 blocks between switches last
        // 3200 frames, about 73 ms, longer than the 20 ms fade.
        if (round % 25 == 0)
            for (int stage = 0; stage < TrindleMKII::kNumStages; ++stage)
                host.patch.setPartParameter(0, stage, ((round / 25) + stage) % 2 == 0 ? 1.0f : 0.0f);
        // Processing is in place, so the input is written anew for each block. The running frame
        // number keeps the sine continuous across blocks.
        for (std::size_t c = 0; c < 2; ++c)
            for (int i = 0; i < kTrindleConcurrencyBlock; ++i)
                buffers[c][static_cast<std::size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(round * kTrindleConcurrencyBlock + i));
        std::uint64_t flags = 0;
        host.streams.beginBlock(nullptr, nullptr, kTrindleConcurrencyBlock, 0);
        host.patch.process(channels, channels, kTrindleConcurrencyBlock, &flags, 0);
        finite = finite && std::isfinite(buffers[0][5]) && std::isfinite(buffers[1][5]);
    }
    // The release store pairs with the acquire load in the loop; the join then guarantees that
    // idle has returned before the host is destroyed.
    done.store(true, std::memory_order_release);
    editing.join();
    EXPECT_TRUE(finite);
}

// The meters are read on another thread while the audio thread processes.
TEST(TrindleMKIIConcurrency, MeterReadsBesideProcess)
{
    DspBlockRig rig(48000.0f, kTrindleConcurrencyBlock);
    TrindleMKII trindle(nullptr, nullptr);
    trindle.prepare(&rig.info);
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::thread reader([&] {
        const std::uint32_t ids[] = { Ysk::Z5M::fourCharCode("imtl"), Ysk::Z5M::fourCharCode("imtr"),
                                      Ysk::Z5M::fourCharCode("omtl"), Ysk::Z5M::fourCharCode("omtr") };
        while (!done.load(std::memory_order_acquire))
            for (std::uint32_t id : ids) {
                std::int64_t size = 0;
                float value = 0.0f;
                // Copying the bytes reads the float without casting the pointer that getData
                // returns.
                if (const void* data = trindle.getData(id, &size))
                    std::memcpy(&value, data, sizeof value);
                if (std::isfinite(value))
                    reads.fetch_add(1, std::memory_order_relaxed);
            }
    });
    DspChannels in = Drive::stereo(Drive::noise(0.8f, kTrindleConcurrencyBlock, 1), Drive::noise(0.8f, kTrindleConcurrencyBlock, 2));
    // Input and output are the same buffers, so each block processes the result of the last. With
    // the stages off the gain is about 0.9997 a pass, which leaves roughly 70 percent after 1200
    // passes.
    float* channels[2] = { in[0].data(), in[1].data() };
    // The blocks start once the reader has read, so that the two run side by side however
    // the threads are scheduled.
    while (reads.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int round = 0; round < kTrindleConcurrencyRounds * 4; ++round) {
        std::uint64_t flags = 0;
        trindle.process(channels, channels, kTrindleConcurrencyBlock, &flags, 0);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_GT(reads.load(), 0);
}
