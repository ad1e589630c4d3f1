/*
 * Loads one reverb part from two threads at once: a second thread loops on the patch's idle while
 * the test's own thread processes blocks and steps a parameter. Setup and prepare finish before
 * that thread starts, and an atomic flag ends its loop before the join, so the host outlives its
 * use. The assertion itself only asks for finite output.
 */
#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kAnimatedPatchConcurrencyRounds = 300;
constexpr int kAnimatedPatchConcurrencyBlock = 128;

} // namespace

// Run under ThreadSanitizer: the patch's idle (the reverb's shifters and compressor) on the
// editing thread while the audio thread processes the patch and changes Pitch Algorithm, whose
// shifter hand-over the idle must not race with.
TEST(AnimatedReverbPatchConcurrency, PatchIdleBesideProcessAndPitchAlgorithmChanges)
{
    PartPatch host(44100.0f, kAnimatedPatchConcurrencyBlock);
    auto* reverb = dynamic_cast<AnimatedReverb*>(host.insert("AnimatedReverb"));
    // Has to come before the thread starts: ASSERT returns from the test, and destroying a
    // joinable std::thread terminates the process.
    ASSERT_NE(reverb, nullptr);
    host.patch.setPartParameter(0, AnimatedReverb::kMix, 1.0f);
    host.patch.setPartParameter(0, AnimatedReverb::kPitchDepth, 0.5f);
    host.patch.prepare(&host.info);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(kAnimatedPatchConcurrencyBlock, 0.0f));
    float* channels[8];
    for (int c = 0; c < 8; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
    std::atomic<bool> done { false };
    std::thread editing([&] {
        while (!done.load(std::memory_order_acquire))
            host.patch.idle();
    });
    bool finite = true;
    for (int round = 0; round < kAnimatedPatchConcurrencyRounds; ++round) {
        // Six values in turn, 20 rounds each: round 100 gives 5 / 5 = 1.0 and round 120 wraps to
        // 0.
        if (round % 20 == 0)
            host.patch.setPartParameter(0, AnimatedReverb::kPitchAlgorithm, static_cast<float>((round / 20) % 6) / 5.0f);
        // The patch processes in place, so without clearing, the last output would become the next
        // input.
        for (auto& b : buffers)
            std::fill(b.begin(), b.end(), 0.0f);
        buffers[0][0] = buffers[1][0] = round % 8 == 0 ? 0.8f : 0.0f;
        std::uint64_t flags = 0;
        host.streams.beginBlock(nullptr, nullptr, kAnimatedPatchConcurrencyBlock, 0);
        host.patch.process(channels, channels, kAnimatedPatchConcurrencyBlock, &flags, 0);
        finite = finite && std::isfinite(buffers[0][5]) && std::isfinite(buffers[1][5]);
    }
    done.store(true, std::memory_order_release);
    editing.join();
    EXPECT_TRUE(finite);
}
