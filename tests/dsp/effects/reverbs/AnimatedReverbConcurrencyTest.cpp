/*
 * Runs a prepared AnimatedReverb's process on the test's own thread while a second thread repeats
 * another call on the same object, either meter reads or idle. One helper starts that thread,
 * feeds bursts, samples the output for finiteness and joins before answering. Preparation must be
 * complete before the helper is called.
 */
#include "dsp/effects/reverbs/AnimatedReverb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kAnimatedConcurrencyRounds = 300;
constexpr int kAnimatedConcurrencyBlock = 128;

// The audio thread's rounds on a prepared reverb while `beside` runs on a second thread until
// they are done; answers whether every output stayed finite.
template <typename Beside>
bool animatedRoundsBeside(AnimatedReverb& reverb, Beside&& beside)
{
    std::atomic<bool> done { false };
    // The thread borrows done and beside by reference, so it has to be joined before this function
    // returns.
    std::thread other([&] {
        while (!done.load(std::memory_order_acquire))
            beside();
    });
    std::vector<float> l(kAnimatedConcurrencyBlock), r(kAnimatedConcurrencyBlock);
    bool finite = true;
    for (int round = 0; round < kAnimatedConcurrencyRounds; ++round) {
        // A 16-frame burst opens each eighth round and the rest is silence, so the reverb meets
        // both attacks and decays.
        for (int i = 0; i < kAnimatedConcurrencyBlock; ++i)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = (round % 8 == 0 && i < 16) ? 0.8f : 0.0f;
        float* ch[2] = { l.data(), r.data() };
        std::uint64_t flags = 0;
        reverb.process(ch, ch, kAnimatedConcurrencyBlock, &flags, 0);
        finite = finite && std::isfinite(l[0]) && std::isfinite(r[0]);
    }
    done.store(true, std::memory_order_release);
    other.join();
    return finite;
}

} // namespace

TEST(AnimatedReverbConcurrency, MetersAreReadOnAnotherThreadWhileTheReverbProcesses)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.setTempo(120.0);
    info.blockSize = kAnimatedConcurrencyBlock;
    AnimatedReverb reverb(nullptr, &info);
    reverb.prepare(&info);
    // Only the second thread touches this while the rounds run, so it needs no lock.
    float highest = 0.0f;
    const bool finite = animatedRoundsBeside(reverb, [&] {
        std::int64_t size = 0;
        for (const std::uint32_t id : { AnimatedReverb::kMeterLeft, AnimatedReverb::kMeterRight,
                                        AnimatedReverb::kMeterPluck, AnimatedReverb::kMeterTrigger }) {
            const void* value = reverb.getData(id, &size);
            // A meter may answer null, so the pointer is checked before it is read as a float.
            if (value != nullptr)
                highest = std::max(highest, *static_cast<const float*>(value));
        }
    });
    EXPECT_TRUE(finite);
    std::int64_t size = 0;
    EXPECT_NE(reverb.getData(AnimatedReverb::kMeterLeft, &size), nullptr);
}

TEST(AnimatedReverbConcurrency, IdleRunsOnTheEditingThreadBesideProcess)
{
    vqStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setTempo(100.0);
    info.blockSize = kAnimatedConcurrencyBlock;
    AnimatedReverb reverb(nullptr, &info);
    reverb.prepare(&info);
    // Nothing serialises idle against process here; the two overlap freely for all 300 rounds.
    EXPECT_TRUE(animatedRoundsBeside(reverb, [&] { reverb.idle(); }));
}
