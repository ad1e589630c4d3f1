/*
 * These tests check that an effect inside a chain is modulated by the modulators of the layer and
 * instrument around it. The fixture puts one running modulator into each owner and links both to
 * the dry/wet parameter of the chain's single effect, then a note starts the voices. Links are
 * taken from a pool in the instrument, so the free count shows how many a voice holds and whether
 * they come back. The owner layer has to be set before the note, because the tests look for the
 * links on the voice that the note starts.
 */
#include "engine/modules/effects/routing/ParallelEffectChain.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/FixedChildModules.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;

namespace {

class ModulatedLayer : public TestLayer {
public:
    using TestLayer::TestLayer;
    // Answers the address of a member, so the layer has to outlive whatever keeps this pointer.
    ChildModules* getLayerModulatorModules() override { return &modulators; }

    FixedChildModules modulators;
};

class ModulatedInstrument : public ChainInstrument {
public:
    ChildModules* getInstrumentModulatorModules() override { return &modulators; }

    FixedChildModules modulators;
};

// A per-voice chain with one gain effect, and a running global modulator in the layer and one in the instrument.
class ParallelEffectChainOwnerModulatorsTest : public SingletonFixture {
protected:
    ParallelEffectChainOwnerModulatorsTest()
    {
        // The lists receive plain pointers, while the fixture's handles hold the modulators.
        layer->modulators.modules.push_back(layerModulator.get());
        instrument.modulators.modules.push_back(instrumentModulator.get());
        effect = new GainEffect(&instrument, "fx", &kGainEffectInfo, 1.0f);
        chain->adoptEffect(effect);
        chain->start();
        chain->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        chain->restartVoices(false, true);
        // Both links are made for every test, so whether a voice receives them depends on the
        // owner layer alone.
        layerModulator->linkTo(effect, VorEffect::kDryWetParameter);
        instrumentModulator->linkTo(effect, VorEffect::kDryWetParameter);
    }

    // Answers null when no lease on the voice manager is granted, so the tests assert the result
    // before they use it.
    ParallelEffectChain::Voice* playNote()
    {
        chain->noteOn(0, 60, 100);
        Vudarar::VoiceManagerLease lease(chain.get());
        return lease ? static_cast<ParallelEffectChain::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    // Declared before the modules, which take its address, so it is built first and destroyed last
    // among them. The chain, declared last of the handles, goes before the layer and modulators it
    // refers to.
    ModulatedInstrument instrument;
    ModuleHandle<ConstantModulator> layerModulator =
        makeRunningModule<ConstantModulator>(VorPlugin::kGlobalLevel, &instrument, "lmod");
    ModuleHandle<ConstantModulator> instrumentModulator =
        makeRunningModule<ConstantModulator>(VorPlugin::kGlobalLevel, &instrument, "imod");
    ModuleHandle<ModulatedLayer> layer { new ModulatedLayer(&instrument, "layer") };
    ModuleHandle<ParallelEffectChain> chain { new ParallelEffectChain(&instrument, "chain") };
    GainEffect* effect = nullptr;
};

} // namespace

TEST_F(ParallelEffectChainOwnerModulatorsTest, AChildEffectIsLinkedToTheModulatorsOfItsLayerAndInstrument)
{
    // Counted before the note, so the difference afterwards is exactly what the new voices took.
    const std::size_t freeLinks = instrument.pool.getNumFree();
    chain->setOwnerLayer(layer.get());
    ParallelEffectChain::Voice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getLayerModulatorsStack(), &layer->modulators);
    EXPECT_EQ(voice->getInstrumentModulatorsStack(), &instrument.modulators);
    ASSERT_NE(effect->activeVoice(), nullptr);
    EXPECT_EQ(effect->activeVoice()->getNumLinks(), 2u) << "one link from the layer's modulator, one from the instrument's";
    EXPECT_EQ(instrument.pool.getNumFree(), freeLinks - 2);

    // Once the voices are stopped, the count must equal the one from before the note. A smaller
    // number would mean that each note uses up part of the pool.
    chain->stopAllVoices(true);
    EXPECT_EQ(instrument.pool.getNumFree(), freeLinks) << "every link went back to the pool";
}

TEST_F(ParallelEffectChainOwnerModulatorsTest, AChainOutsideALayerLooksUpNoOwnerModulators)
{
    ParallelEffectChain::Voice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getLayerModulatorsStack(), nullptr);
    EXPECT_EQ(voice->getInstrumentModulatorsStack(), nullptr)
        << "the instrument's modulators reach a chain through the layer it sits in";
    ASSERT_NE(effect->activeVoice(), nullptr);
    // The modulators run and are linked to this effect just as in the test above, so the missing
    // layer is the sole reason for zero links.
    EXPECT_EQ(effect->activeVoice()->getNumLinks(), 0u);
}
