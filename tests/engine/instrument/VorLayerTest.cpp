/*
 * Exercises a live VorLayer: where modules are filed, how they are removed, copied, sealed and
 * costed, how the level ramp and declick tail are computed, and how one thread applies parameters
 * while another edits. An effect or modulator sits in one owning rack and also in a view, so tests
 * look at both through racksHolding. A module taken out with removeModule stays alive and the test
 * must destroy() it; those left in the layer end with removeAllModules or with the layer.
 * liveLayerTestModules counts living test modules, and tests compare it with a value read
 * beforehand.
 */
#include "engine/host/PluginEvents.h"
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/VorLayer.h"
#include "framework/voices/QuarterWave.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Felu::Test;

namespace {

// Picks which of the layer's four add calls is used. A tag is known within its own family alone,
// so the same tag can succeed for one kind and fail for another.
enum class Kind { Oscillator, Effect, Modulator, Player };

class VorLayerTest : public SingletonFixture {
protected:
    void SetUp() override { registerLayerTestKinds(); }

    // Tests with two layers alive at once give them different uids, because the layer-wide module
    // is named after the layer: "A" leads to "A.oscGlobalParameters".
    ModuleHandle<VorLayer> makeLayer(const std::string& uid = "layer")
    {
        return ModuleHandle<VorLayer>(new VorLayer(&instrument, uid));
    }

    // Passes on the null that the add calls return for a tag their family does not know.
    static VorPlugin* add(VorLayer& layer, Kind kind, const std::string& tag, const std::string& uid = std::string())
    {
        switch (kind) {
        case Kind::Oscillator:
            return layer.addOscillator(tag, uid);
        case Kind::Effect:
            return layer.addEffect(tag, uid);
        case Kind::Modulator:
            return layer.addModulator(tag, uid);
        case Kind::Player:
            return layer.addMidiPlayer(tag, uid);
        }
        // Reached just for a value outside the enum, as each Kind returns from the switch.
        return nullptr;
    }

    // The racks holding `module`, by name, in declaration order.
    static std::string racksHolding(VorLayer& layer, const VorPlugin* module)
    {
        // A pre-fader effect gives "allEffects preFader", with the view ahead of the owning rack.
        // An oscillator or player has no view and gives one name; an empty result means that no
        // rack holds the module.
        std::string names;
        const auto note = [&names, module](const char* name, auto& rack) {
            bool found = false;
            // The visit goes on after a match, so the result is or-ed; plain assignment would let
            // the next module clear it. Modules are compared by address, not by uid.
            rack.forEachPlugin([&found, module](VorPlugin* candidate) { found = found || candidate == module; });
            if (found)
                names += names.empty() ? name : std::string(" ") + name;
        };
        note("oscs", layer.getOscs());
        note("allEffects", layer.getAllEffects());
        note("allModulators", layer.getAllModulators());
        note("preFader", layer.getPreFaderEffects());
        note("postFader", layer.getPostFaderEffects());
        note("voiceEffects", layer.getVoiceEffects());
        note("voiceModulators", layer.getVoiceModulators());
        note("layerModulators", layer.getLayerModulators());
        note("midiPlayers", layer.getMidiPlayers());
        return names;
    }

