/*
 * Tests the compact instrument state that holds a `params` array instead of the module structure.
 * Loading one writes engine parameters through the host plugin and leaves the existing modules in
 * place; saving with `savePresetsAsParameters` produces one, with settings of chosen panels beside
 * it. ParameterFormRig builds the fixed structure these tests share, and the plugin's `engineSets`
 * records each parameter write in order. The last test is separate: it loads full states in which
 * old `fxBuses` arrays become bus effects.
 */
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/modules/effects/routing/EffectsBus.h"

#include "tests/support/InstrumentRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Felu::Test::InstrumentCall;
using Felu::Test::InstrumentCallLog;
using Felu::Test::InstrumentRig;

// A parse error is recorded as a test failure but does not stop the caller, which goes on with
// whatever value came out.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

bool load(InstrumentRig& rig, const std::string& text) { return rig.instrument->setState(parse(text)); }

picojson::object saveObject(InstrumentRig& rig)
{
    // The value starts as an object because getState fills it in place and the typed get below
    // requires that type.
    picojson::value state(picojson::object {});
    rig.instrument->getState(state);
    return state.get<picojson::object>();
}

// The extra members are pasted in behind the uid as raw JSON, so a non-empty argument has to begin
// with a comma.
std::string fullState(const std::string& extraMembers = "")
{
    return R"({"path":"@VorInstrument","uid":"instrument")" + extraMembers + "}";
}

// A utility with settings that counts the voice refreshes after a load.
class PanelUtility : public Felu::Test::InstrumentTestUtility {
public:
    PanelUtility(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record)
        : Felu::Test::InstrumentTestUtility(instrument, uid, record)
    {
        // Points the inherited `settings` at this object's own member, which gives the instrument
        // something to save and restore under this uid.
        settings = &panel;
    }
    // `panel` is destroyed before the base class destructor runs, so the pointer is cleared first
    // and the base never sees a dead object.
    ~PanelUtility() override { settings = nullptr; }
    void refreshVoicesAfterLoad() override
    {
        ++refreshes;
        Felu::Test::InstrumentTestUtility::refreshVoicesAfterLoad();
    }

    Felu::Test::TestSettings panel;
    int refreshes = 0;
};

const VorPluginInfo kPanelUtilityInfo { "@ITestPanel", "ITest Panel", "Tests", 0x16, 0, 0.1f };

// The factory is shared by the whole process and keeps the address of the record, which stays
// valid because the record lives at namespace scope. addPanel registers again on each call, so
// tests need no order among themselves.
void registerPanelUtility()
{
    Vudarar::GlobalFactory<VorUtility>::getInstance().registerCreator(
        kPanelUtilityInfo.key,
        [](IVorInstrument* instrument, const std::string& uid) -> VorPlugin* {
            return new PanelUtility(instrument, uid, &kPanelUtilityInfo);
        },
        &kPanelUtilityInfo);
}

PanelUtility* addPanel(InstrumentRig& rig, const std::string& uid)
{
    registerPanelUtility();
    // The cast holds because this key was just registered with a creator that returns a
    // PanelUtility. A null result stays null, so tests check the pointer before using it.
    return static_cast<PanelUtility*>(rig.instrument->addUtility(kPanelUtilityInfo.key, uid));
}

// Four engine parameters: the third follows parameter 1 of "Fx", the others have no target.
constexpr const char* kFourParameters =
    R"({"p":[{"id":"a"},{"id":"b"},{"id":"c","m":[{"t":"Fx","p":1}]},{"id":"d"}]})";

// An instrument of one effect and one panel utility, with four engine parameters.
struct ParameterFormRig {
    // Definitions and four engine values are in place before the full state loads, and the panel
    // is added afterwards. Writes made during this setup are cleared from `engineSets` at the end,
    // so a test sees only those of its own load.
    explicit ParameterFormRig(const std::string& description = "{}") : rig(description)
    {
        rig.project->getParametersDefinition().init(kFourParameters);
        rig.plugin->engineValues.assign(4, 0.0f);
        EXPECT_TRUE(load(rig, fullState(R"(,"fxs":{"a":[{"path":"@ITestFx","uid":"Fx"}]})")));
        effect = rig.instrument->getEffects().getPlugin(0);
        panel = addPanel(rig, "Panel");
        rig.plugin->engineSets.clear();
    }

    InstrumentRig rig;
    VorEffect* effect = nullptr;
    PanelUtility* panel = nullptr;
};

using EngineSets = std::vector<std::pair<VstInt32, float>>;

// ---- Loading the parameter form ------------------------------------------------------

