#include "engine/instrument/VorLayer.h"
#include "framework/core/StateJsonWriter.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestOscillators.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

TEST(VorLayerStateInInstrument, ALayerWithTwoClonesReloadsAsThreeLayers)
{
    InstrumentRig rig;
    Vudarar::GlobalFactory<VorOsc>::getInstance().registerCreator(
        kTestOscillatorKindInfo.key,
        [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new TestOsc(i, uid); },
        &kTestOscillatorKindInfo);
    VorInstrument::installLayerCreator(&VorLayer::create);
    ASSERT_TRUE(rig.instrument->setState(picojson::value(picojson::object {
        { "path", picojson::value("@VorInstrument") }, { "uid", picojson::value("instrument") } })));
    auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
    ASSERT_NE(layer, nullptr);
    layer->addOscillator(kTestOscillatorKindInfo.key, "osc");
    layer->getLayerSettings().numClones = 2;
    const std::string source = layer->getUid();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        picojson::value saved(picojson::object {});
        rig.instrument->getState(saved);
        ASSERT_TRUE(rig.instrument->setState(saved)) << Vudarar::StateJsonWriter::toText(saved);
        auto& layers = rig.instrument->getLayers();
        ASSERT_EQ(layers.getNumPlugins(), 3u);
        EXPECT_EQ(layers.getPlugin(0)->getUid(), source);
        for (std::size_t i = 1; i < 3; ++i) {
            auto* clone = dynamic_cast<VorLayer*>(layers.getPlugin(i));
            ASSERT_NE(clone, nullptr);
            EXPECT_EQ(clone->getClonedFrom(), source);
            EXPECT_EQ(clone->getCloneIndex(), static_cast<std::int64_t>(i));
            EXPECT_EQ(clone->getOscs().getNumPlugins(), 1u);
        }
    }
}
