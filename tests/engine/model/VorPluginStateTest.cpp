/*
 * Checks how a module writes its state to JSON and reads it back, covering parameters, bypass,
 * settings, feedback module, tempo divisions, presets and stored scripts. Two kinds of load are
 * compared: a program load, which can leave the bypass alone, and a full state load, which also
 * takes uid, seal and level. Most tests load a small literal and then compare the module's
 * getters. Stored scripts are queued, so those tests move a manual clock forward to make them run.
 */
#include "engine/model/VorPlugin.h"

#include "engine/content/TempoSyncDivisions.h"
#include "tests/support/JsonText.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

// The value must be a JSON object, as picojson refuses to read another type as one. Returning a
// set lets a test compare the exact keys whatever their order, so an unexpected extra key fails
// too.
std::set<std::string> keysOfVorPluginState(const picojson::value& object)
{
    std::set<std::string> keys;
    for (const auto& member : object.get<picojson::object>())
        keys.insert(member.first);
    return keys;
}

// Collects the values in index order, so one comparison covers the whole list, including entries
// that a load should have reset.
std::vector<float> parametersOf(VorPlugin& module)
{
    std::vector<float> values;
    for (std::size_t i = 0; i < module.getParameterCount(); ++i)
        values.push_back(module.getParameter(static_cast<int>(i)));
    return values;
}

// Settings whose load records whether the module was loading, then throws.
class ThrowingSettings : public TestSettings {
public:
    explicit ThrowingSettings(VorPlugin& module) : module(module) {}
    using TestSettings::setState;
    // The flag is taken before the throw, since the exception leaves the load at this point and
    // the module's loading mark is expected to be cleared on the way out.
    bool setState(const picojson::value&) override
    {
        sawLoading = module.isLoadingState();
        throw std::runtime_error("bad settings");
    }

    VorPlugin& module;
    bool sawLoading = false;
};

// A test module given a settings object it does not own.
class ProbedModule : public TestModule {
public:
    using TestModule::TestModule;
    // Stores a bare pointer and takes no ownership. The caller must install null again before the
    // settings object is destroyed.
    void install(VorPlugin::Settings* object) { settings = object; }
};

class VorPluginStateTest : public SingletonFixture {
protected:
    // Makes the feedback kind known by its path, so that creating or loading "@TestFeedback" finds
    // something to build.
    void SetUp() override { registerTestModule<VorEffect, &kTestFeedbackInfo>(); }

    // Declared first, so the manual clock is in place before the instrument is built and is still
    // there when it is destroyed.
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

} // namespace

// The comparison is exact in both directions. A newly stored key must be added to the expected set
// here, even if it is harmless to older readers.
TEST_F(VorPluginStateTest, AStateOfAPlainGlobalModuleHoldsExactlyTheFrameworkKeysSealAndLevel)
{
    auto plain = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    picojson::value state(picojson::object {});
    plain->getState(state);
    const std::set<std::string> expected { "instanceName", "isSealed", "parameters", "path", "pluginName",
                                           "processingLevel", "programName", "uid" };
    EXPECT_EQ(keysOfVorPluginState(state), expected);
    EXPECT_EQ(state.get("isSealed").get<bool>(), false);
    EXPECT_EQ(state.get("processingLevel").get<std::int64_t>(), 1);
    EXPECT_EQ(state.get("path").get<std::string>(), "@TestFx");
    EXPECT_EQ(state.get("pluginName").get<std::string>(), "Test Effect");

    // This kind declares a panel version, which adds exactly one key to the set; a kind without
    // one does not write it at all.
    auto panelled = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "d", &kTestDelayInfo);
    picojson::value withPanel(picojson::object {});
    panelled->getState(withPanel);
    std::set<std::string> expectedWithPanel = expected;
    expectedWithPanel.insert("panelVersion");
    EXPECT_EQ(keysOfVorPluginState(withPanel), expectedWithPanel);
    EXPECT_EQ(withPanel.get("panelVersion").get<std::int64_t>(), 258);
}

