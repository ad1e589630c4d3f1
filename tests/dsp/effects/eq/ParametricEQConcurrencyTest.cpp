/*
 * Runs one equaliser from two threads at once: an audio thread processes blocks in place while the
 * test thread reads the meters or switches the mode. Atomics carry the progress between the two.
 * The audio lambdas hold the locals by reference, so the thread is joined before the final checks
 * and before those locals go away.
 */
#include "dsp/effects/eq/ParametricEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace Felu::Test::Eq;
using Ysk::Z5M::ParametricEQ;

// The editor reads the output meters while the audio thread processes and raises the peaks.
TEST(ParametricEQConcurrency, MeterReadsDuringProcessingAreClean)
{
    constexpr int kRounds = 4000;
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::int64_t size = 0;
    eq.getData(ParametricEQ::kMeterLeftId, &size); // switches metering on
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> l(kBlock), r(kBlock);
        float* channels[] = {l.data(), r.data()};
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kBlock; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                    std::sin(0.01f * static_cast<float>(i + round));
            std::uint64_t flags = 0;
            eq.process(channels, channels, kBlock, &flags, 0);
        }
        done = true;
    });
    int reads = 0;
    bool inRange = true;
    // Reading goes on until the audio thread is done, and for at least 100 rounds, so a quick
    // audio thread cannot leave the meters unread.
    while (!done.load() || reads < 100) {
        for (std::uint32_t id : {ParametricEQ::kMeterLeftId, ParametricEQ::kMeterRightId}) {
            float v = 0.0f;
            std::memcpy(&v, eq.getData(id, &size), sizeof v);
            // One bad value keeps the flag false to the end. A NaN fails both comparisons and so
            // counts as out of range.
            inRange = inRange && v >= 0.0f && v <= 1.0f;
        }
        ++reads;
    }
    audio.join();
    EXPECT_TRUE(inRange);
}

// The editor switches the three-band mode while the audio thread processes and sets the
// low-mid band: the switch reaches the sections on the audio thread, at its next block.
TEST(ParametricEQConcurrency, AThreeBandSwitchFromAnotherThreadIsAppliedByTheNextBlock)
{
    constexpr int kBlocksBefore = 100;
    constexpr int kBlocksAfter = 4;
    DspBlockRig rig;
    ParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::atomic<int> blocks{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(kBlock), r(kBlock);
        float* channels[] = {l.data(), r.data()};
        for (int round = 0; !stop.load(); ++round) {
            for (int i = 0; i < kBlock; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                    std::sin(0.01f * static_cast<float>(i + round));
            // Moves the very frequency whose range the mode switch widens, so set-up of that band
            // and the switch meet on the same section.
            eq.setParameter(Ysk::Z5M::ParametricSections::kLowMidFreq, static_cast<float>(round % 10) * 0.1f);
            std::uint64_t flags = 0;
            eq.process(channels, channels, kBlock, &flags, 0);
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() < kBlocksBefore)
        std::this_thread::yield();
    EXPECT_TRUE(eq.setData(ParametricEQ::kThreeBandModeId, nullptr, 0));
    // The count is taken after the request. If it reads 120, block 121 may already be under way,
    // but blocks 122 to 124 start later and must see the switch.
    const int switchedAt = blocks.load();
    while (blocks.load() < switchedAt + kBlocksAfter)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    // Read after the join, so no other thread touches the equaliser any more.
    EXPECT_TRUE(eq.isThreeBand());
    EXPECT_FLOAT_EQ(eq.getParameterInfo(Ysk::Z5M::ParametricSections::kLowMidFreq)->type->toPlain(1.0f), 16000.0f);
}