    static std::size_t moduleCount(VorLayer& layer)
    {
        // Effects and modulators count twice, once in the view and once in their owning rack. The
        // sum suits a check for zero, not for a number of modules.
        return layer.getOscs().getNumPlugins() + layer.getAllEffects().getNumPlugins()
            + layer.getAllModulators().getNumPlugins() + layer.getPreFaderEffects().getNumPlugins()
            + layer.getPostFaderEffects().getNumPlugins() + layer.getVoiceEffects().getNumPlugins()
            + layer.getVoiceModulators().getNumPlugins() + layer.getLayerModulators().getNumPlugins()
            + layer.getMidiPlayers().getNumPlugins();
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
};

// Run under AddressSanitizer: every module ends exactly once, views end none.
class VorLayerRemovalSanitized : public VorLayerTest {};
// Run under ThreadSanitizer: the audio thread's parameter paths against UI-thread changes.
class VorLayerConcurrency : public VorLayerTest {};

} // namespace

TEST_F(VorLayerTest, IdentifiesItselfAndItsLayerWideModule)
{
    auto layer = makeLayer("A");
    EXPECT_EQ(layer->getPath(), "@VorLayer");
    EXPECT_EQ(layer->getPluginName(false), "VorLayer");
    EXPECT_EQ(layer->getNumInputs(), 0);
    EXPECT_EQ(layer->getNumOutputs(), 2);
    EXPECT_EQ(layer->getInstanceName(), "Layer");
    // The record's key "@Layer" is not the layer's path: the path is "@VorLayer", and that is what
    // the saved state carries.
    const VorPluginInfo* record = layer->getPluginInfo();
    EXPECT_STREQ(record->key, "@Layer");
    EXPECT_STREQ(record->displayName, "Layer");
    EXPECT_EQ(record->flags, 0u);
    EXPECT_FLOAT_EQ(record->loadWeight, 0.1f);
    // A view lists modules that another rack owns. Ending modules through a view as well would end
    // them twice.
    EXPECT_TRUE(layer->getAllEffects().isView());
    EXPECT_TRUE(layer->getAllModulators().isView());
    EXPECT_FALSE(layer->getOscs().isView());
    EXPECT_FALSE(layer->getPreFaderEffects().isView());

    picojson::value state(picojson::object {});
    layer->getState(state);
    ASSERT_TRUE(state.contains("path"));
    EXPECT_EQ(state.get("path").to_str(), "@VorLayer");

    VorLayer::LayerGlobalOscParameters* layerWide = layer->getGlobalOscParameters();
    ASSERT_NE(layerWide, nullptr);
    EXPECT_EQ(layerWide->getPath(), "@LayerGlobalOscParameters");
    EXPECT_EQ(layerWide->getPluginName(false), "GlobalOsc");
    EXPECT_EQ(layerWide->getPluginInfo()->flags, 0x0au);
    EXPECT_FLOAT_EQ(layerWide->getPluginInfo()->loadWeight, 0.0f);
    EXPECT_EQ(layerWide->getNumParameters(), 11);
    EXPECT_EQ(layerWide->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(layerWide->getOwnerLayer(), layer.get());
    EXPECT_EQ(layerWide->getUid(), "A.oscGlobalParameters");
    // The layer-wide module sits in none of the racks, but the instrument must still find it by
    // uid.
    EXPECT_EQ(instrument.find("A.oscGlobalParameters"), layerWide);
    EXPECT_TRUE(instrument.isRegistered(layerWide));
}

TEST_F(VorLayerTest, FilesEachModuleByKindAndProcessingLevel)
{
    // The expected racks are written in the format of racksHolding, so a single string comparison
    // covers both presence and absence in all nine racks.
    struct Case {
        Kind kind;
        const char* tag;
        const char* racks;
        int level;
    };
    // For effects the level picks the rack: 0 goes to the voice effects, 1 to pre-fader and 2 to
    // post-fader. Modulators split in two, with 0 for the voice and 1 for the layer. Oscillators
    // and players have one rack each.
    const Case cases[] = {
        { Kind::Effect, kLayerPreFxInfo.key, "allEffects preFader", 1 },
        { Kind::Effect, kLayerVoiceFxInfo.key, "allEffects voiceEffects", 0 },
        { Kind::Effect, kLayerPostFxInfo.key, "allEffects postFader", 2 },
        { Kind::Modulator, kLayerEnvelopeInfo.key, "allModulators voiceModulators", 0 },
        { Kind::Modulator, kLayerLfoInfo.key, "allModulators layerModulators", 1 },
        { Kind::Oscillator, kLayerOscInfo.key, "oscs", 0 },
        { Kind::Player, kLayerPlayerInfo.key, "midiPlayers", 1 },
    };
    for (const Case& c : cases) {
        // A new layer for each row lets the uid "m" be used again and keeps earlier modules out of
        // the racks.
        auto layer = makeLayer();
        VorPlugin* module = add(*layer, c.kind, c.tag, "m");
        ASSERT_NE(module, nullptr) << c.tag;
        EXPECT_EQ(racksHolding(*layer, module), c.racks) << c.tag;
        EXPECT_EQ(module->getProcessingLevel(), c.level) << c.tag;
        EXPECT_EQ(module->getOwnerLayer(), layer.get()) << c.tag;
        EXPECT_EQ(module->getUid(), "m") << c.tag;
        // Adding a module starts it, although nothing here has called start() on the layer.
        EXPECT_TRUE(module->isStarted()) << c.tag;
    }
}

TEST_F(VorLayerTest, ATagNoFactoryKnowsAddsNothing)
{
    auto layer = makeLayer();
    const int alive = liveLayerTestModules.load();
    for (Kind kind : { Kind::Oscillator, Kind::Effect, Kind::Modulator, Kind::Player }) {
        EXPECT_EQ(add(*layer, kind, "@NoSuchKind"), nullptr);
        // A known tag of another family is unknown to this one.
        EXPECT_EQ(add(*layer, kind, kind == Kind::Effect ? kLayerLfoInfo.key : kLayerPreFxInfo.key), nullptr);
    }
    // Eight tries have failed by now, two for each kind. They may leave neither an entry in a rack
    // nor a living object.
    EXPECT_EQ(moduleCount(*layer), 0u);
    EXPECT_EQ(liveLayerTestModules.load(), alive);
}

TEST_F(VorLayerTest, TheFirstEnvelopeBecomesTheMainEnvelopeUntilItIsRemoved)
{
    auto layer = makeLayer();
    std::vector<std::pair<VorLayer*, VorModulator*>> announced;
    // Declared after the vector, so it is destroyed first, while the vector its callback writes to
    // still exists.
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.layerEnvelopeChanged,
                     [&announced](VorLayer* l, VorModulator* m) { announced.emplace_back(l, m); });

    VorModulator* first = layer->addModulator(kLayerEnvelopeInfo.key, "env1");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], std::make_pair(layer.get(), first));
    EXPECT_EQ(layer->getMainEnvelope(), first);

    layer->addModulator(kLayerEnvelopeInfo.key, "env2");
    layer->addModulator(kLayerLfoInfo.key, "lfo");
    // Neither a second envelope nor an LFO displaces the first one, and without a change nothing
    // is announced.
    EXPECT_EQ(layer->getMainEnvelope(), first);
    EXPECT_EQ(announced.size(), 1u);

    ASSERT_TRUE(layer->removeModule(first));
    // env2 is still in the layer but is not promoted: the main envelope stays null until another
    // envelope is added.
    EXPECT_EQ(layer->getMainEnvelope(), nullptr);
    // Removal handed the module to the caller, so the layer will not end it.
    first->destroy();

    VorModulator* third = layer->addModulator(kLayerEnvelopeInfo.key, "env3");
    EXPECT_EQ(layer->getMainEnvelope(), third);
    // One notice for env1 and one for env3. Removing env1 sent none, or this count would be three.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1].second, third);
}

