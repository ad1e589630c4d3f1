// Linked modules of a real instrument (a layer's bus send into an instrument bus, sidechain gains
// in another layer and in the instrument's rack) removed, restored and relinked on the UI thread
// while the host's audio thread renders. Run under ThreadSanitizer.

#include "engine/modules/effects/routing/BusSendEffect.h"
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "tests/engine/modules/effects/CrossModuleStates.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Vor::BusSendEffect;
using Vor::SidechainCompressorEffect;
using Vor::SidechainGainEffect;

namespace {

constexpr int kRounds = 12;
constexpr int kBlocksPerStep = 3;
constexpr int kCrossModuleBlock = 256;

class CrossModuleConcurrencyTest : public SingletonFixture {};

} // namespace

TEST_F(CrossModuleConcurrencyTest, RemovingRestoringAndRelinkingWhileTheInstrumentRendersIsClean)
{
    LayeredInstrumentRig layered;
    ASSERT_TRUE(layered.load(kLinkedModulesState));
    RenderThread audio(layered.rig, kCrossModuleBlock);
    for (int round = 0; round < kRounds; ++round) {
        audio.waitForBlocks(kBlocksPerStep);
        layered.rig.events->removePluginRequested.fire(kLinkedBusUid);
        layered.rig.events->removePluginRequested.fire(kLinkedCompressorUid);
        auto* send = layered.find<BusSendEffect>(kLinkedSendUid);
        auto* laterGain = layered.find<SidechainGainEffect>(kLinkedLayerGainUid);
        ASSERT_NE(send, nullptr);
        ASSERT_NE(laterGain, nullptr);
        EXPECT_EQ(send->getTarget(), nullptr);
        EXPECT_EQ(laterGain->getSource(), nullptr);
        audio.waitForBlocks(kBlocksPerStep);

        // A whole state restored under the running audio thread, then a relink by uid.
        ASSERT_TRUE(layered.rig.instrument->setState(linkedModulesStateValue()));
        auto* compressor = layered.find<SidechainCompressorEffect>(kLinkedCompressorUid);
        auto* rackGain = layered.find<SidechainGainEffect>(kLinkedRackGainUid);
        ASSERT_NE(compressor, nullptr);
        ASSERT_NE(rackGain, nullptr);
        EXPECT_EQ(layered.find<BusSendEffect>(kLinkedSendUid)->getTarget(), layered.find<EffectsBus>(kLinkedBusUid));
        audio.waitForBlocks(kBlocksPerStep);
        rackGain->setSource(std::string());
        rackGain->setSource(kLinkedCompressorUid);
        EXPECT_EQ(rackGain->getSource(), compressor);
    }
    audio.stop();
}
