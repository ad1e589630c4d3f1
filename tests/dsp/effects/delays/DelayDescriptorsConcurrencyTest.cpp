#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/TapeDelay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// One thread toggles Sync on one instance (as its audio thread would) while this thread reads the
// Time descriptor of the other and of the toggled one: the untouched instance always answers its
// own type (the one a fresh instance shows), the toggled one always one of its two.
template <typename Module>
void expectSyncTogglesLeaveOtherInstancesAlone(int syncIndex, int timeIndex, const vqParameterType* freshType,
                                               const vqParameterType* otherType)
{
    constexpr int kDelayDescriptorRounds = 2000;
    DelayKitRig<Module> toggled, steady;
    std::thread audio([&] {
        for (int round = 0; round < kDelayDescriptorRounds; ++round)
            toggled.module->setParameter(syncIndex, (round & 1) != 0 ? 1.0f : 0.0f);
    });
    bool steadyKept = true, toggledKnown = true;
    for (int round = 0; round < kDelayDescriptorRounds; ++round) {
        steadyKept = steadyKept && steady.module->getParameterInfo(timeIndex)->type == freshType;
        const vqParameterType* type = toggled.module->getParameterInfo(timeIndex)->type;
        toggledKnown = toggledKnown && (type == freshType || type == otherType);
    }
    audio.join();
    EXPECT_TRUE(steadyKept);
    EXPECT_TRUE(toggledKnown);
}

} // namespace

TEST(DelayDescriptorsConcurrency, TogglingSyncOnOneInstanceLeavesAnotherAlone)
{
    expectSyncTogglesLeaveOtherInstancesAlone<FinalDelay>(FinalDelay::kSync, FinalDelay::kTime,
                                                          FinalDelay::typeSyncList(), FinalDelay::typeTime());
    expectSyncTogglesLeaveOtherInstancesAlone<DynamicDelay>(Delay::kSync, Delay::kTime, Delay::typeSyncList(),
                                                            Delay::typeTime());
    expectSyncTogglesLeaveOtherInstancesAlone<TapeDelay>(TapeDelay::kSync, TapeDelay::kTime, TapeDelay::typeTime(),
                                                         Delay::typeSyncList());
    expectSyncTogglesLeaveOtherInstancesAlone<MultiTapDelay>(MultiTapDelay::kSync, MultiTapDelay::kDelay,
                                                             MultiTapDelay::typeDivisions(),
                                                             MultiTapDelay::typeFreeDelay());
    expectSyncTogglesLeaveOtherInstancesAlone<PlimsyDelay>(PlimsyDelay::kSync, PlimsyDelay::kTime,
                                                           PlimsyDelay::typeSyncList(), PlimsyDelay::typeTime());
}
