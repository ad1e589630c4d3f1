// Lifetimes of linked modules in a real instrument: the bus, the compressor or the layer holding
// the send and the compressor removed, then blocks rendered by what stays. Run under
// AddressSanitizer and UndefinedBehaviorSanitizer.

#include "engine/modules/effects/routing/BusSendEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "tests/engine/modules/effects/CrossModuleStates.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using Vor::BusSendEffect;
using Vor::SidechainGainEffect;

namespace {
namespace CrossModuleSanitizedTestHelpers {
constexpr int kBlock = 192; // two spans of unequal length at the rig's control period
} // namespace CrossModuleSanitizedTestHelpers
constexpr int kBlocks = 4;

class CrossModuleSanitizedTest : public SingletonFixture {};

bool renderFinite(LayeredInstrumentRig& layered)
{
    layered.noteOn();
    StereoBlock block(CrossModuleSanitizedTestHelpers::kBlock);
    bool finite = true;
    for (int round = 0; round < kBlocks; ++round) {
        layered.rig.process(block, false);
        for (int i = 0; i < CrossModuleSanitizedTestHelpers::kBlock; ++i)
            finite = finite && std::isfinite(block.outL[static_cast<std::size_t>(i)]) &&
                std::isfinite(block.outR[static_cast<std::size_t>(i)]);
    }
    return finite;
}

} // namespace

TEST_F(CrossModuleSanitizedTest, WhatStaysRendersAfterALinkedModuleIsRemoved)
{
    const char* const removed[] = { kLinkedBusUid, kLinkedCompressorUid, "lc" };
    for (const char* uid : removed) {
        SCOPED_TRACE(uid);
        LayeredInstrumentRig layered;
        ASSERT_TRUE(layered.load(kLinkedModulesState));
        ASSERT_TRUE(renderFinite(layered));
        layered.rig.events->removePluginRequested.fire(uid);
        EXPECT_EQ(layered.rig.instrument->getUidRegistry()->find(uid), std::nullopt);
        if (auto* send = layered.find<BusSendEffect>(kLinkedSendUid)) {
            EXPECT_EQ(send->getTarget() == nullptr, std::string(uid) == kLinkedBusUid);
        }
        for (const char* gainUid : { kLinkedLayerGainUid, kLinkedRackGainUid }) {
            auto* gain = layered.find<SidechainGainEffect>(gainUid);
            ASSERT_NE(gain, nullptr);
            EXPECT_EQ(gain->getSource() == nullptr, std::string(uid) != kLinkedBusUid);
        }
        EXPECT_TRUE(renderFinite(layered));
    }
}