TEST_F(VorPluginStateTest, OptionalKeysAppearWithTheirContent)
{
    // The delay kind is used because it accepts a custom feedback module, which the plain test
    // effect does not.
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "d", &kTestDelayInfo);
    module->useSettings().state = parseJson(R"({"mode":2})");
    module->setStash("notes");
    module->presets = { R"({"parameters":[1,0,0,0.5,0.5]})" };
    module->setPresetParameters(0);
    module->createCustomFeedbackPlugin("@TestFeedback");
    auto table = std::make_unique<TempoSyncDivisionsManager>();
    table->addDivision(1.0f);
    table->addDivision(2.0f);
    module->setOwnTempoDivisions(std::move(table));

    picojson::value state(picojson::object {});
    module->getState(state);
    EXPECT_EQ(state.get("pluginSettings").serialize(), R"({"mode":2})");
    EXPECT_EQ(state.get("stash").get<std::string>(), "notes");
    EXPECT_EQ(state.get("currentPresetParameters").get<std::int64_t>(), 0);
    EXPECT_EQ(state.get("customFeedbackPlugin").get("path").get<std::string>(), "@TestFeedback");
    // The table is stored under the module only because it has its own. Divisions added with
    // nothing but a rate are written as bare numbers.
    EXPECT_EQ(state.get("timeDivManager").serialize(), "[1,2]");
    // A script is read from a stored program but is not written back when saving.
    EXPECT_FALSE(state.contains("js"));
}

TEST_F(VorPluginStateTest, APresetKeepsTheBypassAndAStateTakesIt)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    // For the bypass parameter, 1 means active and 0 means bypassed, so the stored list asks for a
    // bypassed module.
    module->setParameter(VorPlugin::kBypassParameter, 1.0f);
    const picojson::value stored = parseJson(R"({"uid":"m","parameters":[0,0,0,0.25,0.5]})");

    // The false argument makes the load skip parameter 0 while the others are applied. The full
    // state load below takes the same list as it stands and turns the bypass on.
    ASSERT_TRUE(module->setProgramStateFromJson(stored, false));
    EXPECT_FLOAT_EQ(module->getParameter(0), 1.0f);
    EXPECT_FALSE(module->isBypassed());
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.25f);

    ASSERT_TRUE(module->setState(stored));
    EXPECT_FLOAT_EQ(module->getParameter(0), 0.0f);
    EXPECT_TRUE(module->isBypassed());
}

TEST_F(VorPluginStateTest, AProgramWithoutAFeedbackModuleDestroysTheCurrentOne)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "d", &kTestDelayInfo);
    VorPlugin* feedback = module->createCustomFeedbackPlugin("@TestFeedback");
    // The uid is copied first because the load destroys the feedback module, and the pointer may
    // not be used after that. Looking the uid up afterwards shows that the instrument has let go
    // of it as well.
    const std::string feedbackUid = feedback->getUid();
    ASSERT_TRUE(module->setProgramStateFromJson(parseJson(R"({"parameters":[1]})"), false));
    EXPECT_EQ(module->getCustomFeedbackPlugin(), nullptr);
    EXPECT_EQ(instrument.find(feedbackUid), nullptr);
}

TEST_F(VorPluginStateTest, AStoredFeedbackModuleIsRecreatedUnderItsUidOneLevelDeepAndOnlyWhereAllowed)
{
    // The feedback module itself stores another one, which must be ignored, so loading stops at
    // one level however deep the stored text goes.
    const std::string stored = R"({"parameters":[1],"customFeedbackPlugin":{"path":"@TestFeedback","uid":"echo",
        "instanceName":"Echo","parameters":[1,0,0,0.9],
        "customFeedbackPlugin":{"path":"@TestFeedback","uid":"nested"}}})";

    auto delay = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "d", &kTestDelayInfo);
    ASSERT_TRUE(delay->setProgramStateFromJson(parseJson(stored), false));
    VorPlugin* feedback = delay->getCustomFeedbackPlugin();
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->getUid(), "echo");
    EXPECT_EQ(feedback->getInstanceName(), "Echo");
    EXPECT_FLOAT_EQ(feedback->getParameter(3), 0.9f);
    EXPECT_EQ(feedback->getCustomFeedbackPlugin(), nullptr);
    EXPECT_EQ(instrument.find("nested"), nullptr);
    // The running voice must be joined to the new feedback module during the load, not just the
    // module pointer set.
    EXPECT_NE(delay->activeVoice(0)->getFeedbackVoice(), nullptr);

    // A kind that does not take feedback modules ignores the stored one, and the load still
    // succeeds.
    auto plain = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "p");
    ASSERT_TRUE(plain->setProgramStateFromJson(parseJson(stored), false));
    EXPECT_EQ(plain->getCustomFeedbackPlugin(), nullptr);

    // An unknown path cannot be built, yet the load reports success. The feedback module from
    // before is gone, not kept as a fallback.
    const std::string unknown = R"({"customFeedbackPlugin":{"path":"@Nowhere","uid":"x"}})";
    ASSERT_TRUE(delay->setProgramStateFromJson(parseJson(unknown), false));
    EXPECT_EQ(delay->getCustomFeedbackPlugin(), nullptr);
}

