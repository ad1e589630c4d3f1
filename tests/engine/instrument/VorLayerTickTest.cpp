/*
 * Drives a layer through its full and light control ticks, voice stopping, parameter refresh,
 * broadcasts and module adders. Test modules write each call they receive to one shared log, and
 * the tests filter that log by a letter to see which modules were reached and in what order.
 * Because adding modules and setting parameters come first, most tests empty the log again just
 * before the call they check. Voice tests instead compare active voice counts before and after a
 * stop, rendering in between when a fade has to run.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/LayerRenderKinds.h"
#include "tests/support/LayerVoiceFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class VorLayerTickTest : public LayerVoiceFixture {
protected:
    void SetUp() override
    {
        LayerVoiceFixture::SetUp();
        registerLayerRenderKinds();
        // The log outlives a single test, so entries left by an earlier one must go before this
        // one starts.
        moduleCallLog().clear();
    }

    // One logged module of every rack, added out of their tick order.
    struct Modules {
        VorPlugin* voiceFx;
        VorPlugin* preFx;
        VorPlugin* postFx;
        VorPlugin* envelope;
        VorPlugin* lfo;
        VorPlugin* player;
        VorPlugin* osc;
    };
    // The adding order (osc, voiceFx, envelope, postFx, player, preFx, lfo) matches neither the
    // tick order nor the refresh order expected below, so a walk in order of addition would fail
    // both tests.
    static Modules addLoggedModules(VorLayer& layer)
    {
        Modules m {};
        m.osc = layer.addOscillator(kRenderOscInfo.key, "osc");
        m.voiceFx = layer.addEffect(kRenderVoiceFxInfo.key, "voiceFx");
        m.envelope = layer.addModulator(kRenderEnvelopeInfo.key, "env");
        m.postFx = layer.addEffect(kRenderPostFxInfo.key, "postFx");
        m.player = layer.addMidiPlayer(kRenderPlayerInfo.key, "player");
        m.preFx = layer.addEffect(kRenderPreFxInfo.key, "preFx");
        m.lfo = layer.addModulator(kRenderLfoInfo.key, "lfo");
        return m;
    }
    // The modules that logged `what`, in order.
    static std::vector<const VorPlugin*> logged(char what)
    {
        // Repeats are kept: a module called twice appears twice, so comparing with an expected
        // list checks the order and the number of calls together. The letters used here are 't'
        // for ticks, 'r' for refreshes and 'n' for notifications.
        std::vector<const VorPlugin*> modules;
        const ModuleCallLog& log = moduleCallLog();
        for (std::size_t i = 0; i < log.count; ++i)
            if (log.calls[i].what == what)
                modules.push_back(log.calls[i].module);
        return modules;
    }
    static std::uint32_t activeVoicesOf(VorPlugin* module)
    {
        // An empty lease gives 0 just as an idle manager does. A test that expects 0 after a stop
        // therefore first asserts a count above 0 where it needs proof that voices were running.
        Vudarar::VoiceManagerLease lease(module);
        return lease ? lease->getNumActiveVoices() : 0;
    }
    static std::string stateText(VorLayer& layer)
    {
        picojson::value state(picojson::object {});
        layer.getState(state);
        return Vudarar::StateJsonWriter::toText(state);
    }
};

} // namespace

TEST_F(VorLayerTickTest, TheFullTickTicksEveryModuleOnceInRackOrderThenAppliesTheLayersOwnChanges)
{
    auto layer = makeLayer();
    const Modules m = addLoggedModules(*layer);
    layer->setParameter(VorLayer::kLevelParameter, 0.25f);
    // The pending flag must be up before the tick, or finding it down afterwards would prove
    // nothing.
    ASSERT_TRUE(layer->hasParametersChanged());
    moduleCallLog().clear();

    layer->processControlRate();
    const std::vector<const VorPlugin*> expected { m.lfo, m.preFx, m.postFx, m.player, m.envelope, m.osc, m.voiceFx };
    EXPECT_EQ(logged('t'), expected);
    EXPECT_FLOAT_EQ(layer->getModulatedLevel(), 0.25f);
    EXPECT_FALSE(layer->hasParametersChanged());
}

TEST_F(VorLayerTickTest, TheLightTickTouchesNoModuleVoiceGlideOrLevelRamp)
{
    auto layer = makeLayer();
    addLoggedModules(*layer);
    layer->pitchBend(0, 1.0f);
    const VorLayer::BendGlide before = layer->getBendGlide(0);
    // A glide has to be under way here; with nothing remaining, the unchanged values below would
    // hold even if the light tick advanced glides.
    ASSERT_GT(before.remaining, 0u);
    layer->setParameter(VorLayer::kLevelParameter, 0.25f);
    moduleCallLog().clear();

    layer->processIdleControlRate();
    EXPECT_TRUE(logged('t').empty());
    EXPECT_EQ(layer->getBendGlide(0).remaining, before.remaining);
    EXPECT_EQ(layer->getBendGlide(0).current, before.current);
    EXPECT_TRUE(layer->hasParametersChanged()) << "the layer's own changes wait for a full tick";
    // The level stays at 1.0 although 0.25 was set, since the light tick leaves the change
    // pending.
    EXPECT_FLOAT_EQ(layer->getModulatedLevel(), 1.0f);
}

TEST_F(VorLayerTickTest, StoppingAllVoicesReachesEveryModuleAndTheLayerWideModule)
{
    for (const bool immediately : { true, false }) {
        SCOPED_TRACE(immediately ? "cut" : "faded");
        auto layer = makeLayer();
        const Modules m = addLoggedModules(*layer);
        // The cast is unchecked, so the creator registered for the envelope key has to make a
        // LayerTestModulator.
        static_cast<LayerTestModulator*>(m.envelope)->output = 1.0f;
        layer->restartVoices(false, false);
        // Notes 60, 61 and 62 give the three layer voices asserted next.
        for (int note = 60; note < 63; ++note)
            layer->noteOn(0, note, 100);
        ASSERT_EQ(managerOf(*layer).getNumActiveVoices(), 3u);
        ASSERT_GT(activeVoicesOf(layer->getGlobalOscParameters()), 0u);
        ASSERT_GT(activeVoicesOf(m.preFx), 0u);
        render(*layer, 256);

        layer->stopAllVoices(immediately);
        if (immediately) {
            // Nothing is rendered between the cut and this check, so the voices must be gone when
            // stopAllVoices returns.
            EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
            for (VorPlugin* module : { static_cast<VorPlugin*>(layer->getGlobalOscParameters()), m.osc, m.voiceFx,
                                       m.envelope, m.preFx, m.postFx, m.lfo, m.player })
                EXPECT_EQ(activeVoicesOf(module), 0u) << module->getUid();
            continue;
        }
        // The audio thread starts the fades at its next voice operation.
        render(*layer, 16);
        // The short render must start the fades without finishing them: all three voices are still
        // active here, and the 1024 rendered next must be enough to end them.
        ASSERT_EQ(managerOf(*layer).getNumActiveVoices(), 3u);
        for (LayerVoice* voice : activeVoices(*layer))
            EXPECT_TRUE(voice->isFadingOut());
        render(*layer, 1024);
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
    }
}

TEST_F(VorLayerTickTest, KillingAllVoicesResetsTheMonoBookkeepingAndFadingOutKeepsIt)
{
    for (const bool kill : { true, false }) {
        SCOPED_TRACE(kill ? "kill" : "fade out");
        auto layer = makeLayer(1);
        layer->noteOn(0, 60, 100);
        layer->noteOn(0, 62, 100);
        render(*layer, 256);
        // The second note takes over from the first, which stays behind as the one restorable
        // voice. Both branches start from this count: killing drops it to 0, fading out leaves it
        // at 1.
        ASSERT_EQ(managerOf(*layer).getNumRestorableVoices(), 1u);
        if (kill) {
            layer->killAllVoices();
            EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
            EXPECT_EQ(managerOf(*layer).getNumRestorableVoices(), 0u);
        } else {
            layer->fadeOutAllVoices();
            for (LayerVoice* voice : activeVoices(*layer))
                EXPECT_TRUE(voice->isFadingOut());
            EXPECT_EQ(managerOf(*layer).getNumRestorableVoices(), 1u);
        }
    }
}

TEST_F(VorLayerTickTest, RefreshReachesEveryModuleInRackOrder)
{
    auto layer = makeLayer();
    const Modules m = addLoggedModules(*layer);
    layer->setParameter(VorLayer::kPanParameter, 0.75f);
    for (const bool keepVoices : { false, true }) {
        SCOPED_TRACE(keepVoices);
        // Both passes use the same layer, so the first pass's entries must go or the second would
        // see fourteen instead of seven.
        moduleCallLog().clear();
        layer->refreshParameterValues(keepVoices);
        // Unlike the full tick, which starts with the lfo, a refresh starts with the player and
        // the per-voice racks and ends with the lfo.
        const std::vector<const VorPlugin*> expected { m.player, m.osc, m.voiceFx, m.envelope, m.preFx, m.postFx, m.lfo };
        EXPECT_EQ(logged('r'), expected);
        EXPECT_FLOAT_EQ(layer->getModulatedParameter(VorLayer::kPanParameter), 0.75f);
        EXPECT_NE(layer->peekVoiceManager(), nullptr);
    }
}

TEST_F(VorLayerTickTest, BroadcastsReachOnlyTheOscillatorsAndChangeNothingElse)
{
    auto layer = makeLayer();
    const Modules m = addLoggedModules(*layer);
    auto* second = layer->addOscillator(kRenderOscInfo.key, "osc2");
    const std::string before = stateText(*layer);
    moduleCallLog().clear();

    layer->pluginNotification(7);
    layer->broadcastToOscillators(9);
    layer->onPresetParametersLoaded();
    // Three calls leave four entries: two oscillators for pluginNotification, then the same two
    // for the broadcast. Loading the preset parameters adds none.
    const std::vector<const VorPlugin*> expected { m.osc, second, m.osc, second };
    EXPECT_EQ(logged('n'), expected);
    // Index 2 counts entries of every kind, so the broadcast's first entry sits there only if
    // nothing else was logged before it.
    EXPECT_EQ(moduleCallLog().calls[2].first, 9);
    EXPECT_EQ(stateText(*layer), before);
}

TEST_F(VorLayerTickTest, TheContainerAddersBehaveAsTheLayersOwn)
{
    auto layer = makeLayer();
    // Calling through the base reference checks that the container interface ends up in the
    // layer's own adders.
    VorPluginsContainer& container = *layer;
    const float costBefore = layer->getEstimatedCost();
    VorPlugin* osc = container.addOscillator(kRenderOscInfo.key, "o");
    VorPlugin* effect = container.addEffect(kRenderPostFxInfo.key, "e");
    VorPlugin* modulator = container.addModulator(kRenderEnvelopeInfo.key, "m");
    VorPlugin* player = container.addMidiPlayer(kRenderPlayerInfo.key, "p");
    for (VorPlugin* module : { osc, effect, modulator, player }) {
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getOwnerLayer(), layer.get()) << module->getUid();
        EXPECT_NE(module->peekVoiceManager(), nullptr) << module->getUid();
    }
    EXPECT_EQ(osc->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(layer->getOscs().findPlugin("o"), osc);
    // The key, not the adder, picks the rack: addEffect serves pre-fader, post-fader and per-voice
    // effects alike.
    EXPECT_EQ(layer->getPostFaderEffects().findPlugin("e"), effect);
    EXPECT_EQ(layer->getVoiceModulators().findPlugin("m"), modulator);
    EXPECT_EQ(layer->getMainEnvelope(), modulator);
    EXPECT_EQ(layer->getMidiPlayers().findPlugin("p"), player);
    EXPECT_GT(layer->getEstimatedCost(), costBefore);
    // An unregistered key must give null instead of a module.
    EXPECT_EQ(container.addOscillator("@NoSuchOsc", "x"), nullptr);
    EXPECT_EQ(container.getContainerPlugin(), layer.get());
}
