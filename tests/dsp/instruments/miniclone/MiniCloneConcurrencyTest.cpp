/*
 * Runs blocks on one thread while the test thread keeps fetching the LFO speed row's descriptor,
 * and checks that each fetch finds a known type and the right id. The two loops steer each other
 * through atomics: `done` ends the reader, while the read count and `whole` decide when the audio
 * loop may stop.
 */
#include "dsp/instruments/miniclone/MiniClone.h"

#include "tests/dsp/instruments/miniclone/MiniCloneRig.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

// The audio thread toggles LFO sync block after block until the reader has read the speed row
// often enough, however the threads are scheduled.
TEST(MiniCloneConcurrency, TheSpeedRowReadsWholeOnAnotherThreadWhileLfoSyncToggles)
{
    constexpr int kRounds = 200;
    constexpr int kReads = 200;
    MiniCloneRig rig(128);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<bool> whole{true};
    HangGuard guard("the speed row's reads beside the blocks");
    std::thread audio([&] {
        for (int round = 0; (round < kRounds || reads.load() < kReads) && whole.load() && !guard.expired();
             ++round) {
            if (round % 8 == 0)
                rig.on(48 + round % 12);
            rig.set(P::kLfoSync, round % 2 == 0 ? 1.0f : 0.0f);
            rig.patch.block(128);
            // Rounds go on for as long as the reader lags, so the recording is dropped past 262144
            // samples to bound its memory.
            if (rig.patch.out.left.size() > (1u << 18))
                rig.patch.out.clear();
        }
        done.store(true);
    });
    while (!done.load()) {
        const vqParameterInfo* speed = rig.clone->getParameterInfo(P::kLfoSpeed);
        if (speed == nullptr || (speed->type != P::lfoRateType() && speed->type != P::divisionType()) ||
            std::strcmp(speed->id, "LfoSpeed") != 0) {
            whole.store(false);
            // The join below still returns after this early exit, because the audio loop sees
            // `whole` false and ends.
            break;
        }
        reads.fetch_add(1);
    }
    audio.join();
    ASSERT_TRUE(whole.load()) << "the speed row read missing, with another type or another id";
    EXPECT_GE(reads.load(), kReads);
    // The value flips from round to round, which makes 199 changes in 200 rounds; the first write
    // adds another only if sync was off before.
    EXPECT_GE(rig.patch.log.count(ObserverEvent::kDescriptorChanged), kRounds - 1);
}
