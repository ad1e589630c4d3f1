/*
 * Checks how the instrument keeps track of soloed layers, and how a note in one layer fades the
 * voices of others in its exclusive zone. A solo shows up in two places, the layer's own parameter
 * and the instrument's solo layer and count. On the UI thread both follow at once; from another
 * thread the instrument's side waits for runUiQueue().
 */
#include "engine/instrument/VorInstrument.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestLayer;

float soloOf(InstrumentTestLayer* layer) { return layer->getParameter(VorLayerBase::kSoloParameter); }

TEST(LayerSolo, ExclusiveSoloKeepsOneLayerSoloedAtATime)
{
    InstrumentRig rig;
    InstrumentTestLayer* a = rig.addLayer("a");
    InstrumentTestLayer* b = rig.addLayer("b");
    a->setSolo(true);
    EXPECT_EQ(rig.instrument->getSoloLayer(), a);
    EXPECT_EQ(rig.instrument->getSoloCount(), 1u);

    // Exclusive solo applies without a setting. Soloing b must also write a's parameter back to 0,
    // which keeps the count at 1.
    b->setSolo(true);
    EXPECT_EQ(rig.instrument->getSoloLayer(), b);
    EXPECT_EQ(soloOf(a), 0.0f);
    EXPECT_EQ(soloOf(b), 1.0f);
    EXPECT_EQ(rig.instrument->getSoloCount(), 1u);

    b->setSolo(false);
    EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(soloOf(b), 0.0f);
    EXPECT_EQ(rig.instrument->getSoloCount(), 0u);
}

TEST(LayerSolo, NonExclusiveSoloCountsTheSoloedLayers)
{
    InstrumentRig rig(R"({"exclusiveLayerSolo":false})");
    InstrumentTestLayer* a = rig.addLayer("a");
    InstrumentTestLayer* b = rig.addLayer("b");
    rig.addLayer("c");
    // The steps build on one another, so their order matters. No single solo layer is named in
    // this mode, not even while the count is 1.
    const std::pair<std::function<void()>, unsigned> steps[] = {
        { [&] { a->setSolo(true); }, 1u },
        { [&] { b->setSolo(true); }, 2u },
        { [&] { a->setSolo(false); }, 1u },
    };
    for (const auto& [step, count] : steps) {
        step();
        EXPECT_EQ(rig.instrument->getSoloCount(), count);
        EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    }
}

TEST(LayerSolo, ASoloChangeOffTheUiThreadIsHandledThereWithoutWaiting)
{
    InstrumentRig rig;
    InstrumentTestLayer* a = rig.addLayer("a");
    std::thread automation([&] { a->setParameter(VorLayerBase::kSoloParameter, 1.0f); });
    automation.join();
    EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(soloOf(a), 1.0f);
    rig.runUiQueue();
    EXPECT_EQ(rig.instrument->getSoloLayer(), a);
    EXPECT_EQ(rig.instrument->getSoloCount(), 1u);
}

TEST(LayerSolo, AQueuedSoloChangeForALayerThatLeftDoesNothing)
{
    InstrumentRig rig;
    InstrumentTestLayer* a = rig.addLayer("a");
    std::thread automation([&] { a->setParameter(VorLayerBase::kSoloParameter, 1.0f); });
    automation.join();
    // The layer is destroyed while its solo change is still queued, so the queued work has to
    // notice that without touching the layer.
    rig.instrument->getLayers().detachPlugin("a")->destroy();
    rig.runUiQueue();
    EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(rig.instrument->getSoloCount(), 0u);
}

TEST(ExclusiveZones, ANoteInOneLayerFadesTheSoundingVoicesOfTheOthersInItsZone)
{
    InstrumentRig rig;
    auto makeLayer = [&](const std::string& uid, int zone) {
        InstrumentTestLayer* layer = rig.addLayer(uid);
        layer->zone = zone;
        layer->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        layer->restartVoices(false, false);
        return layer;
    };
    InstrumentTestLayer* playing = makeLayer("playing", 3);
    InstrumentTestLayer* sameZone = makeLayer("sameZone", 3);
    InstrumentTestLayer* noZone = makeLayer("noZone", 0);
    playing->startVoice(60, 100, 0, nullptr);
    auto* sounding = static_cast<Vudarar::IVoiceWithFadeout*>(sameZone->startVoice(61, 100, 0, nullptr));
    auto* fading = static_cast<Vudarar::IVoiceWithFadeout*>(sameZone->startVoice(62, 100, 0, nullptr));
    auto* elsewhere = static_cast<Vudarar::IVoiceWithFadeout*>(noZone->startVoice(63, 100, 0, nullptr));
    ASSERT_NE(sounding, nullptr);
    ASSERT_NE(fading, nullptr);
    // This voice is already fading at a rate of its own. The zone stop must keep 0.25 instead of
    // replacing it with the default step.
    fading->setFadeRate(0.25f);

    rig.instrument->stopOtherLayersOfZone(playing);

    EXPECT_FLOAT_EQ(sounding->getFadeStep(), sounding->getDefaultFadeStep());
    EXPECT_FLOAT_EQ(fading->getFadeStep(), 0.25f);
    // This layer is in zone 0 and not 3, so its voice keeps a step of 0.0, which means no fade.
    EXPECT_FLOAT_EQ(elsewhere->getFadeStep(), 0.0f);
    playing->forEachActiveVoice([](VorPlugin::VorVoice* voice) { EXPECT_FALSE(voice->isFadingOut()); });
}

} // namespace