TEST(InstrumentParameterForm, SetsTheGivenParametersThenTheRestFromTheDefinitions)
{
    struct Case {
        const char* params;
        EngineSets expected;
    };
    // Parameters without a given value fall back to their definition: number 2 follows parameter 1
    // of "Fx" and reads 0.625, while 3 has no target and gets 0. In the second case six values
    // meet four parameters and the last two are ignored. The string in the third case counts as a
    // given value of 0.
    const Case cases[] = {
        { "[0.25,0.5]", { { 0, 0.25f }, { 1, 0.5f }, { 2, 0.625f }, { 3, 0.0f } } },
        { "[0.1,0.2,0.3,0.4,0.5,0.6]", { { 0, 0.1f }, { 1, 0.2f }, { 2, 0.3f }, { 3, 0.4f } } },
        { "[1,\"x\"]", { { 0, 1.0f }, { 1, 0.0f }, { 2, 0.625f }, { 3, 0.0f } } },
        { "[]", { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.625f }, { 3, 0.0f } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        ParameterFormRig form;
        ASSERT_NE(form.effect, nullptr);
        form.effect->setParameter(1, 0.625f);
        EXPECT_TRUE(load(form.rig, std::string(R"({"path":"@VorInstrument","params":)") + c.params + "}"));
        // The whole list is compared, so every parameter must be written exactly once and in
        // ascending order.
        EXPECT_EQ(form.rig.plugin->engineSets, c.expected);
        // The module structure stays as it was.
        EXPECT_EQ(form.rig.instrument->getEffects().getNumPlugins(), 1u);
        EXPECT_EQ(form.rig.instrument->getUtilities().getNumPlugins(), 1u);
    }
}

TEST(InstrumentParameterForm, IsTakenWhenEveryFullStateIsRefused)
{
    // An empty list of compatible versions refuses full states, even one that names no version.
    // The parameter form skips that check, so its "9" loads without an alert.
    InstrumentRig rig(R"({"compatibleTemplateVersions":[]})");
    rig.plugin->engineValues.assign(1, 0.0f);
    rig.project->getParametersDefinition().init(R"({"p":[{"id":"a"}]})");
    EXPECT_FALSE(rig.instrument->isPresetLoaded());
    EXPECT_TRUE(load(rig, R"({"path":"@VorInstrument","params":[0.75],"templateVersion":"9"})"));
    EXPECT_EQ((*rig.alerts).count(), 0u);
    EXPECT_TRUE(rig.instrument->isPresetLoaded());
    EXPECT_FLOAT_EQ(rig.plugin->engineValues[0], 0.75f);
    EXPECT_FALSE(load(rig, fullState()));
    EXPECT_EQ((*rig.alerts).count(), 1u);
}

TEST(InstrumentParameterForm, RunsBetweenTwoBoundariesThenRefreshesVoicesAndTicksOnce)
{
    ParameterFormRig form;
    ASSERT_NE(form.panel, nullptr);
    std::vector<std::string> seen;
    auto boundary = form.rig.events->stateApplyBoundary.addCallback([&] {
        // The suspend count is written into the text, so the comparison below also proves that the
        // instrument is suspended at both boundaries.
        seen.push_back("boundary" + std::to_string(form.rig.instrument->getSuspendCount()));
    });
    // Neither this event nor the next one is expected. They record a name so that the exact
    // comparison would fail if a parameter load fired them.
    auto busy = form.rig.events->stateBusy.addCallback([&](bool) { seen.push_back("busy"); });
    auto updated = form.rig.events->instrumentUpdated.addCallback([&](VorInstrument*) { seen.push_back("updated"); });
    InstrumentCallLog::get().clear();
    // Setting up the rig may already have refreshed the voices, so the check below uses the
    // difference.
    const int refreshesBefore = form.panel->refreshes;

    ASSERT_TRUE(load(form.rig, R"({"path":"@VorInstrument","params":[0.5]})"));

    EXPECT_EQ(seen, (std::vector<std::string> { "boundary1", "boundary1" }));
    EXPECT_EQ(form.rig.instrument->getSuspendCount(), 0u);
    EXPECT_EQ(form.panel->refreshes, refreshesBefore + 1);
    // One tick for each module and no destruction show that the same objects stay in use through
    // the load.
    EXPECT_EQ(InstrumentCallLog::get().countOf("Fx", InstrumentCall::Tick), 1);
    EXPECT_EQ(InstrumentCallLog::get().countOf("Panel", InstrumentCall::Tick), 1);
    EXPECT_EQ(InstrumentCallLog::get().countOf("Fx", InstrumentCall::Destroyed), 0);
    EXPECT_FALSE(form.rig.instrument->isLoadingState());
}

TEST(InstrumentParameterForm, ExtraSettingsAreRestoredByUid)
{
    ParameterFormRig form;
    ASSERT_NE(form.panel, nullptr);
    // Only the first entry changes the panel. The others name an unknown uid or a plugin other
    // than the panel, lack settings, or are no object at all; they are passed over without failing
    // the load. A load count of 1 shows that the second "Panel" entry did not reach the settings.
    ASSERT_TRUE(load(form.rig, R"({"path":"@VorInstrument","params":[],"extraSettings":[
        {"uid":"Panel","settings":{"colour":"red"}},
        {"uid":"Missing","settings":{"colour":"blue"}},
        {"uid":"Fx","settings":{"colour":"green"}},
        {"uid":"Panel"},
        7])"
                             "}"));
    EXPECT_EQ(form.panel->panel.loads, 1);
    EXPECT_EQ(form.panel->panel.state.serialize(), R"({"colour":"red"})");
}

