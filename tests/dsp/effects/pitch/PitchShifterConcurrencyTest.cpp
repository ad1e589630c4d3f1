/*
 * Runs a pitch shifter's process on one thread while another calls idle, with mode changes
 * arriving throughout. One test lets the two overlap freely and the other has both take the same
 * mutex. The check made here is that each output sample is finite.
 */
#include "dsp/effects/pitch/PitchShifter.h"

#include "dsp/base/vqStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kShifterConcurrencyRounds = 400;
constexpr int kShifterConcurrencyBlock = 64;

// Runs process on this thread for kShifterConcurrencyRounds blocks, switching the mode every few
// blocks, while `idler` calls idle as often on another; answers whether every output was finite.
template <typename Idler>
bool shifterRunsBesideIdle(PitchShifter& shifter, Idler idler, std::mutex* lock)
{
    std::vector<float> left(kShifterConcurrencyBlock), right(kShifterConcurrencyBlock);
    std::thread other([&] {
        for (int round = 0; round < kShifterConcurrencyRounds; ++round)
            idler();
    });
    bool finite = true;
    for (int round = 0; round < kShifterConcurrencyRounds; ++round) {
        // The phase runs on from block to block, and both channels are refilled each time because
        // process works in place and overwrites them.
        for (int i = 0; i < kShifterConcurrencyBlock; ++i)
            left[i] = right[i] = std::sin(0.05f * static_cast<float>(round * kShifterConcurrencyBlock + i));
        float* buffers[2] = { left.data(), right.data() };
        std::uint64_t flags = 0;
        {
            // A default-constructed unique_lock owns no mutex, so with a null lock the block below
            // runs unguarded.
            std::unique_lock<std::mutex> guard;
            if (lock != nullptr)
                guard = std::unique_lock<std::mutex>(*lock);
            // A change every 1024 frames, about 23 ms, can arrive while the previous one is still
            // fading. The 25 changes take each of the five modes five times.
            if (round % 16 == 0)
                shifter.setParameter(PitchShifter::kMode, PitchShifter::typeModes()->fromStep((round / 16) % 5));
            shifter.process(buffers, buffers, kShifterConcurrencyBlock, &flags, 0);
        }
        for (int i = 0; i < kShifterConcurrencyBlock; ++i)
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
    }
    // The join comes before the return because the idler refers to objects in the calling test.
    other.join();
    return finite;
}

} // namespace

TEST(PitchShifterConcurrency, IdleFromAnotherThreadWithoutALockBesideProcessIsClean)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.blockSize = kShifterConcurrencyBlock;
    PitchShifter shifter(nullptr, nullptr);
    shifter.setParameter(PitchShifter::kShift, PitchShifter::typeShift()->fromPlain(7.0f));
    shifter.prepare(&info);
    EXPECT_TRUE(shifterRunsBesideIdle(shifter, [&] { shifter.idle(); }, nullptr));
}

TEST(PitchShifterConcurrency, IdleUnderTheMutexProcessTakesIsClean)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.blockSize = kShifterConcurrencyBlock;
    PitchShifter shifter(nullptr, nullptr);
    shifter.setParameter(PitchShifter::kShift, PitchShifter::typeShift()->fromPlain(-7.0f));
    shifter.prepare(&info);
    std::mutex lock;
    EXPECT_TRUE(shifterRunsBesideIdle(
        shifter,
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            shifter.idle();
        },
        &lock));
}