// The ncpp value tells how many of the three base parameters the stored list contains; the rest
// are inserted so that later values land on their own index. With 1, [1,0.3,0.4] gains two
// defaults after the first entry, and 0.3 moves from index 1 to 3.
TEST_F(VorPluginStateTest, OlderParameterListsGetTheirMissingBaseParametersAsDefaults)
{
    struct Case {
        const char* state;
        std::vector<float> expected;
    };
    // Parameters: Bypass (1), Tempo sync (0), Contextual (0), P3, P4 (defaults 0).
    const Case cases[] = {
        { R"({"ncpp":1,"parameters":[1,0.3,0.4]})", { 1.0f, 0.0f, 0.0f, 0.3f, 0.4f } },
        { R"({"ncpp":2,"parameters":[1,1,0.3,0.4]})", { 1.0f, 1.0f, 0.0f, 0.3f, 0.4f } },
        { R"({"ncpp":0,"parameters":[0.3,0.4]})", { 1.0f, 0.0f, 0.0f, 0.3f, 0.4f } },
        { R"({"ncpp":3,"parameters":[1,1,0.5,0.3,0.4]})", { 1.0f, 1.0f, 0.5f, 0.3f, 0.4f } },
        // Counts outside 0..3, or past the list, are applied unpatched.
        { R"({"ncpp":5,"parameters":[1,1,0.5,0.3,0.4]})", { 1.0f, 1.0f, 0.5f, 0.3f, 0.4f } },
        { R"({"ncpp":-1,"parameters":[1,1,0.5,0.3,0.4]})", { 1.0f, 1.0f, 0.5f, 0.3f, 0.4f } },
        { R"({"ncpp":2,"parameters":[1]})", { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { R"({"ncpp":"1","parameters":[1,0.3,0.4]})", { 1.0f, 0.3f, 0.4f, 0.0f, 0.0f } },
    };
    // In the last case the count is a string and is ignored, so 0.3 stays at index 1 and the two
    // entries beyond the list fall back to 0.
    for (const Case& c : cases) {
        TestModule module(&instrument, "m");
        // The values start at 0.9 so that a parameter the load failed to reset is not mistaken for
        // a default.
        for (int i = 1; i < 5; ++i)
            module.setParameter(i, 0.9f);
        ASSERT_TRUE(module.setProgramStateFromJson(parseJson(c.state), true)) << c.state;
        EXPECT_EQ(parametersOf(module), c.expected) << c.state;
    }
}

TEST_F(VorPluginStateTest, AShortListResetsTheTrailingParametersToTheirDefaults)
{
    TestModule module(&instrument, "m");
    for (int i = 1; i < 5; ++i)
        module.setParameter(i, 0.9f);
    // No count is stored, so the list is taken by position: indexes 0 and 1 are read, and 2 to 4
    // go back to 0.
    ASSERT_TRUE(module.setProgramStateFromJson(parseJson(R"({"parameters":[1,1]})"), true));
    EXPECT_EQ(parametersOf(module), (std::vector<float> { 1.0f, 1.0f, 0.0f, 0.0f, 0.0f }));
}

// Override keys win over stored ones and the remaining stored keys are kept, so b turns from 2
// into 5 while a stays 1. When neither source has settings, the object is reset and does not keep
// its earlier content.
TEST_F(VorPluginStateTest, SettingsComeFromTheOverrideAndTheStoredSettingsByTheTable)
{
    struct Case {
        bool withOverride;
        const char* program;
        const char* expectedSettings;
    };
    const Case cases[] = {
        { true, R"({"pluginSettings":{"a":1,"b":2}})", R"({"a":1,"b":5,"c":6})" },
        { true, R"({})", R"({"b":5,"c":6})" },
        { false, R"({"pluginSettings":{"a":1,"b":2}})", R"({"a":1,"b":2})" },
        { false, R"({})", R"({"reset":true})" },
    };
    for (const Case& c : cases) {
        // The override is part of the instrument's description, keyed by the module kind, so each
        // case needs an instrument of its own.
        TestInstrument owner(c.withOverride ? R"({"overrideSettings":{"@TestFx":{"b":5,"c":6}}})" : "{}");
        TestModule module(&owner, "m");
        TestSettings& settings = module.useSettings();
        ASSERT_TRUE(module.setProgramStateFromJson(parseJson(c.program), false)) << c.program;
        EXPECT_EQ(settings.state.serialize(), c.expectedSettings) << c.withOverride << ' ' << c.program;
    }
}

TEST_F(VorPluginStateTest, ANewerPanelVersionIsAnnouncedAndTheLoadGoesOn)
{
    std::vector<std::string> announced;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.presetRequiresUpdate,
                     [&announced](const std::string& name) { announced.push_back(name); });
    TestModule module(&instrument, "d", &kTestDelayInfo);

    // Version 258 equals the kind's own, and only a greater number is announced. For 259 the event
    // carries the plugin name, and the parameters are applied all the same.
    ASSERT_TRUE(module.setProgramStateFromJson(parseJson(R"({"panelVersion":258,"parameters":[1,0,0,0.5]})"), false));
    EXPECT_TRUE(announced.empty());
    ASSERT_TRUE(module.setProgramStateFromJson(parseJson(R"({"panelVersion":259,"parameters":[1,0,0,0.7]})"), false));
    EXPECT_EQ(announced, std::vector<std::string> { "Test Delay" });
    EXPECT_FLOAT_EQ(module.getParameter(3), 0.7f);
}

TEST_F(VorPluginStateTest, AStoredScriptRunsOnceWhenTheUiQueueDrains)
{
    std::vector<std::string> scripts;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.evaluateScript, [&scripts](std::string& text) { scripts.push_back(text); });
    TestModule module(&instrument, "m");

    // The custom raw string delimiter is needed because the script ends in a parenthesis followed
    // by a quote, which would close a plain raw literal. The empty script after it must not be
    // queued.
    ASSERT_TRUE(module.setProgramStateFromJson(parseJson(R"json({"js":"panel.refresh()"})json"), false));
    ASSERT_TRUE(module.setProgramStateFromJson(parseJson(R"({"js":""})"), false));
    EXPECT_TRUE(scripts.empty());
    // One timer interval drains the queue. The second step shows that the script was taken out and
    // does not run again.
    time.advanceAndTick(std::chrono::milliseconds(Vudarar::MainTimer::kDefaultIntervalMs));
    EXPECT_EQ(scripts, std::vector<std::string> { "panel.refresh()" });
    time.advanceAndTick(std::chrono::milliseconds(Vudarar::MainTimer::kDefaultIntervalMs));
    EXPECT_EQ(scripts.size(), 1u);
}

