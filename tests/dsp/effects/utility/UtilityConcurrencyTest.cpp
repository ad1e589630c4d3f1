/*
 * Runs a second thread that reads parameter descriptors or meter values while the test's own
 * thread changes parameters and processes audio. Readers only count bad readings in an atomic; the
 * test thread sets a stop flag, joins the reader and then checks that the count is zero. Joining
 * first also keeps the module and the captured locals alive for as long as the reader uses them.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kConcurrencyRounds = 2000;
constexpr int kConcurrencyBlock = 64;

// Reads `index`'s descriptor on a second thread while `change` runs on this one, round by round;
// every descriptor read has a type.
void readDescriptorWhile(vqDSP& module, int index, const std::function<void(int)>& change)
{
    std::atomic<bool> done { false };
    std::atomic<int> typeless { 0 };
    // Both a missing descriptor and one without a type count as bad. Relaxed counting is enough,
    // because join orders the reader's work before the final load.
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            const vqParameterInfo* info = module.getParameterInfo(index);
            if (info == nullptr || info->type == nullptr)
                typeless.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int round = 0; round < kConcurrencyRounds; ++round)
        change(round);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(typeless.load(), 0);
}

} // namespace

TEST(UtilityConcurrency, DescriptorsReadWhileTheirSwitchesChange)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, 44100.0f, 6, kConcurrencyBlock);
    ExactChannels in(6, kConcurrencyBlock);
    ExactChannels out(6, kConcurrencyBlock);
    {
        auto gain = preparedUtility<Gain>(info);
        readDescriptorWhile(*gain, Gain::kVol, [&](int round) {
            // The law is switched once, halfway, so the reader can meet the descriptor before and
            // after the change. From round 1000 on, Vol must have the level boost type, which is
            // checked after the loop.
            if (round == kConcurrencyRounds / 2)
                gain->setData(Gain::kQuadraticLawId, nullptr, 0);
            gain->setParameter(Gain::kVol, static_cast<float>(round % 100) / 100.0f);
            gain->process(in.data(), out.data(), kConcurrencyBlock, nullptr, 0);
        });
        EXPECT_EQ(gain->getParameterInfo(Gain::kVol)->type, Z5Effect::typeLevelBoost());
    }
    auto pan = preparedUtility<SurroundPan>(info);
    readDescriptorWhile(*pan, SurroundPan::kRate, [&](int round) {
        // Sync flips on every round, which swaps the Rate descriptor under the reader as often as
        // possible.
        pan->setParameter(SurroundPan::kSync, static_cast<float>(round % 2));
        pan->process(in.data(), out.data(), kConcurrencyBlock, nullptr, 0);
    });
    auto stereo = preparedUtility<StereoSurroundPan>(info);
    readDescriptorWhile(*stereo, StereoSurroundPan::kRate, [&](int round) {
        stereo->setParameter(StereoSurroundPan::kSync, static_cast<float>(round % 2));
        stereo->process(in.data(), out.data(), kConcurrencyBlock, nullptr, 0);
    });
}

TEST(UtilityConcurrency, GainMetersReadOnOneThreadWhileAnotherProcesses)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, 44100.0f, 2, kConcurrencyBlock);
    auto gain = preparedUtility<Gain>(info);
    std::atomic<bool> done { false };
    std::atomic<int> outOfRange { 0 };
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire))
            for (const std::uint32_t id : { Gain::kPeakLeftId, Gain::kPeakRightId }) {
                std::int64_t size = 0;
                const float v = *static_cast<const float*>(gain->getData(id, &size));
                // Written as a negated range so that NaN counts as out of range too: its
                // comparisons are false. Testing v < 0 or v > 1.0001 would let it through.
                if (!(v >= 0.0f && v <= 1.0001f))
                    outOfRange.fetch_add(1, std::memory_order_relaxed);
            }
    });
    ExactChannels in(2, kConcurrencyBlock);
    in.fill(0.5f);
    ExactChannels out(2, kConcurrencyBlock);
    for (int round = 0; round < kConcurrencyRounds; ++round)
        gain->process(in.data(), out.data(), kConcurrencyBlock, nullptr, 0);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(outOfRange.load(), 0);
}