TEST_F(VorLayerTest, RemovingAModuleDetachesItFromViewAndOwningRackAndKeepsItAlive)
{
    auto layer = makeLayer();
    VorPlugin* modules[] = {
        layer->addEffect(kLayerPostFxInfo.key, "fx"),
        layer->addModulator(kLayerLfoInfo.key, "mod"),
        layer->addOscillator(kLayerOscInfo.key, "osc"),
        layer->addMidiPlayer(kLayerPlayerInfo.key, "player"),
    };
    // Stays in the layer as a control: the removals around it must not disturb its two entries.
    VorPlugin* kept = layer->addEffect(kLayerVoiceFxInfo.key, "kept");
    const int alive = liveLayerTestModules.load();
    for (VorPlugin* module : modules) {
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(layer->removeModule(module)) << module->getUid();
        EXPECT_EQ(racksHolding(*layer, module), "") << module->getUid();
        // A second removal finds the module nowhere and reports false, without touching the
        // module, which is still alive.
        EXPECT_FALSE(layer->removeModule(module)) << module->getUid();
    }
    EXPECT_EQ(liveLayerTestModules.load(), alive);
    EXPECT_EQ(racksHolding(*layer, kept), "allEffects voiceEffects");

    auto other = makeLayer("other");
    VorPlugin* stranger = other->addEffect(kLayerPreFxInfo.key, "stranger");
    // A module of another layer is refused and remains where it is, so removal cannot detach
    // something this layer does not hold.
    EXPECT_FALSE(layer->removeModule(stranger));
    EXPECT_FALSE(layer->removeModule(nullptr));
    EXPECT_EQ(racksHolding(*other, stranger), "allEffects preFader");

    // The layer no longer holds these four, so ending them falls to the test.
    for (VorPlugin* module : modules)
        module->destroy();
}