TEST_F(VorPluginStateTest, CopiesRenameUidsWithTheNextCopyPrefix)
{
    // An empty prefix makes updateUids raise the counter and build the prefix from it: 4 becomes
    // 5, giving "_5_".
    instrument.copyCounter = 4;
    TestModule copy(&instrument, "copyOfSource");
    picojson::value state = parseJson(R"({"self":"source","uid":"source","modules":[
        {"uid":"x"},{"uid":"_3_y"},{"uid":"_abc"},{"uid":"_7"},{"mainEnv":"source"},{"mainEnv":"x"},{"other":"x"}]})");
    copy.updateUids(state, "");

    // An old copy prefix is replaced, so "_3_y" becomes "_5_y" and prefixes do not pile up. "_7"
    // has no closing underscore and counts as a plain name, while "_abc" is left alone. References
    // under mainEnv follow the renaming, and one to the source becomes the copy's uid. The keys
    // self and other are not touched.
    EXPECT_EQ(instrument.copyCounter, 5);
    EXPECT_EQ(state.get("self").get<std::string>(), "source");
    EXPECT_EQ(state.get("uid").get<std::string>(), "copyOfSource");
    const auto& modules = state.get("modules").get<picojson::array>();
    EXPECT_EQ(modules[0].get("uid").get<std::string>(), "_5_x");
    EXPECT_EQ(modules[1].get("uid").get<std::string>(), "_5_y");
    EXPECT_EQ(modules[2].get("uid").get<std::string>(), "_abc");
    EXPECT_EQ(modules[3].get("uid").get<std::string>(), "_5__7");
    EXPECT_EQ(modules[4].get("mainEnv").get<std::string>(), "copyOfSource");
    EXPECT_EQ(modules[5].get("mainEnv").get<std::string>(), "_5_x");
    EXPECT_EQ(modules[6].get("other").get<std::string>(), "x");

    picojson::value again = parseJson(R"({"uid":"z"})");
    // Even with a prefix supplied by the caller, the top-level uid becomes the module's own and
    // gets no prefix.
    copy.updateUids(again, "_9_");
    EXPECT_EQ(again.get("uid").get<std::string>(), "copyOfSource");
}

