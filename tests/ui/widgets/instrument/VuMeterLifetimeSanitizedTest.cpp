/*
 * Takes away the layer or module that feeds a meter, by preset load, state restore or removal
 * event, then keeps ticking and checks what the meter reads. A test picks a uid, connects a
 * script-made meter to it with meterOn, disturbs the engine and ends in expectFollows, which
 * accepts either outcome: a layer found again under that uid, or none. The last test instead keeps
 * its module and puts the meter on a negative channel.
 */
#include "engine/content/VorProject.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/instrument/VorLayer.h"
#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/widgets/instrument/CustomChannelVuMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace Felu::Test {
namespace {

// Meters whose source module goes away while they tick: they never touch a freed
// provider, and afterwards read the module of that uid again, or "" and 0.
class VuMeterLifetimeSanitized : public VuWidgetRig {
protected:
    std::string firstLayerUid()
    {
        // With no layer the result is empty, which the tests assert against before they connect a
        // meter.
        VorLayerBase* layer = engine().getInstrument()->getLayers().getPlugin(0);
        return layer != nullptr ? layer->getUid() : std::string();
    }
    void meterOn(const std::string& uid)
    {
        run("var m = new VuMeter('m'); window.addView(m); m.provider = '" + uid + "';");
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_EQ(run("m.provider"), uid);
        tick();
    }
    // The meter reads the layer now under `uid`, or nothing when none is.
    void expectFollows(const std::string& uid)
    {
        // Several ticks give the updater time to read a stale provider before the meter is
        // examined.
        for (int i = 0; i < 3; ++i)
            tick();
        auto* meter = child<Vor::CustomChannelVuMeter>(0);
        ASSERT_NE(meter, nullptr);
        // The engine is asked again, because the layer of that uid may now be a different object;
        // a module that is no VorLayer counts as none.
        auto* layer = dynamic_cast<VorLayer*>(engine().findPluginByUid(uid));
        if (layer != nullptr) {
            EXPECT_EQ(run("m.provider"), uid);
            EXPECT_EQ(meter->getProvider(), &layer->getVuMeter());
        } else {
            EXPECT_EQ(run("m.provider"), "");
            EXPECT_EQ(number("m.getValue()"), 0.0);
        }
        EXPECT_TRUE(std::isfinite(number("m.peak")));
    }
};

TEST_F(VuMeterLifetimeSanitized, APresetLoadReplacingTheLayer)
{
    useFactoryContent();
    const std::string uid = firstLayerUid();
    ASSERT_FALSE(uid.empty());
    meterOn(uid);
    engine().loadPreset("Init.mvcp", engine().getProject()->getExpansion(0), false);
    expectFollows(uid);
}

TEST_F(VuMeterLifetimeSanitized, AHostStateRestoreRecreatingTheLayer)
{
    useFactoryContent();
    const std::string uid = firstLayerUid();
    ASSERT_FALSE(uid.empty());
    meterOn(uid);
    void* data = nullptr;
    const VstInt32 size = engine().getChunk(&data, false);
    ASSERT_GT(size, 0);
    // The state is copied first, so the restore reads from memory that belongs to the test.
    const std::string state(static_cast<const char*>(data), static_cast<std::size_t>(size));
    engine().setChunk(const_cast<char*>(state.data()), size, false);
    expectFollows(uid);
    // expectFollows would also pass with no layer, so the provider is checked once more: a restore
    // has to bring the uid back.
    auto* meter = child<Vor::CustomChannelVuMeter>(0);
    ASSERT_NE(meter, nullptr);
    EXPECT_NE(meter->getProvider(), nullptr) << "a restored state keeps the layer's uid";
}

TEST_F(VuMeterLifetimeSanitized, AScriptRemovingItsLayer)
{
    useFactoryContent();
    const std::string uid = firstLayerUid();
    ASSERT_FALSE(uid.empty());
    meterOn(uid);
    engine().getPluginEvents()->removePluginRequested.fire(uid);
    advance(50); // queued updates
    expectFollows(uid);
}

TEST_F(VuMeterLifetimeSanitized, AScriptRemovingTheFeedingModule)
{
    VorInstrument* instrument = engine().getInstrument();
    auto module = std::make_unique<FakeMeterModule>(instrument->getOwner(), instrument->getUidRegistry(), "gone");
    meterOn("gone");
    module->setLevels({ 0.5f, 0.5f });
    tick();
    EXPECT_GT(number("m.getValue()"), 0.0);
    engine().getPluginEvents()->removePluginRequested.fire("gone");
    // The event goes out while the module is still alive; the ticks in expectFollows then run with
    // it destroyed.
    module.reset();
    expectFollows("gone");
}

TEST_F(VuMeterLifetimeSanitized, ANegativeChannelReadsZeroAndMarksNothing)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    run("var m = new VuMeter('m'); window.addView(m); m.provider = 'mod';");
    for (const int channel : { -1, -64 }) {
        SCOPED_TRACE(channel);
        run("m.channel = " + std::to_string(channel) + ";");
        module.setLevels({ 0.7f, 0.7f });
        tick();
        EXPECT_EQ(number("m.getValue()"), 0.0);
        EXPECT_EQ(number("m.peak"), 0.0);
        module.setLevels({ 0.1f, 0.1f });
        // A channel that had been read would restart and show 0.1 here. Holding 0.7 against the
        // quieter level shows that the negative channel marked none.
        float left = 0.0f, right = 0.0f;
        module.meter->getLevel(0, left);
        module.meter->getLevel(1, right);
        EXPECT_FLOAT_EQ(left, 0.7f) << "no channel restarted";
        EXPECT_FLOAT_EQ(right, 0.7f);
        module.meter->reset(true);
    }
}

} // namespace
} // namespace Felu::Test
