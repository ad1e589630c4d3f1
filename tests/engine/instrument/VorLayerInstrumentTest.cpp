/*
 * Adds a layer to a real instrument through the installed creator, then sets its solo parameter on
 * a second thread, which takes effect in the instrument once the UI queue has run.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/VorLayer.h"
#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Felu::Test;

TEST(VorLayerInInstrument, TheInstrumentBuildsLayersAndTakesSoloFromAutomationOnItsUiThread)
{
    InstrumentRig rig;
    VorInstrument::installLayerCreator(&VorLayer::create);
    auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isStarted());
    EXPECT_EQ(layer->getOwnerInstrument(), rig.instrument.get());
    EXPECT_TRUE(layer->getGlobalOscParameters()->isStarted());

    std::thread automation([layer] { layer->setParameter(VorLayerBase::kSoloParameter, 1.0f); });
    automation.join();
    EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    // Until this runs, the instrument still reports no solo layer.
    rig.runUiQueue();
    EXPECT_EQ(rig.instrument->getSoloLayer(), layer);
}