TEST_F(VorLayerTest, RemovingAllModulesAnnouncesEveryUidInRackOrderWithTheLayerWideModuleLast)
{
    std::vector<std::string> removed;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.pluginRemoved, [&removed](const std::string& uid) { removed.push_back(uid); });

    auto empty = makeLayer("empty");
    empty->removeAllModules(true);
    // Even a layer without any added module announces one uid, that of its layer-wide module.
    EXPECT_EQ(removed, (std::vector<std::string> { "empty.oscGlobalParameters" }));
    EXPECT_EQ(empty->getGlobalOscParameters(), nullptr);
    EXPECT_EQ(empty->getModulationProcessor(), nullptr);
    EXPECT_EQ(instrument.find("empty.oscGlobalParameters"), nullptr);

    removed.clear();
    const int before = liveLayerTestModules.load();
    auto layer = makeLayer("L");
    // The modules are added in the reverse of the expected order of notices, apart from the two
    // oscillators. A match thus shows that the order comes from the racks, and that within the
    // oscillator rack the first added goes first.
    layer->addMidiPlayer(kLayerPlayerInfo.key, "player");
    layer->addModulator(kLayerLfoInfo.key, "lfo");
    layer->addModulator(kLayerEnvelopeInfo.key, "env");
    layer->addEffect(kLayerVoiceFxInfo.key, "voiceFx");
    layer->addEffect(kLayerPostFxInfo.key, "post");
    layer->addEffect(kLayerPreFxInfo.key, "pre");
    layer->addOscillator(kLayerOscInfo.key, "osc1");
    layer->addOscillator(kLayerOscInfo.key, "osc2");
    // Eight additions give eight: the layer-wide module is not part of this count.
    EXPECT_EQ(liveLayerTestModules.load(), before + 8);

    layer->removeAllModules(true);
    EXPECT_EQ(removed, (std::vector<std::string> { "osc1", "osc2", "pre", "post", "voiceFx", "env", "lfo", "player",
                                                   "L.oscGlobalParameters" }));
    EXPECT_EQ(liveLayerTestModules.load(), before);
    EXPECT_EQ(moduleCount(*layer), 0u);
    EXPECT_EQ(layer->getMainEnvelope(), nullptr);
    EXPECT_EQ(instrument.find("osc1"), nullptr);
}

TEST_F(VorLayerTest, RemovingAllModulesWithoutNoticesDestroysThemSilently)
{
    std::vector<std::string> removed;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.pluginRemoved, [&removed](const std::string& uid) { removed.push_back(uid); });
    const int before = liveLayerTestModules.load();
    {
        auto layer = makeLayer();
        layer->addEffect(kLayerPreFxInfo.key, "pre");
        layer->addModulator(kLayerEnvelopeInfo.key, "env");
        // With false the modules are destroyed just the same, but no uid is announced.
        layer->removeAllModules(false);
        EXPECT_EQ(liveLayerTestModules.load(), before);
        // An emptied layer still accepts modules, and this one is left for the layer itself to
        // end.
        layer->addOscillator(kLayerOscInfo.key, "osc");
    }
    // The layer's end takes what was added afterwards too.
    EXPECT_EQ(liveLayerTestModules.load(), before);
    // Covers the oscillator too: a layer that ends with modules inside does not announce them.
    EXPECT_TRUE(removed.empty());
}

TEST_F(VorLayerTest, ACopyHasTheSourceTagAFreshUidAndTheSourceSettingsButIsUnsealed)
{
    auto layer = makeLayer();
    VorEffect* source = layer->addEffect(kLayerPreFxInfo.key, "src");
    source->setParameter(VorEffect::kDryWetParameter, 0.3f);
    // Sealed before copying, so the check further down shows that the seal stays behind while the
    // dry/wet value of 0.3 is taken over.
    source->setSealed(true);

    VorPlugin* copy = layer->addCopyOfModule(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPath(), kLayerPreFxInfo.key);
    EXPECT_NE(copy->getUid(), "src");
    EXPECT_FALSE(copy->getUid().empty());
    EXPECT_FLOAT_EQ(copy->getParameter(VorEffect::kDryWetParameter), 0.3f);
    EXPECT_FALSE(copy->isSealed());
    EXPECT_EQ(racksHolding(*layer, copy), "allEffects preFader");
    // A copy can serve as a source in turn, here through duplicateModule.
    EXPECT_EQ(layer->duplicateModule(copy)->getPath(), kLayerPreFxInfo.key);

    // This module was never added to the layer. It, the layer-wide module and null each give null
    // instead of a copy.
    TestUtility utility(&instrument, "utility");
    EXPECT_EQ(layer->addCopyOfModule(&utility), nullptr);
    EXPECT_EQ(layer->addCopyOfModule(layer->getGlobalOscParameters()), nullptr);
    EXPECT_EQ(layer->addCopyOfModule(nullptr), nullptr);
}