TEST_F(VorPluginStateTest, LoadingStateIsSetDuringALoadAndRestoredWhenItThrows)
{
    ProbedModule module(&instrument, "m");
    ThrowingSettings settings(module);
    module.install(&settings);
    EXPECT_FALSE(module.isLoadingState());

    // The exception must reach the caller, and the loading mark must be restored on that path too;
    // otherwise the module would look as if it were loading from then on.
    EXPECT_THROW(module.setState(parseJson(R"({"uid":"m","pluginSettings":{}})")), std::runtime_error);
    EXPECT_TRUE(settings.sawLoading);
    EXPECT_FALSE(module.isLoadingState());
    // The settings object is declared after the module and so is destroyed first. Clearing the
    // pointer keeps the module's destructor from seeing a dead object.
    module.install(nullptr);
}

TEST_F(VorPluginStateTest, AStateRestoresSealLevelUidAndTheModulesOwnDivisions)
{
    TestModule module(&instrument, "m", &kTestEffectInfo);
    // The level 258 reads back as 2, which matches keeping the low byte alone: 258 − 256 = 2.
    ASSERT_TRUE(module.setState(parseJson(R"({"uid":"renamed","isSealed":true,"processingLevel":258,"timeDivManager":[0.5,1]})")));
    EXPECT_EQ(module.getUid(), "renamed");
    EXPECT_TRUE(module.isSealed());
    EXPECT_EQ(module.getProcessingLevel(), 2);
    ASSERT_NE(module.getOwnTempoDivisions(), nullptr);
    EXPECT_EQ(module.getOwnTempoDivisions()->size(), 2u);

    // Absent keys mean defaults, not "leave as is": the seal is lifted, the level returns to 1,
    // and the module's own divisions are dropped.
    ASSERT_TRUE(module.setState(parseJson(R"({"uid":"renamed"})")));
    EXPECT_FALSE(module.isSealed());
    EXPECT_EQ(module.getProcessingLevel(), 1);
    EXPECT_EQ(module.getOwnTempoDivisions(), nullptr);

    // A uid that is not a string rejects the whole state before anything is applied, so isSealed
    // stays false although the text sets it. A state that is not an object is rejected as well.
    EXPECT_FALSE(module.setState(parseJson(R"({"uid":5,"isSealed":true})")));
    EXPECT_FALSE(module.isSealed());
    EXPECT_FALSE(module.setState(parseJson("[]")));
}

TEST_F(VorPluginStateTest, ABuiltInPresetAppliesItsParametersAndNameAndAnUnreadableOneOnlyNotifies)
{
    TestModule module(&instrument, "m");
    module.presets = { R"({"parameters":[1,0,0,0.4,0.6]})", "{not json" };
    module.setPresetParameters(0);
    EXPECT_EQ(module.getCurrentPresetParameters(), 0);
    EXPECT_FLOAT_EQ(module.getParameter(4), 0.6f);
    EXPECT_EQ(module.getProgramName(), "Preset 0");
    EXPECT_EQ(module.programsApplied, 1);

    // The text of preset 1 cannot be parsed, so the current index stays at 0, but the applied
    // counter still rises from 1 to 2.
    module.setPresetParameters(1);
    EXPECT_EQ(module.getCurrentPresetParameters(), 0);
    EXPECT_EQ(module.programsApplied, 2);

    picojson::value state(picojson::object {});
    // The saved program remembers the last preset that could be applied, and it records the
    // module's uid under self.
    module.getProgramState(state, false);
    EXPECT_EQ(state.get("currentPresetParameters").get<std::int64_t>(), 0);
    EXPECT_EQ(state.get("self").get<std::string>(), "m");
}
