#include "dsp/instruments/miniclone/MiniClone.h"

#include "tests/dsp/instruments/miniclone/MiniCloneRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

TEST(MiniCloneConcurrency, TheSpeedRowReadsWholeOnAnotherThreadWhileLfoSyncToggles)
{
    constexpr int kRounds = 200;
    MiniCloneRig rig(128);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int round = 0; round < kRounds; ++round) {
            if (round % 8 == 0)
                rig.on(48 + round % 12);
            rig.set(P::kLfoSync, round % 2 == 0 ? 1.0f : 0.0f);
            rig.patch.block(128);
            if (rig.patch.out.left.size() > (1u << 18))
                rig.patch.out.clear();
        }
        done.store(true);
    });
    int reads = 0;
    while (!done.load()) {
        const vqParameterInfo* speed = rig.clone->getParameterInfo(P::kLfoSpeed);
        ASSERT_NE(speed, nullptr);
        ASSERT_TRUE(speed->type == P::lfoRateType() || speed->type == P::divisionType());
        ASSERT_STREQ(speed->id, "LfoSpeed");
        ++reads;
    }
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_GE(rig.patch.log.count(ObserverEvent::kDescriptorChanged), kRounds - 1);
}