TEST_F(VorLayerTest, ACopyTakesItsStateWithProcessingHeldSinceItAlreadyPlaysInTheLayer)
{
    // An effect that notes whether the instrument held processing while it took a state.
    static const VorPluginInfo kWatchInfo { "@LTWatchFx", "LT Watch Fx", "Tests", 0x1e, 0, 0.3f };
    // Works as an ordinary test effect, except that it records the instrument's suspend depth at
    // the moment setState runs. Looking after the call would be too late, since the hold is
    // released by then.
    struct WatchingEffect : LayerTestEffect {
        using LayerTestEffect::LayerTestEffect;
        bool setState(const picojson::value& value) override
        {
            const auto* owner = static_cast<const TestInstrument*>(getOwnerInstrument());
            // A list rather than a flag, so the test can also see that state was taken exactly
            // once.
            loadsWhileHeld.push_back(owner->suspendDepth > 0);
            return LayerTestEffect::setState(value);
        }
        std::vector<bool> loadsWhileHeld;
    };
    // kWatchInfo is static because its address goes to the global factory and to each effect made
    // from it, which can outlast this function's locals. Being static also lets the lambda use it
    // without a capture.
    Vudarar::GlobalFactory<VorEffect>::getInstance().registerCreator(
        kWatchInfo.key,
        [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new WatchingEffect(i, uid, &kWatchInfo, -1); },
        &kWatchInfo);

    auto layer = makeLayer();
    VorPlugin* source = layer->addEffect(kWatchInfo.key, "src");
    ASSERT_NE(source, nullptr);
    auto* copy = dynamic_cast<WatchingEffect*>(layer->addCopyOfModule(source));
    ASSERT_NE(copy, nullptr);
    // One entry that is true: the copy took its state once, and under the hold.
    EXPECT_EQ(copy->loadsWhileHeld, std::vector<bool> { true });
    // The hold must be balanced, or the instrument would stay suspended after the copy.
    EXPECT_EQ(instrument.suspendDepth, 0);
}

TEST_F(VorLayerTest, SealingLeavesTheVoiceModulatorsEditable)
{
    auto layer = makeLayer();
    VorPlugin* sealedOnes[] = {
        layer->addOscillator(kLayerOscInfo.key, "osc"),   layer->addEffect(kLayerPreFxInfo.key, "pre"),
        layer->addEffect(kLayerPostFxInfo.key, "post"),   layer->addEffect(kLayerVoiceFxInfo.key, "vfx"),
        layer->addModulator(kLayerLfoInfo.key, "lfo"),    layer->addMidiPlayer(kLayerPlayerInfo.key, "player"),
    };
    VorPlugin* voiceModulator = layer->addModulator(kLayerEnvelopeInfo.key, "env");
    // Sealed by hand first, so the check after sealing the layer shows that the layer opens its
    // voice modulators instead of merely passing them over.
    voiceModulator->setSealed(true);

    layer->setSealed(true);
    EXPECT_TRUE(layer->isSealed());
    for (VorPlugin* module : sealedOnes)
        EXPECT_TRUE(module->isSealed()) << module->getUid();
    EXPECT_FALSE(voiceModulator->isSealed());

    layer->setSealed(false);
    for (VorPlugin* module : sealedOnes)
        EXPECT_FALSE(module->isSealed()) << module->getUid();
}

TEST_F(VorLayerTest, TheCostEstimateFollowsEveryAddAndRemove)
{
    auto layer = makeLayer();
    EXPECT_FLOAT_EQ(layer->getEstimatedCost(), 0.0f);
    VorPlugin* osc = layer->addOscillator(kLayerOscInfo.key, "osc");
    VorPlugin* voiceFx = layer->addEffect(kLayerVoiceFxInfo.key, "vfx");
    VorPlugin* envelope = layer->addModulator(kLayerEnvelopeInfo.key, "env");
    VorPlugin* player = layer->addMidiPlayer(kLayerPlayerInfo.key, "player");
    VorPlugin* pre = layer->addEffect(kLayerPreFxInfo.key, "pre");
    VorPlugin* post = layer->addEffect(kLayerPostFxInfo.key, "post");
    VorPlugin* lfo = layer->addModulator(kLayerLfoInfo.key, "lfo");

    // Per-voice costs only from players, oscillators, voice effects and voice modulators.
    const float voice = osc->getLoadEstimate() + voiceFx->getLoadEstimate() + envelope->getLoadEstimate()
        + player->getLoadEstimate();
    // The player counts in both sums, with its load estimate per voice and its global load once.
    // The pre-fader and post-fader effects and the LFO count here alone.
    const float fixed = player->getGlobalLoad() + pre->getGlobalLoad() + post->getGlobalLoad() + lfo->getGlobalLoad();
    EXPECT_FLOAT_EQ(osc->getLoadEstimate(), 0.35f);
    EXPECT_FLOAT_EQ(pre->getGlobalLoad(), 0.3f);
    EXPECT_FLOAT_EQ(osc->getGlobalLoad(), 0.0f);
    // The layer may add the same numbers in another order, which can change the last digits of a
    // float sum, hence a tolerance instead of equality.
    EXPECT_NEAR(layer->getVoiceCost(), voice, 1e-6f);
    EXPECT_NEAR(layer->getFixedCost(), fixed, 1e-6f);
    // The per-voice sum weighs sixteen times and the fixed sum once, so an oscillator at 0.35 adds
    // 5.6 to the total. The tolerance is wider since the factor enlarges rounding errors as well.
    EXPECT_NEAR(layer->getEstimatedCost(), 16.0f * voice + fixed, 1e-5f);

    ASSERT_TRUE(layer->removeModule(osc));
    // The oscillator has no global load, so its removal lowers the voice cost by its 0.35 and
    // leaves the fixed cost alone. The pre-fader effect below does the opposite with its 0.3.
    EXPECT_NEAR(layer->getVoiceCost(), voice - 0.35f, 1e-6f);
    ASSERT_TRUE(layer->removeModule(pre));
    EXPECT_NEAR(layer->getFixedCost(), fixed - 0.3f, 1e-6f);
    osc->destroy();
    pre->destroy();
}

