// The two-line delay's reads from another thread under ThreadSanitizer: descriptors while the
// audio thread switches Sync and Tap Mode, and meters while it processes.

#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "tests/dsp/effects/delays/ProDelayTestKit.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

// Each test runs one writing and one reading thread against a single delay and keeps its findings
// in flags or a counter that are asserted only after the join. In the first, a spawned thread
// flips parameters while the main thread fetches type descriptors and compares their addresses. In
// the second the roles swap: the main thread renders, and a spawned reader polls data cells until
// it is told to stop.
TEST(ProDelayConcurrency, TimeDescriptorsSwitchWhileAnotherThreadReadsThem)
{
    constexpr int kRounds = 2000;
    // No thread ever changes steady, so its types must stay put; they would move if switching one
    // instance altered state shared with another.
    ProDelayRig toggled, steady;
    std::thread audio([&] {
        for (int round = 0; round < kRounds; ++round) {
            toggled.module->setParameter(ProDelay::kSync, (round & 1) != 0 ? 1.0f : 0.0f);
            // Sync repeats every two rounds and Tap Mode every three (0, 0.5, 1), so six rounds
            // cover each pairing.
            toggled.module->setParameter(ProDelay::kTapMode, static_cast<float>(round % 3) * 0.5f);
        }
    });
    const vqParameterType* timeTypes[] = { ProDelay::typeTime(), ProDelay::typeDivisions() };
    const vqParameterType* time2Types[] = { ProDelay::typeSpread(), ProDelay::typeTime(), ProDelay::typeDivisions(),
                                            ProDelay::typeNoTime() };
    bool known = true, steadyKept = true;
    for (int round = 0; round < kRounds; ++round) {
        const vqParameterType* t = toggled.module->getParameterInfo(ProDelay::kTime)->type;
        const vqParameterType* t2 = toggled.module->getParameterInfo(ProDelay::kTime2)->type;
        known = known && (t == timeTypes[0] || t == timeTypes[1]);
        // The reader can't know which round the writer has reached, so any of the four types is
        // accepted and only a foreign pointer fails.
        known = known && (t2 == time2Types[0] || t2 == time2Types[1] || t2 == time2Types[2] || t2 == time2Types[3]);
        char text[32];
        // The writer may have switched types since t2 was fetched, so this also needs the old type
        // object to remain usable.
        t2->formatValue(text, sizeof text, 0.5f);
        steadyKept = steadyKept && steady.module->getParameterInfo(ProDelay::kTime)->type == ProDelay::typeTime() &&
                     steady.module->getParameterInfo(ProDelay::kTime2)->type == ProDelay::typeSpread();
    }
    audio.join();
    EXPECT_TRUE(known);
    EXPECT_TRUE(steadyKept);
}

// The audio thread clicks and renders until the reader has seen the trigger at least once, however
// the threads are scheduled.
TEST(ProDelayConcurrency, MetersAreReadOnAnotherThreadDuringProcessing)
{
    constexpr int kBlocks = 400;
    constexpr int kTriggersSeen = 1;
    ProDelayRig rig;
    rig.module->setParameter(ProDelay::kAutoClear, 1.0f);
    rig.module->prepare(&rig.info);
    std::atomic<bool> done{ false };
    std::atomic<int> triggers{ 0 };
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            std::int64_t size = 0;
            for (const std::uint32_t id : { MeterId::kOutputLeft, MeterId::kOutputRight, ProDelay::kEnvelopeDataId,
                                            ProDelay::kTriggerDataId }) {
                const auto* cell = static_cast<const float*>(rig.module->getData(id, &size));
                if (id == ProDelay::kTriggerDataId && cell != nullptr && *cell == 1.0f)
                    triggers.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    std::vector<float> l(kDelayKitBlock), r(kDelayKitBlock);
    HangGuard guard("the reader to see the trigger");
    // At least 400 blocks are rendered, then more until a trigger is counted; an expired guard
    // ends the loop so that the reader is still stopped and joined.
    for (int block = 0; (block < kBlocks || triggers.load() < kTriggersSeen) && !guard.expired(); ++block) {
        // A click every few blocks keeps the detector triggering.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        if (block % 20 == 0)
            for (int i = 0; i < 64; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = (i & 1) != 0 ? 0.8f : -0.8f;
        rig.render(l, r);
    }
    // The reader loops until it sees this flag, so it must be set before the join, which would
    // otherwise never return.
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_GE(triggers.load(), kTriggersSeen);
}
