/*
 * Drives an instrument and its layers through script text and checks that the native side agrees.
 * A test builds its own rig, evaluates scripts on it, and compares the answers with the native
 * objects, the stored configuration, the files written or the events announced. Script results
 * come back as text, so numbers, booleans and null are compared as strings, and a variable
 * declared in one eval call is still there in the next. Event counters are subscribed after the
 * setup whose events they should not count.
 */
#include "engine/instrument/VorInstrumentScriptApi.h"
#include "engine/instrument/VorLayerScriptApi.h"

#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/VorLayer.h"
#include "framework/state/Configuration.h"
#include "framework/state/JsonParser.h"
#include "framework/state/ZlibCodec.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/ScaleFixtures.h"
#include "tests/support/ScriptedInstrumentRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vudarar::DukErrorException;
namespace Script = Vudarar::Script;

namespace {

// ---- Instrument members.

TEST(InstrumentScriptApi, LookupsAnswerOnlyModulesOfTheirKind)
{
    ScriptedInstrumentRig s;
    EXPECT_EQ(s.uidOf("instrument.addModulator('@ITestMod', 'lfo', '')"), "lfo");
    // The uid exists but belongs to a modulator, so the lookup for effects answers null while the
    // general getModule finds it.
    EXPECT_EQ(s.eval("instrument.getEffect('lfo')"), "null");
    // Strict equality shows that two different lookups give the script one and the same object for
    // a module, not a fresh wrapper per call.
    EXPECT_EQ(s.eval("instrument.getModule('lfo') === instrument.getModulator('lfo')"), "true");
    EXPECT_EQ(s.eval("typeof instrument.getModule('lfo').createLink"), "function");
    EXPECT_EQ(s.eval("instrument.getModule('nobody')"), "null");
    EXPECT_EQ(s.eval("instrument.getLayer('lfo')"), "null");
    EXPECT_EQ(s.eval("instrument.getModulator('lfo').getOwnerInstrument() === instrument"), "true");
    // An empty layer uid puts the modulator on the instrument itself, so it has an owner but no
    // layer.
    EXPECT_EQ(s.eval("instrument.getModulator('lfo').getLayer()"), "null");
}

TEST(InstrumentScriptApi, AddsRenameTakenUidsAndRefuseUnknownTagsAndLayers)
{
    ScriptedInstrumentRig s;
    EXPECT_EQ(s.uidOf("instrument.addEffect('@ITestFx', 'Delay1', '')"), "Delay1");
    // A taken uid gets underscores until it is free: the third add finds both Delay1 and Delay1_
    // in use and ends at Delay1__.
    EXPECT_EQ(s.uidOf("instrument.addEffect('@ITestFx', 'Delay1', '')"), "Delay1_");
    EXPECT_EQ(s.uidOf("instrument.addEffect('@ITestFx', 'Delay1', '')"), "Delay1__");

    // A refused add must answer null and leave nothing behind in the registry, which the unchanged
    // count proves.
    const std::size_t before = s.registered();
    EXPECT_EQ(s.eval("instrument.addEffect('@NoSuchTag', 'Delay1', '')"), "null");
    EXPECT_EQ(s.eval("instrument.addEffect('@ITestFx', 'e', 'noSuchLayer')"), "null");
    // Effects accept an empty layer uid, as above, but an oscillator has to live in a layer.
    EXPECT_EQ(s.eval("instrument.addOscillator('@LVOsc', 'o', '')"), "null");
    EXPECT_EQ(s.registered(), before);
    EXPECT_NE(s.find("Delay1"), nullptr);

    EXPECT_EQ(s.uidOf("instrument.addUtility('@ITestUtil', 'u')"), "u");
    EXPECT_EQ(s.uidOf("instrument.addMidiPlayer('@ITestPlayer', 'p', '')"), "p");
}

TEST(InstrumentScriptApi, AddsIntoALayerFileEachEffectByItsLevel)
{
    ScriptedInstrumentRig s;
    // An empty uid makes the instrument choose one. Its value is not known in advance, so it is
    // handed to the scripts as the global layerUid.
    const std::string uid = s.uidOf("instrument.addLayer('ignored', '')");
    ASSERT_FALSE(uid.empty());
    VorLayer* layer = s.layer(uid);
    ASSERT_NE(layer, nullptr);
    Script::setGlobal(s.ctx, "layerUid", uid);

    EXPECT_EQ(s.uidOf("instrument.addEffect('@ITestFx', 'pre', layerUid)"), "pre");
    EXPECT_EQ(s.uidOf("instrument.addEffect('@LVDeafFx', 'vfx', layerUid)"), "vfx");
    EXPECT_EQ(s.uidOf("instrument.addOscillator('@LVOsc', 'osc', layerUid)"), "osc");
    EXPECT_EQ(s.uidOf("instrument.addModulator('@ITestMod', 'lfo', layerUid)"), "lfo");
    // The same addEffect call fills two racks: the tag decides whether the effect lands before the
    // fader or among the per-voice effects.
    EXPECT_TRUE(rackHolds(layer->getPreFaderEffects(), s.find("pre")));
    EXPECT_TRUE(rackHolds(layer->getVoiceEffects(), s.find("vfx")));
    EXPECT_TRUE(rackHolds(layer->getOscs(), s.find("osc")));
    EXPECT_EQ(s.eval("instrument.getEffect('pre').getLayer() === instrument.getLayer(layerUid)"), "true");

    EXPECT_EQ(s.uidOf("instrument.addLayer('x', 'B')"), "B");
    ASSERT_NE(s.layer("B"), nullptr);
    // A layer registers a companion module under its own uid plus a fixed suffix, so adding B
    // creates two registry entries.
    EXPECT_NE(s.find(std::string("B") + VorLayer::LayerGlobalOscParameters::kUidSuffix), nullptr);
}

TEST(InstrumentScriptApi, BendAndTuningWritesStoreConfigureAndAnnounceOnce)
{
    ScriptedInstrumentRig s;
    int tuningChanges = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(s.rig.events->tuningChanged, [&](VorInstrument*) { ++tuningChanges; });
    VorInstrument& instrument = *s.rig.instrument;

    s.eval("instrument.bendSteps = 0");
    // Zero steps is a legal value, and its inverse is kept at 0 instead of dividing by zero; 4
    // steps give 0.25.
    EXPECT_EQ(instrument.getBendSteps(), 0);
    EXPECT_EQ(instrument.getBendStepsInverse(), 0.0f);
    s.eval("instrument.bendSteps = 4");
    EXPECT_EQ(instrument.getBendSteps(), 4);
    EXPECT_EQ(instrument.getBendStepsInverse(), 0.25f);
    // The fallback of -1 differs from the expected value, so a key that was not stored fails the
    // check.
    EXPECT_EQ(s.configuration().getInt("bendSteps", -1), 4);
    EXPECT_EQ(s.errorOf("instrument.bendSteps = -1"), VorInstrumentScriptApi::kNegativeBendStepsMessage);
    EXPECT_EQ(s.errorOf("instrument.bendSteps = 'x'"), "Argument 0: expected int32_t, got string");
    // Both rejected writes raise an error and leave the earlier 4 in place.
    EXPECT_EQ(instrument.getBendSteps(), 4);

    s.eval("instrument.bendUp = 7; instrument.bendDown = 5; instrument.bendLocked = true; instrument.tuningLocked = true");
    EXPECT_EQ(s.eval("[instrument.bendUp, instrument.bendDown, instrument.bendLocked, instrument.tuningLocked].join()"),
              "7,5,true,true");
    EXPECT_EQ(s.configuration().getInt("bendUp", -1), 7);
    // Bend settings and the two locks are stored without a tuning event; of the writes in this
    // test only the base note announces one.
    EXPECT_EQ(tuningChanges, 0);

    s.eval("instrument.tuningBaseNote = 60");
    EXPECT_EQ(tuningChanges, 1);
    EXPECT_EQ(s.configuration().getInt("tuningBaseNote", -1), 60);
    EXPECT_EQ(s.eval("instrument.tuningBaseNote"), "60");

    s.eval("instrument.masterFineTune = 0.1");
    EXPECT_EQ(tuningChanges, 1);
    EXPECT_FLOAT_EQ(instrument.getMasterFineTune(), 0.1f);
    EXPECT_FLOAT_EQ(s.configuration().getFloat("masterFineTune", 0.0f), 0.1f);
}

TEST(InstrumentScriptApi, TuningScaleLoadsOnlyReadableScalesInsideTheContentRoots)
{
    ScriptedInstrumentRig s;
    int tuningChanges = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(s.rig.events->tuningChanged, [&](VorInstrument*) { ++tuningChanges; });

    TempDir outside;
    const std::string outsidePath = outside.write("five.scl", kFiveStepScale).string();
    const std::string brokenPath = s.rig.dataFolder.write("broken.scl", "not a scale").string();
    // The four paths fail for different reasons: a good scale outside the content roots, an
    // unparsable file inside them, a missing file, and a path that climbs out. In each case the
    // write raises no event and the property stays empty.
    for (const std::string& path : { outsidePath, brokenPath, s.userFile("missing.scl"), s.userFile("../x.scl") }) {
        // Passing the path as a global avoids having to escape backslashes or quotes in the script
        // text.
        Script::setGlobal(s.ctx, "path", path);
        s.eval("instrument.tuningScale = path");
        EXPECT_EQ(tuningChanges, 0) << path;
        EXPECT_EQ(s.eval("instrument.tuningScale"), "") << path;
    }
    // The tuning is still the 12-step default, so a refused file has not replaced any part of it;
    // the valid one below changes it to 5.
    EXPECT_EQ(s.rig.instrument->getTuning().getStepsPerPeriod(), 12);

    const std::string valid = s.rig.dataFolder.write("scales/five.scl", kFiveStepScale).string();
    Script::setGlobal(s.ctx, "path", valid);
    s.eval("instrument.tuningScale = path");
    EXPECT_EQ(tuningChanges, 1);
    EXPECT_EQ(s.rig.instrument->getTuning().getStepsPerPeriod(), 5);
    EXPECT_EQ(s.configuration().getString("tuningScale", ""), valid);
    EXPECT_EQ(s.eval("instrument.tuningScale"), valid);
    EXPECT_EQ(s.eval("instrument.tuningDescription"), "Five steps");
}

TEST(InstrumentScriptApi, ParameterPresetsAndUserPresetsGoToTheUserExpansion)
{
    // The same preset is saved plain and compressed. Only the compressed text has to be inflated
    // before parsing, and both must then hold the same keys.
    for (const bool compressed : { false, true }) {
        ScriptedInstrumentRig s(compressed ? R"({"useCompression":true})" : "{}");
        s.rig.instrument->setProgramName("a/b:c");
        s.eval("instrument.saveParamsState()");
        // Characters that do not belong in a file name are dropped from the program name, so a/b:c
        // becomes abc and My:Song becomes MySong.
        const std::string path = s.userFile("presets/abc-params.mvcp");
        ASSERT_TRUE(std::filesystem::exists(path)) << compressed;
        std::string text = readFileBytes(path);
        if (compressed) {
            const auto inflated = Vudarar::ZlibCodec::inflate(text, Vudarar::ZlibCodec::kStateInflateCap);
            ASSERT_TRUE(inflated.ok());
            text = inflated.data;
        }
        picojson::value state;
        std::string error;
        ASSERT_TRUE(Vudarar::JsonParser::parse(text, state, error)) << text;
        EXPECT_TRUE(state.contains("params")) << text;
        EXPECT_EQ(state.get("path").to_str(), VorInstrument::kTag);

        s.rig.instrument->setProgramName("My:Song");
        EXPECT_TRUE(VorInstrumentScriptApi::saveUserPreset(*s.rig.instrument));
        EXPECT_TRUE(std::filesystem::exists(s.userFile("presets/MySong.mvcp")));
        // Saving also makes the new file the current preset, and the name is kept with its
        // extension.
        EXPECT_EQ(s.rig.instrument->getCurrentPresetName(), "MySong.mvcp");
    }
}

TEST(InstrumentScriptApi, ParameterDefinitionsAnswerEmptyOutsideTheirRange)
{
    ScriptedInstrumentRig s;
    // An index outside the range raises no error: names come back empty and the group comes back
    // as -1.
    EXPECT_EQ(s.eval("instrument.getParameterName(-1)"), "");
    EXPECT_EQ(s.eval("instrument.getParameterGroup(999)"), "-1");
    EXPECT_EQ(s.eval("instrument.getParameterGroupName(999)"), "");
    EXPECT_EQ(s.eval("typeof instrument.numParameters + typeof instrument.numParameterGroups"), "numbernumber");
    s.eval("instrument.tags = ['warm', 'pad']; instrument.stash = 'note'");
    EXPECT_EQ(s.rig.instrument->getTags(), (std::vector<std::string> { "warm", "pad" }));
    EXPECT_EQ(s.eval("instrument.tags.join('+') + '|' + instrument.stash"), "warm+pad|note");
    EXPECT_EQ(s.eval("instrument.project !== null && instrument.currentPresetExpansion === null"), "true");
}

TEST(InstrumentScriptApi, UserPanelPresetsAreSavedListedAndLoadedInTheUserExpansion)
{
    ScriptedInstrumentRig s;
    s.eval("instrument.addLayer('', 'L'); var fx = instrument.addEffect('@ITestFx', 'fx', 'L');"
           "fx.presetName = 'Warm.Pad'; fx.stash = 'warm'; fx.saveUserPanelPreset('mine')");
    // The dot in the preset name is part of the name. The extension is added after it, and the
    // listing removes just that, giving Warm.Pad again.
    EXPECT_TRUE(std::filesystem::exists(s.userFile("panelPresets/@ITestFx/mine/Warm.Pad.json")));
    EXPECT_EQ(s.eval("JSON.stringify(fx.getUserPanelPresets('mine'))"), R"(["Warm.Pad"])");
    // The stash is changed to cold first, so reading warm afterwards proves that the file was
    // loaded.
    EXPECT_EQ(s.eval("fx.stash = 'cold'; fx.setUserPanelPreset('mine/Warm.Pad'); fx.stash"), "warm");
    // A path that climbs out of the preset folder loads nothing, so cold stays, and listing the
    // parent folder answers an empty array.
    EXPECT_EQ(s.eval("fx.stash = 'cold'; fx.setUserPanelPreset('../../../config'); fx.stash"), "cold");
    EXPECT_EQ(s.eval("JSON.stringify(fx.getUserPanelPresets('..'))"), "[]");
}

// ---- Layer members.

TEST(LayerScriptApi, PolyphonyIsClampedStoredAndHandedToTheVoices)
{
    ScriptedInstrumentRig s;
    // The project limit is the upper bound of the clamp and 1 is the lower: 0 becomes 1 and 1000
    // becomes 64.
    s.rig.project->maxPolyphony = 64;
    s.eval("var layer = instrument.addLayer('', 'L')");
    VorLayer* layer = s.layer("L");
    ASSERT_NE(layer, nullptr);
    int announced = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(s.rig.events->layerPolyphonyChanged, [&](VorLayer* l) { announced += l == layer ? 1 : 0; });

    s.eval("layer.polyphony = 0");
    EXPECT_EQ(layer->getPolyphony(), 1);
    s.eval("layer.polyphony = 1000");
    EXPECT_EQ(layer->getPolyphony(), 64);
    EXPECT_EQ(s.eval("layer.polyphony"), "64");
    // One event per accepted write, even when the value was clamped; the rejected string below
    // adds none.
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(s.errorOf("layer.polyphony = 'x'"), "Argument 0: expected int32_t, got string");
    EXPECT_EQ(layer->getPolyphony(), 64);
    EXPECT_EQ(announced, 2);
}

TEST(LayerScriptApi, ZoneEnvelopeAndOffSwitch)
{
    ScriptedInstrumentRig s;
    s.eval("var layer = instrument.addLayer('', 'L')");
    VorLayer* layer = s.layer("L");
    ASSERT_NE(layer, nullptr);
    // The zone is a number of its own, so writing it must leave the parameter for the exclusive
    // zone as it was.
    const float zoneParameter = layer->getParameter(VorLayer::kExclusiveZoneParameter);
    s.eval("layer.exclusiveZone = 3");
    EXPECT_EQ(layer->getExclusiveZone(), 3);
    EXPECT_EQ(layer->getParameter(VorLayer::kExclusiveZoneParameter), zoneParameter);
    EXPECT_EQ(s.eval("layer.exclusiveZone"), "3");

    // A layer starts without an envelope, and the first envelope modulator added to it takes that
    // place.
    EXPECT_EQ(s.eval("layer.layerEnvelope"), "null");
    s.eval("instrument.addModulator('@LVEnv', 'env', 'L')");
    EXPECT_EQ(s.eval("layer.layerEnvelope === instrument.getModulator('env')"), "true");

    // The script property is the inverse of the native flag, and the flag has to reach the saved
    // state as well.
    s.eval("layer.enabled = false");
    EXPECT_TRUE(layer->isOff());
    picojson::value state(picojson::object {});
    layer->getState(state);
    ASSERT_TRUE(state.contains(VorLayer::kIsOffKey));
    EXPECT_TRUE(state.get(VorLayer::kIsOffKey).evaluate_as_boolean());
    EXPECT_EQ(s.eval("layer.enabled"), "false");
    s.eval("layer.enabled = true");
    EXPECT_FALSE(layer->isOff());
    // A number is not converted to a boolean, so 1 is refused rather than read as true.
    EXPECT_EQ(s.errorOf("layer.enabled = 1"), "Argument 0: expected bool, got number");
}

TEST(LayerScriptApi, ModulesAreFoundByInstanceNameInStackOrder)
{
    ScriptedInstrumentRig s;
    s.eval("var layer = instrument.addLayer('', 'L');"
           "instrument.addEffect('@ITestFx', 'fx', 'L').instanceName = 'Twin';"
           "instrument.addOscillator('@LVOsc', 'osc', 'L').instanceName = 'Twin';");
    // Both modules share a name and the effect was added first, yet the oscillator answers, so the
    // search follows the layer's stack and not the order of adding.
    EXPECT_EQ(s.eval("layer.getModuleByName('Twin').uid"), "osc");
    EXPECT_EQ(s.eval("layer.getModuleByName('twin')"), "null");
    // The layer's companion module is left out of the search, even when it carries a matching
    // name.
    VorLayer::LayerGlobalOscParameters* wide = s.layer("L")->getGlobalOscParameters();
    ASSERT_NE(wide, nullptr);
    wide->setInstanceName("Wide");
    EXPECT_EQ(s.eval("layer.getModuleByName('Wide')"), "null");
}

TEST(LayerScriptApi, ModuleMembersWorkOnALayer)
{
    ScriptedInstrumentRig s;
    s.eval("var layer = instrument.addLayer('', 'A')");
    VorLayer* layer = s.layer("A");
    ASSERT_NE(layer, nullptr);
    layer->setParameter(3, 0.4f);
    // The parameter is held as a float and read back as a double, hence the tolerance.
    EXPECT_NEAR(std::stod(s.eval("layer.getParameter(3)")), 0.4, 1e-6);
    s.eval("layer.uid = 'B'");
    EXPECT_EQ(layer->getUid(), "B");
    // Renaming a layer must rename its companion too, or the two uids would no longer match. The
    // script variable goes on naming the same layer.
    EXPECT_EQ(s.find(std::string("B") + VorLayer::LayerGlobalOscParameters::kUidSuffix), layer->getGlobalOscParameters());
    EXPECT_EQ(s.eval("instrument.getLayer('B') === layer && instrument.getModule('B') === layer"), "true");
}

TEST(LayerScriptApi, NoteNamesFollowTheDescriptionsDisplayOffset)
{
    ScriptedInstrumentRig s(R"({"midiNoteDisplayOffset":-2})");
    s.eval("instrument.addLayer('', 'L'); var osc = instrument.addOscillator('@LVOsc', 'osc', 'L')");
    EXPECT_EQ(s.eval("osc.getParameterName(9)"), "Keytrack low");
    // The parameter value is a fraction of 127, so 60 / 127 means note 60. It lies in octave 60 /
    // 12 = 5, and the offset of -2 turns that into C3.
    EXPECT_EQ(s.eval("osc.getParameterDisplay(9, 60 / 127)"), "C3");
}

// ---- The primary instrument's handlers driven from scripts.

TEST(InstrumentScriptApi, RemovingALayerEffectDetachesAnnouncesAndDestroysIt)
{
    ScriptedInstrumentRig s;
    s.eval("var layer = instrument.addLayer('', 'L'); var fx = instrument.addEffect('@ITestFx', 'fx', 'L')");
    VorLayer* layer = s.layer("L");
    VorPlugin* effect = s.find("fx");
    ASSERT_NE(effect, nullptr);
    std::vector<std::string> removed;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(s.rig.events->pluginRemoved, [&](const std::string& uid) { removed.push_back(uid); });

    s.eval("instrument.removeModule('fx')");
    EXPECT_EQ(removed, std::vector<std::string> { "fx" });
    EXPECT_EQ(s.find("fx"), nullptr);
    EXPECT_FALSE(rackHolds(layer->getPreFaderEffects(), effect));
    // The variable fx still exists in the script, but the object behind it is gone, so using it
    // raises an error.
    EXPECT_EQ(s.errorOf("fx.getParameter(0)"), "Invalid native object for 'this'");
    const std::size_t registered = s.registered();
    // Removing a uid that is no longer known has to do nothing, so the registry keeps its size.
    s.eval("instrument.removeModule('fx')");
    EXPECT_EQ(s.registered(), registered);
    EXPECT_EQ(s.find("fx"), nullptr);
}

TEST(InstrumentScriptApi, ALayerEffectSetToPerVoiceIsRefiledAmongTheVoiceEffects)
{
    ScriptedInstrumentRig s;
    s.eval("var layer = instrument.addLayer('', 'L'); var fx = instrument.addEffect('@ITestFx', 'fx', 'L');"
           "fx.processingLevel = 1");
    VorLayer* layer = s.layer("L");
    VorPlugin* effect = s.find("fx");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->getProcessingLevel(), 1);
    // At level 1 the effect is not per-voice, which gives the move below a known starting point.
    EXPECT_FALSE(rackHolds(layer->getVoiceEffects(), effect));
    int restarted = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(s.rig.events->effectVoicesRestarted, [&](VorEffect*) { ++restarted; });

    s.eval("fx.processingLevel = 0");
    EXPECT_EQ(effect->getProcessingLevel(), 0);
    // At least one restart is expected; the exact number is left open.
    EXPECT_GE(restarted, 1);
    EXPECT_TRUE(rackHolds(layer->getVoiceEffects(), effect));
    // Moving between racks must not drop the effect from the layer's complete list.
    EXPECT_TRUE(rackHolds(layer->getAllEffects(), effect));
}

} // namespace
