/*
 * Checks how a VorLayer reads stored state and writes it back: current and older JSON forms,
 * refused values, a save and load round trip, fresh uids on reload, and filing of modules by
 * processing level. Texts are parsed to picojson values and given to setProgramStateFromJson or
 * setState; the outcome is judged on the live racks and on what getProgramState or getState
 * writes. Modules are compared by uid in rack order, so the expectations pin order as well as
 * membership. The fixture registers the test module kinds before a test builds its layers.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/VorLayer.h"
#include "framework/state/JsonParser.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

// A text that does not parse records a failure with the parser's message but does not end the
// test. The caller still gets a value, so later failures in the same case may just follow from
// this one.
picojson::value parseVorLayerState(const std::string& text)
{
    picojson::value parsed;
    std::string error;
    EXPECT_TRUE(Vudarar::JsonParser::parse(text, parsed, error)) << error << " in " << text;
    return parsed;
}

// Takes racks of differing module types, as long as their modules convert to VorPlugin*. The
// result keeps the order in which the rack visits its modules, so a comparison checks order too.
template <typename Rack>
std::vector<std::string> uidsOf(const Rack& rack)
{
    std::vector<std::string> uids;
    rack.forEachPlugin([&uids](VorPlugin* module) { uids.push_back(module->getUid()); });
    return uids;
}

// The uids of the module objects of a stored list (an array, or an object whose "a" holds it).
std::vector<std::string> storedUids(const picojson::value& list)
{
    const picojson::value& elements = list.is<picojson::object>() ? list.get("a") : list;
    std::vector<std::string> uids;
    // picojson gives a null value for an absent key, so a missing list ends here with no uids
    // instead of failing inside get<array>().
    if (!elements.is<picojson::array>())
        return uids;
    // An element without a string uid still takes its place, as "?", so a comparison fails at that
    // position rather than on a list that merely looks shorter.
    for (const picojson::value& element : elements.get<picojson::array>())
        uids.push_back(element.get("uid").is<std::string>() ? element.get("uid").get<std::string>() : "?");
    return uids;
}

using Uids = std::vector<std::string>;

class VorLayerStateTest : public SingletonFixture {
protected:
    void SetUp() override { registerLayerTestKinds(); }

    // The layer is built with the address of the fixture's instrument, so it must end before the
    // fixture does. A local in a test body meets this.
    ModuleHandle<VorLayer> makeLayer(const std::string& uid = "layer")
    {
        return ModuleHandle<VorLayer>(new VorLayer(&instrument, uid));
    }

    // Every module uid of the layer's owning racks.
    static std::set<std::string> moduleUids(VorLayer& layer)
    {
        // The views from getAllEffects and getAllModulators are left out, since their modules
        // already sit in the owning racks. Two modules with the same uid would collapse into one
        // entry, which a check of the set's size can reveal.
        std::set<std::string> uids;
        const auto note = [&uids](VorPlugin* module) { uids.insert(module->getUid()); };
        layer.getOscs().forEachPlugin(note);
        layer.getVoiceEffects().forEachPlugin(note);
        layer.getPreFaderEffects().forEachPlugin(note);
        layer.getPostFaderEffects().forEachPlugin(note);
        layer.getVoiceModulators().forEachPlugin(note);
        layer.getLayerModulators().forEachPlugin(note);
        layer.getMidiPlayers().forEachPlugin(note);
        return uids;
    }

    // A layer with one module of every kind and level, a main envelope, non-default
    // settings, parameters and layer-wide values.
    ModuleHandle<VorLayer> makeFullLayer(const std::string& uid)
    {
        // Module uids are built from the layer's own: for "R" the oscillator is "R-osc" and the
        // envelope "R-env". Layers with different uids therefore never clash.
        auto layer = makeLayer(uid);
        layer->addOscillator(kLayerOscInfo.key, uid + "-osc");
        layer->addEffect(kLayerVoiceFxInfo.key, uid + "-voiceFx");
        layer->addEffect(kLayerPreFxInfo.key, uid + "-preFx");
        layer->addEffect(kLayerPostFxInfo.key, uid + "-postFx");
        // The first envelope added to a layer without a main envelope becomes the main envelope,
        // so no separate call is needed.
        layer->addModulator(kLayerEnvelopeInfo.key, uid + "-env");
        layer->addModulator(kLayerLfoInfo.key, uid + "-lfo");
        layer->addMidiPlayer(kLayerPlayerInfo.key, uid + "-player");
        VorLayer::LayerSettings& settings = layer->getLayerSettings();
        settings.alwaysPlaying = true;
        settings.levelDezipperTimeMs = 25.0f;
        settings.autoTriggerNoteNum = 48;
        settings.polyphony = 8;
        // These values are sums of powers of two, such as 0.625 = 1/2 + 1/8. A float holds them
        // exactly, so a save and load need not fight decimal rounding.
        layer->setParameter(VorLayer::kLevelParameter, 0.625f);
        layer->setParameter(VorLayer::kPanParameter, 0.25f);
        layer->getGlobalOscParameters()->setParameter(3, 0.75f);
        layer->setOff(true);
        return layer;
    }

    // Members are destroyed in reverse order: the instrument goes first, while the UI thread scope
    // and the manual time still exist.
    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
};

} // namespace

// Each entry pairs a stored text with checks on the loaded layer and on the state written from it.
// Reading accepts several forms, while writing must give the current one.
TEST_F(VorLayerStateTest, LoadsCurrentAndOlderFormsAndWritesTheCurrentForm)
{
    struct Case {
        const char* name;
        // Returns void, as the ASSERT macros of gtest require. A failing one leaves just this
        // check, so the remaining cases still run.
        std::function<void(VorLayer&, const picojson::value& written)> check;
    };
    // Each fragment names a registered kind by its key and carries a short uid, so the checks can
    // tell where it went: A and B are effects, V and L modulators.
    const std::string voiceFx = std::string(R"({"path":")") + kLayerVoiceFxInfo.key + R"(","uid":"A"})";
    const std::string preFx = std::string(R"({"path":")") + kLayerPreFxInfo.key + R"(","uid":"B"})";
    const std::string envelope = std::string(R"({"path":")") + kLayerEnvelopeInfo.key + R"(","uid":"V"})";
    const std::string lfo = std::string(R"({"path":")") + kLayerLfoInfo.key + R"(","uid":"L"})";
    const std::vector<std::pair<std::string, Case>> cases = {
        { R"({"filters":[)" + voiceFx + R"(],"fxs":[)" + preFx + "]}",
          { "older effects", [](VorLayer& layer, const picojson::value& written) {
               // A comes from "filters" and B from the bare "fxs" array. They land in separate
               // racks but share one view, A first.
               EXPECT_EQ(uidsOf(layer.getVoiceEffects()), Uids({ "A" }));
               EXPECT_EQ(uidsOf(layer.getPreFaderEffects()), Uids({ "B" }));
               EXPECT_EQ(uidsOf(layer.getAllEffects()), Uids({ "A", "B" }));
               // Both older lists must merge into a single "fxs" object when written, and the old
               // key must go.
               ASSERT_TRUE(written.get("fxs").is<picojson::object>());
               EXPECT_EQ(storedUids(written.get("fxs")), Uids({ "A", "B" }));
               EXPECT_FALSE(written.contains("filters"));
           } } },
        { R"({"gmod":[)" + lfo + R"(],"mods":[)" + envelope + "]}",
          { "older modulators", [](VorLayer& layer, const picojson::value& written) {
               EXPECT_EQ(uidsOf(layer.getVoiceModulators()), Uids({ "V" }));
               EXPECT_EQ(uidsOf(layer.getLayerModulators()), Uids({ "L" }));
               // "gmod" stands before "mods" in the text, yet V is written before L: the voice
               // modulator precedes the layer modulator whatever the order of the keys.
               EXPECT_EQ(storedUids(written.get("mods")), Uids({ "V", "L" }));
               EXPECT_FALSE(written.contains("gmod"));
           } } },
        { R"({"fxs":{"a":[)" + preFx + "]}}",
          { "effects in the rack's form", [](VorLayer& layer, const picojson::value&) {
               EXPECT_EQ(uidsOf(layer.getPreFaderEffects()), Uids({ "B" }));
               EXPECT_EQ(uidsOf(layer.getAllEffects()), Uids({ "B" }));
           } } },
        { R"({"clonedFrom":"X"})",
          { "a saved clone", [](VorLayer& layer, const picojson::value&) {
               // With "clonedFrom" alone the load succeeds but leaves the modules as they were, so
               // the oscillator added before it is still there.
               EXPECT_EQ(uidsOf(layer.getOscs()), Uids({ "old" }));
               EXPECT_EQ(layer.getClonedFrom(), "");
           } } },
        { R"({"clonedFrom_":"X","cloneIndex_":2})",
          { "a clone made by the layer stack", [](VorLayer& layer, const picojson::value& written) {
               // The keys with a trailing underscore do set the clone fields. They are written
               // back without it, and the modules are left out of the written state.
               EXPECT_EQ(layer.getClonedFrom(), "X");
               EXPECT_EQ(layer.getCloneIndex(), 2);
               EXPECT_EQ(written.get("clonedFrom").to_str(), "X");
               EXPECT_EQ(written.get("cloneIndex").to_str(), "2");
               EXPECT_FALSE(written.contains("path"));
               EXPECT_FALSE(written.contains("oscs"));
               // The count was 3 before the load, so 0 shows that a layer turned into a clone
               // loses its own clone count.
               EXPECT_EQ(layer.getLayerSettings().numClones, 0);
           } } },
        { R"({"mods":[)" + envelope + R"(],"mainEnv":"nobody"})",
          { "a main envelope no voice modulator has", [](VorLayer& layer, const picojson::value& written) {
               // V is an envelope, but a name that matches nothing leaves the layer without a main
               // envelope. Loading does not fall back to the first envelope as adding one would.
               EXPECT_EQ(layer.getMainEnvelope(), nullptr);
               EXPECT_EQ(written.get("mainEnv").to_str(), "");
           } } },
        { R"({"mods":[)" + envelope + R"(],"mainEnv":"V"})",
          { "a main envelope", [](VorLayer& layer, const picojson::value& written) {
               ASSERT_NE(layer.getMainEnvelope(), nullptr);
               EXPECT_EQ(layer.getMainEnvelope()->getUid(), "V");
               EXPECT_EQ(written.get("mainEnv").to_str(), "V");
           } } },
        { R"({})",
          { "no off switch and no layer-wide values", [](VorLayer& layer, const picojson::value& written) {
               // The layer was off before the load, so a text without "isOff" switches it on
               // instead of keeping the earlier setting.
               EXPECT_FALSE(layer.isOff());
               ASSERT_TRUE(written.get("isOff").is<bool>());
               EXPECT_FALSE(written.get("isOff").get<bool>());
               VorLayer::LayerGlobalOscParameters* layerWide = layer.getGlobalOscParameters();
               ASSERT_NE(layerWide, nullptr);
               // Parameter 3 stood at 0.9 before the load. Finding each value at its default shows
               // that an absent object resets the layer-wide values.
               for (int i = 0; i < layerWide->getNumParameters(); ++i)
                   EXPECT_EQ(layerWide->getParameter(i), layerWide->getParameterDefault(i)) << i;
               EXPECT_EQ(layerWide->getUid(), "layer.oscGlobalParameters");
               EXPECT_TRUE(written.get("oscGlobalParameters").is<picojson::object>());
           } } },
        { R"({"exclusiveZone":3})",
          { "a layer-level exclusive zone", [](VorLayer& layer, const picojson::value&) {
               EXPECT_EQ(layer.getLayerSettings().exclusiveZone.load(), 3);
           } } },
        { R"({"fxs":[{"path":"@NoSuchEffect","uid":"N"},)" + preFx + "]}",
          { "an effect of an unregistered tag", [](VorLayer& layer, const picojson::value&) {
               // The unknown effect is skipped and the load goes on: B, which follows it, still
               // arrives, and the load still reports success.
               EXPECT_EQ(uidsOf(layer.getAllEffects()), Uids({ "B" }));
               EXPECT_EQ(uidsOf(layer.getPreFaderEffects()), Uids({ "B" }));
           } } },
        { R"({"fxs":5,"mods":"x","oscs":{},"midiPlayers":null,"isOff":1,"mainEnv":7})",
          { "keys of unexpected types", [](VorLayer& layer, const picojson::value&) {
               // Wrongly typed keys do not fail the load. The oscillator "old" is gone since
               // "oscs" holds no list, and the number in "isOff" does not count as true, so the
               // layer ends up on.
               EXPECT_EQ(uidsOf(layer.getAllEffects()), Uids({}));
               EXPECT_EQ(uidsOf(layer.getOscs()), Uids({}));
               EXPECT_FALSE(layer.isOff());
           } } },
    };
    for (const auto& entry : cases) {
        const Case& c = entry.second;
        SCOPED_TRACE(c.name);
        // Every case starts from a used layer: an oscillator, switched off, a changed layer-wide
        // value and a clone count of 3. What the text does not mention thus shows whether loading
        // resets or keeps it.
        auto layer = makeLayer();
        layer->addOscillator(kLayerOscInfo.key, "old");
        layer->setOff(true);
        layer->getGlobalOscParameters()->setParameter(3, 0.9f);
        layer->getLayerSettings().numClones = 3;
        // The flag keeps the stored uids, which the checks compare letter by letter.
        EXPECT_TRUE(layer->setProgramStateFromJson(parseVorLayerState(entry.first), true));
        // Starts as an object rather than picojson's default null, since contains() in the checks
        // needs one.
        picojson::value written(picojson::object {});
        layer->getProgramState(written, false);
        c.check(*layer, written);
    }
}

// An array, a string, null and a number are all valid JSON, so the refusal must come from the
// layer and not from the parser. It must also come before anything is torn down or renamed,
// whichever uid mode was asked for.
TEST_F(VorLayerStateTest, RefusesStatesThatAreNotObjectsAndKeepsEveryModule)
{
    for (const char* text : { "[]", "\"layer\"", "null", "12" }) {
        for (const bool keepUids : { true, false }) {
            SCOPED_TRACE(std::string(text) + (keepUids ? " keeping uids" : " with fresh uids"));
            auto layer = makeLayer();
            layer->addOscillator(kLayerOscInfo.key, "osc");
            layer->addEffect(kLayerPreFxInfo.key, "fx");
            layer->addModulator(kLayerEnvelopeInfo.key, "env");
            EXPECT_FALSE(layer->setProgramStateFromJson(parseVorLayerState(text), keepUids));
            EXPECT_EQ(moduleUids(*layer), std::set<std::string>({ "osc", "fx", "env" }));
            EXPECT_EQ(uidsOf(layer->getAllEffects()), Uids({ "fx" }));
            ASSERT_NE(layer->getMainEnvelope(), nullptr);
            EXPECT_EQ(layer->getMainEnvelope()->getUid(), "env");
            // removeAllModules leaves both of these null, so a refused load must not have put the
            // layer in that state.
            EXPECT_NE(layer->getGlobalOscParameters(), nullptr);
            EXPECT_NE(layer->getModulationProcessor(), nullptr);
            // The failing path has to clear the loading mark too, or the layer would stay marked
            // as loading.
            EXPECT_FALSE(layer->isLoadingState());
        }
    }
}

TEST_F(VorLayerStateTest, ASavedLayerLoadsIntoAFreshLayerAndSavesTheSameText)
{
    picojson::value first(picojson::object {});
    {
        // The original ends with this block, so it does not share the instrument with a second
        // layer that takes over the same uids.
        auto original = makeFullLayer("R");
        original->getState(first);
    }
    EXPECT_EQ(liveLayerTestModules.load(), 0);
    ASSERT_TRUE(first.contains("path"));
    EXPECT_EQ(first.get("path").to_str(), "@VorLayer");

    auto fresh = makeLayer("fresh");
    // setState also restores the layer's own uid: "fresh" becomes "R", and the uid of the
    // layer-wide module has to follow it.
    ASSERT_TRUE(fresh->setState(first));
    EXPECT_EQ(fresh->getUid(), "R");
    EXPECT_EQ(uidsOf(fresh->getVoiceEffects()), Uids({ "R-voiceFx" }));
    EXPECT_EQ(uidsOf(fresh->getPreFaderEffects()), Uids({ "R-preFx" }));
    EXPECT_EQ(uidsOf(fresh->getPostFaderEffects()), Uids({ "R-postFx" }));
    EXPECT_EQ(uidsOf(fresh->getVoiceModulators()), Uids({ "R-env" }));
    EXPECT_EQ(uidsOf(fresh->getLayerModulators()), Uids({ "R-lfo" }));
    ASSERT_NE(fresh->getMainEnvelope(), nullptr);
    EXPECT_EQ(fresh->getMainEnvelope()->getUid(), "R-env");
    EXPECT_TRUE(fresh->isOff());
    EXPECT_EQ(fresh->getGlobalOscParameters()->getUid(), "R.oscGlobalParameters");
    EXPECT_FLOAT_EQ(fresh->getGlobalOscParameters()->getParameter(3), 0.75f);
    // The casts give the list one element type. Loaded modules must point to the layer that loaded
    // them, as the one that saved them no longer exists.
    for (VorPlugin* module : { static_cast<VorPlugin*>(fresh->getOscs().getPlugin(0)),
                               static_cast<VorPlugin*>(fresh->getAllEffects().getPlugin(0)),
                               static_cast<VorPlugin*>(fresh->getAllModulators().getPlugin(1)),
                               static_cast<VorPlugin*>(fresh->getMidiPlayers().getPlugin(0)) })
        EXPECT_EQ(module->getOwnerLayer(), fresh.get()) << module->getUid();

    picojson::value second(picojson::object {});
    fresh->getState(second);
    // Comparing whole texts catches a lost key, an extra key or a changed module order that no
    // check above looks at.
    EXPECT_EQ(Vudarar::StateJsonWriter::toText(second), Vudarar::StateJsonWriter::toText(first));
}

TEST_F(VorLayerStateTest, AProgramLoadedTwiceWithFreshUidsGivesEveryModuleANewUidEachTime)
{
    auto layer = makeFullLayer("P");
    picojson::value program(picojson::object {});
    layer->getProgramState(program, false);

    // Gathers the uids of every round, so the second load is held against both the original
    // modules and those of the first load.
    std::set<std::string> seen = moduleUids(*layer);
    const std::size_t count = seen.size();
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(layer->setProgramStateFromJson(program, false));
        const std::set<std::string> now = moduleUids(*layer);
        // makeFullLayer adds seven modules. A lost module, or two with the same new uid, would
        // make this set smaller.
        ASSERT_EQ(now.size(), count);
        for (const std::string& uid : now) {
            EXPECT_EQ(seen.count(uid), 0u) << uid;
            EXPECT_EQ(instrument.find(uid) != nullptr, true) << uid;
        }
        seen.insert(now.begin(), now.end());
        ASSERT_NE(layer->getMainEnvelope(), nullptr);
        // The program names the main envelope "P-env", but no module bears that uid after the
        // load. The reference must be carried over to the renamed module, which the pointer
        // comparison shows.
        EXPECT_EQ(layer->getMainEnvelope(), layer->getVoiceModulators().getPlugin(0));
        // Fresh uids are for the modules; the layer keeps its own, and so does the layer-wide
        // module named after it.
        EXPECT_EQ(layer->getUid(), "P");
        EXPECT_EQ(layer->getGlobalOscParameters()->getUid(), "P.oscGlobalParameters");
        EXPECT_FALSE(layer->isLoadingState());
        EXPECT_EQ(layer->getHeldNoteCount(), 0);
    }
    EXPECT_GT(layer->getEstimatedCost(), 0.0f);
}

TEST_F(VorLayerStateTest, FilingPublishesEveryModuleOfTheViewsByItsPresentLevel)
{
    auto layer = makeLayer();
    auto* voiceFx = layer->addEffect(kLayerVoiceFxInfo.key, "v");
    auto* preFx = layer->addEffect(kLayerPreFxInfo.key, "p");
    layer->addEffect(kLayerPostFxInfo.key, "q");
    auto* envelope = layer->addModulator(kLayerEnvelopeInfo.key, "e");
    layer->addModulator(kLayerLfoInfo.key, "l");

    // Three modules get a new level after they were filed: v goes from per voice to post-fader, p
    // from pre-fader to per voice, e from voice to layer modulators. q and l keep theirs.
    voiceFx->assignProcessingLevel(VorPlugin::kSecondGlobalLevel);
    preFx->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    envelope->assignProcessingLevel(VorPlugin::kGlobalLevel);
    layer->fileEffectsByLevel();
    layer->fileModulatorsByLevel();

    EXPECT_EQ(uidsOf(layer->getVoiceEffects()), Uids({ "p" }));
    EXPECT_EQ(uidsOf(layer->getPreFaderEffects()), Uids({}));
    // q was in this rack first, yet v precedes it: filing follows the order of the view, which is
    // the order of creation, and not the order of arrival.
    EXPECT_EQ(uidsOf(layer->getPostFaderEffects()), Uids({ "v", "q" }));
    EXPECT_EQ(uidsOf(layer->getVoiceModulators()), Uids({}));
    EXPECT_EQ(uidsOf(layer->getLayerModulators()), Uids({ "e", "l" }));
    EXPECT_EQ(uidsOf(layer->getAllEffects()), Uids({ "v", "p", "q" }));
}