TEST_F(VorLayerTest, TheDeclickTailAccumulatesTheLastSamplesAtFullLevel)
{
    auto layer = makeLayer();
    const float first[2] = { 0.5f, -0.25f };
    const float second[2] = { 0.1f, 0.2f };
    layer->addToDeclickTail(first, 0.01f);
    layer->addToDeclickTail(second, 0.02f);
    const VorLayer::DeclickTail& tail = layer->getDeclickTail();
    // The samples add up per side: 0.5 + 0.1 = 0.6 on the left, -0.25 + 0.2 = -0.05 on the right.
    EXPECT_FLOAT_EQ(tail.left, 0.6f);
    EXPECT_FLOAT_EQ(tail.right, -0.05f);
    // The level goes back to full with a new addition, and the step is the negated second argument
    // of the latest call: -0.02, not the sum of both.
    EXPECT_FLOAT_EQ(tail.level, 1.0f);
    EXPECT_FLOAT_EQ(tail.step, -0.02f);

    // A change of sample rate drops the tail, so samples taken at the old rate do not carry over.
    layer->setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(layer->getDeclickTail().left, 0.0f);
    EXPECT_FLOAT_EQ(layer->getDeclickTail().level, 0.0f);
}

TEST_F(VorLayerTest, TheLevelRampStartsSettledAtLevelTimesPanGains)
{
    auto layer = makeLayer();
    layer->start();
    // Decay per sample of a one-pole smoother: 10 ms at 44100 Hz are 441 samples, and exp(-2 pi /
    // 441) is about 0.98585.
    const float expected = std::exp(-6.283185307179586f / (44100.0f * 10.0f * 0.001f));
    EXPECT_NEAR(expected, 0.98585f, 1e-5f);
    // With the default level and pan both targets equal this gain alone, so the default level
    // contributes a factor of one.
    const float centre = Vudarar::evaluateQuarterWave(Vudarar::fastSinQuarterWave, 0.5f);
    for (int side = 0; side < 2; ++side) {
        const VorLayer::LevelRamp& ramp = layer->getLevelRamp(side);
        EXPECT_NEAR(ramp.coefficient, expected, 1e-6f) << side;
        EXPECT_FLOAT_EQ(ramp.target, centre) << side;
        // The ramp begins at its target, so starting the layer causes no fade from zero.
        EXPECT_FLOAT_EQ(ramp.current, ramp.target) << side;
        EXPECT_TRUE(ramp.settled) << side;
    }

    // A new level retargets without moving the current gain.
    layer->setParameter(VorLayer::kLevelParameter, 0.5f);
    // No audio runs in this test, so it makes the calls itself: the value is stored, then applied,
    // and then the ramp takes its new target from it.
    layer->applyParameter(VorLayer::kLevelParameter, 0.5f);
    layer->updateLevelRamp();
    const VorLayer::LevelRamp& left = layer->getLevelRamp(0);
    EXPECT_FLOAT_EQ(left.target, 0.5f * centre);
    EXPECT_FLOAT_EQ(left.current, centre);
    EXPECT_FALSE(left.settled);
    // The level fell from 1 to 0.5, so the distance is half the centre gain. The ramp counts as
    // settled within 0.2 percent of that, here 0.001 times the centre gain.
    EXPECT_FLOAT_EQ(left.threshold, std::fabs(left.target - left.current) * 0.002f);
    // Initialising jumps to the target instead of gliding there, unlike the update alone, so the
    // ramp is settled at once.
    layer->initLevelRamp();
    layer->updateLevelRamp();
    EXPECT_TRUE(layer->getLevelRamp(0).settled);
    // With no distance left, 0.2 percent of it would be zero. The threshold stops at a floor of
    // 1e-6 instead.
    EXPECT_FLOAT_EQ(layer->getLevelRamp(0).threshold, 1e-6f);

    // Hard right: the left side is silent.
    layer->setParameter(VorLayer::kPanParameter, 1.0f);
    layer->applyParameter(VorLayer::kPanParameter, 1.0f);
    layer->initLevelRamp();
    EXPECT_FLOAT_EQ(layer->getLevelRamp(0).target, 0.0f);
    // The level is still 0.5 from the step above and the right pan gain is 1, which gives 0.5.
    EXPECT_FLOAT_EQ(layer->getLevelRamp(1).target, 0.5f);

    // A time of zero would put zero samples under the fraction of the formula. The coefficient
    // must come out as 0, which means no smoothing.
    layer->getLayerSettings().levelDezipperTimeMs = 0.0f;
    layer->initLevelRamp();
    EXPECT_EQ(layer->getLevelRamp(0).coefficient, 0.0f);
}

