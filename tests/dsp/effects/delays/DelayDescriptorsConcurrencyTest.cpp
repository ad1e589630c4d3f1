#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"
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
// own type (the one a fresh instance shows), the toggled one always one of its two. With a
// textIndex, this thread also shows that parameter of the toggled instance as text.
template <typename Module>
void expectSyncTogglesLeaveOtherInstancesAlone(int syncIndex, int timeIndex, const vqParameterType* freshType,
                                               const vqParameterType* otherType, int textIndex = -1)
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
        if (textIndex >= 0) {
            char text[32];
            toggled.module->getParameterInfo(textIndex)->type->formatValue(text, sizeof text, 0.5f);
        }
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
    // The five-channel delay's tap times follow Sync too: their text is read while it toggles.
    const int surroundTapDelay = MultiTapSurround::tapIndex(0, MultiTapSurround::kTapDelay);
    expectSyncTogglesLeaveOtherInstancesAlone<MultiTapSurround>(MultiTapSurround::kSync, MultiTapSurround::kDelay,
                                                                MultiTapSurround::typeSyncedDelay(),
                                                                MultiTapSurround::typeFreeDelay(), surroundTapDelay);
    expectSyncTogglesLeaveOtherInstancesAlone<PlimsyDelay>(PlimsyDelay::kSync, PlimsyDelay::kTime,
                                                           PlimsyDelay::typeSyncList(), PlimsyDelay::typeTime());
    expectSyncTogglesLeaveOtherInstancesAlone<FilterTapDelay>(FilterTapDelay::kSync, FilterTapDelay::kMasterDelay,
                                                              FilterTapDelay::typeDivisions(),
                                                              FilterTapDelay::typeFreeDelay());
    expectSyncTogglesLeaveOtherInstancesAlone<FilterTapDelay>(FilterTapDelay::kSync, FilterTapDelay::kFeedbackDelay,
                                                              FilterTapDelay::typeLinkedDivisions(),
                                                              FilterTapDelay::typeFbkDel(),
                                                              FilterTapDelay::kFeedbackDelay);
}