// ---- Saving the parameter form -------------------------------------------------------

TEST(InstrumentParameterForm, SavesEveryEngineParameterAndTheListedPanelsOnly)
{
    // Of the four listed entries only "Panel" names a plugin whose settings get saved. The unknown
    // uid, the number and the effect leave no trace in the output.
    ParameterFormRig form(R"({"savePresetsAsParameters":true,"saveSettingsForPanels":["Panel","Missing",3,"Fx"]})");
    ASSERT_NE(form.panel, nullptr);
    // These values are exact in binary, so they serialize to short text and can be compared for
    // equality after the round trip.
    form.rig.plugin->engineValues = { 0.125f, 0.25f, 0.5f, 1.0f };
    form.panel->panel.state = parse(R"({"colour":"red"})");

    picojson::object saved = saveObject(form.rig);
    EXPECT_EQ(saved["params"].serialize(), "[0.125,0.25,0.5,1]");
    EXPECT_EQ(saved["extraSettings"].serialize(), R"([{"settings":{"colour":"red"},"uid":"Panel"}])");
    EXPECT_EQ(saved["path"].to_str(), "@VorInstrument");
    for (const char* absent : { "layers", "fxs", "mods", "midiPlayers", "utilities", "pitchBendRangeUp",
                                "pitchBendRangeDown", "pitchBendSmoothSteps", "stash", "tags", "tuningScale" })
        EXPECT_EQ(saved.count(absent), 0u) << absent;

    // Loaded into a second instrument of the same structure, the values come back.
    ParameterFormRig second(R"({"savePresetsAsParameters":true})");
    ASSERT_TRUE(second.rig.instrument->setState(picojson::value(saved)));
    EXPECT_EQ(second.rig.plugin->engineValues, (std::vector<float> { 0.125f, 0.25f, 0.5f, 1.0f }));
    EXPECT_EQ(second.panel->panel.state.serialize(), R"({"colour":"red"})");
}

TEST(InstrumentParameterForm, WithoutAListOfPanelsNoExtraSettingsAreSaved)
{
    // A missing list and one of the wrong type behave alike: the member is left out altogether
    // instead of being saved as an empty array.
    for (const char* description : { R"({"savePresetsAsParameters":true})",
                                     R"({"savePresetsAsParameters":true,"saveSettingsForPanels":"Panel"})" }) {
        SCOPED_TRACE(description);
        ParameterFormRig form(description);
        picojson::object saved = saveObject(form.rig);
        EXPECT_EQ(saved.count("extraSettings"), 0u);
        EXPECT_EQ(saved.count("fxs"), 0u);
        EXPECT_EQ(saved.count("pitchBendRangeUp"), 0u);
        EXPECT_EQ(saved["params"].serialize(), "[0,0,0,0]");
    }
}

// ---- Legacy effect buses -------------------------------------------------------------

// The bus registration is process-wide: the fixture drops it after the test.
class InstrumentLegacyBuses : public Felu::Test::SingletonFixture {};

TEST_F(InstrumentLegacyBuses, BecomeBusesInFrontOfTheEffectsLastFirst)
{
    InstrumentRig rig;
    // Converting the old arrays creates buses through the global factory, so the kind must be
    // registered before the state loads.
    Vudarar::GlobalFactory<VorEffect>::getInstance().registerKind<EffectsBus>(
        Vor::findBuiltInPluginInfo(EffectsBus::kTag));
    ASSERT_TRUE(load(rig, fullState(R"(,"fxBuses":[[{"path":"@ITestFx","uid":"InFirst"}],
                                                    [{"path":"@ITestFx","uid":"InSecond"},{"path":"@ITestFx","uid":"Also"}]],
                                        "fxs":{"a":[{"path":"@ITestFx","uid":"Fx"}]})")));
    std::vector<std::string> order;
    rig.instrument->getEffects().forEachPlugin([&order](VorEffect* effect) { order.push_back(effect->getUid()); });
    // The buses are numbered by their place in `fxBuses` and each is inserted at the front: Bus1
    // goes before Fx, then Bus2 before Bus1.
    EXPECT_EQ(order, (std::vector<std::string> { "Bus2", "Bus1", "Fx" }));

    // Because of that reversal the first bus is at index 1 and the second at index 0.
    auto* first = dynamic_cast<EffectsBus*>(rig.instrument->getEffects().getPlugin(1));
    auto* second = dynamic_cast<EffectsBus*>(rig.instrument->getEffects().getPlugin(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each bus took its entry as its legacy state (which names it after its uid).
    EXPECT_EQ(first->getInstanceName(), "Bus1");
    EXPECT_EQ(second->getInstanceName(), "Bus2");
    EXPECT_EQ(rig.instrument->getEffectBuses().size(), 2u);
}

} // namespace