TEST_F(VorLayerTest, StartingCopiesTheParametersIntoTheModulationProcessorAndStartsEveryPart)
{
    auto layer = makeLayer();
    VorPlugin* osc = layer->addOscillator(kLayerOscInfo.key, "osc");
    VorPlugin* fx = layer->addEffect(kLayerPreFxInfo.key, "fx");
    layer->setParameter(VorLayer::kLevelParameter, 0.25f);
    layer->setParameter(VorLayer::kExclusiveZoneParameter, 0.75f);
    // Adding modules starts those modules, while the layer-wide one waits for the layer's own
    // start().
    EXPECT_FALSE(layer->getGlobalOscParameters()->isStarted());

    layer->start();
    VorLayer::VorLayerModulationProcessor* processor = layer->getModulationProcessor();
    ASSERT_NE(processor, nullptr);
    // Walks the whole parameter range, so the untouched defaults must be copied as well as the two
    // values set above.
    for (int i = 0; i < VorLayer::kNumLayerParameters; ++i)
        EXPECT_FLOAT_EQ(processor->getModulationValue(i), layer->getParameter(i)) << i;
    EXPECT_TRUE(layer->getGlobalOscParameters()->isStarted());
    EXPECT_TRUE(osc->isStarted());
    EXPECT_TRUE(fx->isStarted());

    // Stopping reaches the layer-wide module and the modules in the racks, not just the layer.
    layer->stop();
    EXPECT_FALSE(layer->isStarted());
    EXPECT_FALSE(layer->getGlobalOscParameters()->isStarted());
    EXPECT_FALSE(osc->isStarted());
    EXPECT_FALSE(fx->isStarted());
}

TEST_F(VorLayerTest, RefilingMovesModulesToTheRacksOfTheirPresentLevelInCreationOrder)
{
    auto layer = makeLayer();
    VorEffect* a = layer->addEffect(kLayerPreFxInfo.key, "a");
    VorEffect* b = layer->addEffect(kLayerPreFxInfo.key, "b");
    VorEffect* c = layer->addEffect(kLayerPostFxInfo.key, "c");
    VorModulator* lfo = layer->addModulator(kLayerLfoInfo.key, "lfo");
    const float voiceCostBefore = layer->getVoiceCost();
    // b leaves pre-fader for the voice effects, c moves from post-fader to pre-fader, and the LFO
    // becomes a voice modulator. a keeps its place.
    b->setProcessingLevel(VorPlugin::kPerVoiceLevel);
    c->setProcessingLevel(VorPlugin::kGlobalLevel);
    lfo->assignProcessingLevel(VorPlugin::kPerVoiceLevel);

    // Refiling is called through the interface here, so the calls must reach the layer's own
    // filing.
    IVorLayer& asLayer = *layer;
    asLayer.refileEffects();
    asLayer.refileModulators();
    EXPECT_EQ(racksHolding(*layer, a), "allEffects preFader");
    EXPECT_EQ(racksHolding(*layer, b), "allEffects voiceEffects");
    EXPECT_EQ(racksHolding(*layer, c), "allEffects preFader");
    EXPECT_EQ(layer->getPreFaderEffects().getPlugin(0), a);
    // c joins behind a, which was created earlier, and b no longer stands between them.
    EXPECT_EQ(layer->getPreFaderEffects().getPlugin(1), c);
    EXPECT_EQ(layer->getPostFaderEffects().getNumPlugins(), 0u);
    EXPECT_EQ(racksHolding(*layer, lfo), "allModulators voiceModulators");
    // b and the LFO now count per voice, so refiling has to renew the cost sums as well as the
    // racks.
    EXPECT_GT(layer->getVoiceCost(), voiceCostBefore);

    // The instrument reaches removal through the layer interface.
    EXPECT_TRUE(asLayer.removeModule(b));
    EXPECT_EQ(racksHolding(*layer, b), "");
    b->destroy();
}

TEST_F(VorLayerRemovalSanitized, EveryModuleEndsOnceWhetherRemovedCopiedDetachedOrLeftToTheLayer)
{
    const int before = liveLayerTestModules.load();
    {
        auto layer = makeLayer();
        VorPlugin* detached = layer->addEffect(kLayerPreFxInfo.key, "detached");
        VorPlugin* envelope = layer->addModulator(kLayerEnvelopeInfo.key, "env");
        // The copy is left to the layer, to show that it ends once, just like a module added by
        // its tag.
        layer->addCopyOfModule(envelope);
        layer->addOscillator(kLayerOscInfo.key, "osc");
        layer->addMidiPlayer(kLayerPlayerInfo.key, "player");
        ASSERT_TRUE(layer->removeModule(detached));
        layer->removeAllModules(true);
        // The one module still alive is the detached one: emptying the layer must not reach what
        // was taken out before.
        EXPECT_EQ(liveLayerTestModules.load(), before + 1);
        detached->destroy();
        // Added after the layer was emptied and never removed, so these two end with the layer at
        // the close of the block.
        layer->addEffect(kLayerPostFxInfo.key, "late");
        layer->addModulator(kLayerLfoInfo.key, "lateLfo");
    }
    EXPECT_EQ(liveLayerTestModules.load(), before);
}

TEST_F(VorLayerConcurrency, TheAudioThreadKeepsApplyingWhileTheUiThreadEditsPostsAndRemovesEverything)
{
    auto layer = makeLayer();
    layer->addEffect(kLayerPreFxInfo.key, "fx");
    layer->start();
    // Set before the thread starts, so this plain write cannot race with the reads on that thread.
    layer->getLayerSettings().useParametersForPolyAndTrueLegato = true;
    std::atomic<bool> running { true };
    std::atomic<int> passes { 0 };
    std::thread audio([&] {
        while (running.load()) {
            // Cycles through 0, 0.25, 0.5 and 0.75, so successive passes apply changing values.
            const float value = 0.25f * static_cast<float>(passes.load() % 4);
            for (int i = 0; i < VorLayer::kNumLayerParameters; ++i)
                if (i != VorLayerBase::kSoloParameter)
                    layer->applyParameter(i, value);
            layer->processIdleControlRate();
            // Counted at the end of the pass, so the number stands for finished passes.
            passes.fetch_add(1);
        }
    });
    // Waits for that many more passes to finish. The first may have been under way at the call, so
    // the wait surely covers one pass fewer from start to end.
    const auto waitForPasses = [&passes](int count) {
        const int target = passes.load() + count;
        while (passes.load() < target)
            std::this_thread::yield();
    };
    // Makes sure the other thread is truly working before the edits begin; without it they could
    // all be over before its first pass.
    waitForPasses(5);
    for (int k = 0; k < 50; ++k) {
        layer->setParameter(VorLayer::kLevelParameter, 0.01f * static_cast<float>(k));
        // The queue is drained on this thread, so callbacks posted to it run here, in between the
        // edits.
        instrument.host.getUiCallbackQueue().drain();
    }
    // Done while the other thread is still applying values, which is the point of the test: it has
    // to cope with the modulation processor and the layer-wide module going away during a pass.
    layer->removeAllModules(false);
    // These passes run on the emptied layer, where both pointers are already null.
    waitForPasses(5);
    running.store(false);
    // Must happen before the locals go, since the thread uses them by reference and a std::thread
    // destroyed unjoined ends the program. For the same reason no ASSERT may return early between
    // the thread's start and this line.
    audio.join();
    // Callbacks posted since the last drain run now, while the layer still exists.
    instrument.host.getUiCallbackQueue().drain();
    EXPECT_EQ(layer->getModulationProcessor(), nullptr);
    EXPECT_EQ(layer->getGlobalOscParameters(), nullptr);
}
