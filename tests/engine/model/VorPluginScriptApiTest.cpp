/*
 * Exercises the scripting interface of modules and modulators, panel preset storage, and tempo
 * lookups. The fixture wires an instrument, a Duktape heap, a plain module and a modulator
 * together, and publishes the last two to scripts as m and mod. Most tests run a short snippet,
 * compare its text result or raised error, and then check the native object to see that both sides
 * agree. Preset tests work in a temporary folder and watch the instrument's evaluateScript event.
 * The module handles must be released before the instrument they were built on.
 */
#include "engine/model/VorPluginScriptApi.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/VorPanelPresets.h"
#include "engine/model/VorTempoSync.h"
#include "framework/state/StateJsonWriter.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vudarar::DukErrorException;
namespace Script = Vudarar::Script;

namespace {

// With true, a panel preset load sends two scripts through evaluateScript, one before and one
// after the change. With false it sends none. The fixture starts with true, and a test that needs
// silence calls build again.
constexpr const char* kNotifyingDescription = R"({"wantsPanelPresetNotifications":true})";
constexpr const char* kQuietDescription = R"({"wantsPanelPresetNotifications":false})";

// An instrument that answers link requests as the primary instrument does.
class VorPluginScriptApiLinkingInstrument : public TestInstrument {
public:
    static constexpr std::size_t kPoolSize = 32;

    // Both handlers act on the modulator carried by the event, so one instrument can serve several
    // modulators. A request raised on an instrument without such handlers would have nobody to
    // carry it out.
    explicit VorPluginScriptApiLinkingInstrument(const std::string& description) : TestInstrument(description)
    {
        // The pool gets its entries before the handlers are connected, so no link request can
        // arrive while it is still empty.
        pool.grow(kPoolSize);
        holder.subscribe(events.addModulationLinkRequested,
                         [](VorModulator* m, VorPlugin* target, int p, int o) { m->addModulationLink(target, p, o); });
        holder.subscribe(events.removeModulationLinkRequested,
                         [](VorModulator* m, unsigned long index) { m->removeLinkAt(index); });
    }
    Vudarar::ModulationLinkPool* getModulationLinkPool() override { return &pool; }

    Vudarar::ModulationLinkPool pool;
    // Declared after the pool, so it is destroyed first. The inherited events outlive both,
    // because base class parts are destroyed after the members of the derived class.
    picoevents::ScopedCallbacksHolder holder;
};

// The smallest concrete modulator the link tests need. Its voices put out a constant 0, so what
// the tests observe is link bookkeeping and not modulation of a signal.
class ScriptModulator : public VorModulator {
public:
    class Voice : public ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        float getOutputValue(int) override { return 0.0f; }
    };

    ScriptModulator(IVorInstrument* instrument, const std::string& uid) : VorModulator(instrument, uid)
    {
        // A call made while this constructor runs resolves no further down than this class, so a
        // subclass with more parameters would have to resize again itself.
        resizeParameters(getNumParameters());
    }
    const VorPluginInfo* getPluginInfo() override { return &kTestModulatorInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    // Scripts see this text through getOutputName, so output 0 reads as "Out 0".
    std::string getDefaultOutputName(int output) override { return "Out " + std::to_string(output); }
};

class VorPluginScriptApiTest : public SingletonFixture {
protected:
    void SetUp() override { build(kNotifyingDescription); }

    // The modules go first because they were created with a raw pointer to the instrument. The
    // heap follows, and the instrument goes last, before the base fixture cleans up.
    void TearDown() override
    {
        modulator.reset();
        module.reset();
        heap.reset();
        instrument.reset();
        SingletonFixture::TearDown();
    }

    // Tests may call this again to swap the description, so it first drops the old objects in the
    // same order as TearDown. All pointers taken from the earlier instrument, module or heap are
    // stale afterwards.
    void build(const std::string& description)
    {
        modulator.reset();
        module.reset();
        heap.reset();
        instrument = std::make_unique<VorPluginScriptApiLinkingInstrument>(description);
        heap = Script::Heap::create();
        // A fatal assertion in a helper returns from the helper only, so the calling test would
        // still go on.
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        VorPluginScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerModulatorLinkApi(ctx);
        Script::registerClass<VorExpansion>(ctx);
        module = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, instrument.get(), "m");
        // The cast picks the static type under which the object is published. As a VorPlugin it
        // gets the module members but no link functions.
        Script::setGlobal(ctx, "m", static_cast<VorPlugin*>(module.get()));
        modulator = makeRunningModule<ScriptModulator>(VorPlugin::kGlobalLevel, instrument.get(), "mod");
        // Published as a VorModulator, so scripts find the link functions on it besides the module
        // members.
        Script::setGlobal(ctx, "mod", static_cast<VorModulator*>(modulator.get()));
    }

    std::string eval(const std::string& code) { return Script::evaluate(ctx, code); }
    // Only script errors are turned into text. An exception of another type passes through and
    // fails the test, and a snippet that succeeds yields a marker that matches none of the
    // expected messages.
    std::string errorOf(const std::string& code)
    {
        try {
            Script::evaluate(ctx, code);
        } catch (const DukErrorException& error) {
            return error.message();
        }
        return "(no error)";
    }

    // Opens a new file system object rooted at the temporary folder on each call. The caller owns
    // it and passes the raw pointer on, so it has to stay in scope during the preset calls.
    std::unique_ptr<FileSystem> folder() { return FileSystem::open(content.path()); }

    ScopedUiThread uiThread;
    TempDir content;
    std::unique_ptr<VorPluginScriptApiLinkingInstrument> instrument;
    std::unique_ptr<Script::Heap> heap;
    // Borrowed from the heap and replaced by build. It must not be used once the heap has been
    // reset.
    duk_context* ctx = nullptr;
    ModuleHandle<TestModule> module;
    ModuleHandle<ScriptModulator> modulator;
};

// ---- Module members.

TEST_F(VorPluginScriptApiTest, BypassedWritesTheBypassParameterAndReadsBackEverywhere)
{
    // The property and parameter 0 run in opposite directions: bypassed = true stores 0 and false
    // stores 1. The modulated value has to follow at once, without any audio being processed.
    eval("m.bypassed = true");
    EXPECT_EQ(eval("m.getParameter(0)"), "0");
    EXPECT_EQ(eval("m.getModulatedParameter(0)"), "0");
    EXPECT_EQ(eval("m.bypassed"), "true");
    eval("m.bypassed = false");
    EXPECT_EQ(eval("m.getParameter(0)"), "1");
    EXPECT_EQ(eval("m.getModulatedParameter(0)"), "1");
}

// A refused write is silent: the script sees no exception, and the old value reads back. That is
// why each assignment is followed by a read on both the script and the native side.
TEST_F(VorPluginScriptApiTest, RefusedLevelsAndTakenUidsLeaveTheModuleAsItWas)
{
    // This handle also keeps the uid 'osc' occupied for the rename attempt further down, so it has
    // to live until the end of the test.
    auto perVoiceOnly = makeRunningModule<TestModule>(VorPlugin::kPerVoiceLevel, instrument.get(), "osc",
                                                      &kTestOscillatorInfo);
    Script::setGlobal(ctx, "o", static_cast<VorPlugin*>(perVoiceOnly.get()));
    // Level 1 is the global level, which this kind does not accept, so the module stays at level
    // 0, per voice.
    eval("o.processingLevel = 1");
    EXPECT_EQ(perVoiceOnly->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(eval("o.processingLevel"), "0");

    EXPECT_EQ(eval("m.uid = 'osc'; m.uid"), "m");
    EXPECT_EQ(module->getUid(), "m");
    EXPECT_EQ(eval("m.uid = 'renamed'; m.uid"), "renamed");
    EXPECT_EQ(eval("m.pluginKey + '|' + m.pluginName"), "@TestFx|Test Effect");
}

// The argument filters by instance name, while the result lists uids: 'Echo' finds the module
// whose uid is "echo". An empty argument matches regardless of name.
TEST_F(VorPluginScriptApiTest, ChildModulesListTheFeedbackModulesByInstanceName)
{
    EXPECT_EQ(eval("JSON.stringify(m.getChildModules(''))"), "[]");
    auto child = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, instrument.get(), "echo", &kTestFeedbackInfo);
    child->setParentModule(module.get());
    child->setInstanceName("Echo");
    EXPECT_EQ(eval("JSON.stringify(m.getChildModules(''))"), R"(["echo"])");
    EXPECT_EQ(eval("JSON.stringify(m.getChildModules('Echo'))"), R"(["echo"])");
    EXPECT_EQ(eval("JSON.stringify(m.getChildModules('Other'))"), "[]");
    // The child is a local and is destroyed before the fixture's module, so the parent tie is cut
    // while both still exist.
    child->setParentModule(nullptr);
}

// Two ways for a script object to lose its module: the script forgets it, or the native module is
// destroyed. In both cases a later call raises an error on 'this'.
TEST_F(VorPluginScriptApiTest, ForgottenAndRemovedModulesRaiseInsteadOfReachingTheModule)
{
    // The second variable refers to the same script object, so forgetting through m also
    // invalidates kept. The native module is untouched and still takes parameter writes from C++.
    eval("var kept = m; m.forget();");
    EXPECT_EQ(errorOf("kept.getParameter(0)"), "Invalid native object for 'this'");
    module->setParameter(3, 0.25f);
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.25f);

    auto doomed = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, instrument.get(), "doomed");
    Script::setGlobal(ctx, "d", static_cast<VorPlugin*>(doomed.get()));
    EXPECT_EQ(eval("d.getParameter(0)"), "1");
    // Destroying the module has to cut the script object's tie to it, although the global d still
    // exists in the heap.
    doomed.reset();
    EXPECT_EQ(errorOf("d.getParameter(0)"), "Invalid native object for 'this'");
}

// Two kinds of bad input are told apart. An argument of the wrong type raises an error that names
// its position, while a well-typed index outside the range is ignored or answers a default.
TEST_F(VorPluginScriptApiTest, BadArgumentsAndIndexesChangeNothing)
{
    struct Case {
        const char* code;
        const char* error;
    };
    // An omitted argument counts as undefined. For object arguments the check has two stages: a
    // plain {} carries no native type at all, whereas m carries one, but not the type this
    // parameter wants.
    const Case cases[] = {
        { "m.setParameter('x', 1)", "Argument 0: expected int32_t, got string" },
        { "m.getParameter()", "Argument 0: expected int32_t, got undefined" },
        { "m.setPanelPreset({}, 'a')", "Argument 0: expected native object (missing type_info)" },
        { "m.setPanelPreset(m, 'a')", "Argument 0: wrong type of native object" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.code), c.error) << c.code;

    // The whole program state is taken as text, so a stray write to any stored value by the calls
    // below would show up in the final comparison.
    const std::string before = eval("m.getProgramState()");
    EXPECT_EQ(eval("m.getParameter(-1)"), "0");
    // Both calls answer an empty string, so joining them must still give an empty string. Index 99
    // lies past the end of the list.
    EXPECT_EQ(eval("m.getParameterName(-1) + m.getParameterDisplay(99, 1)"), "");
    eval("m.setParameter(100000, 1); m.setParameter(-1, 1)");
    eval("m.setProgramState('not json')");
    EXPECT_EQ(eval("m.getProgramState()"), before);
}

TEST_F(VorPluginScriptApiTest, SettingsReadEmptyAndIgnoreWritesWithoutASettingsObject)
{
    EXPECT_EQ(eval("m.settings"), "");
    eval("m.settings = '{\"a\":1}'");
    EXPECT_EQ(eval("m.settings"), "");

    TestSettings& settings = module->useSettings();
    eval("m.settings = '{\"a\":1}'");
    // One load, not two: the write made before the settings object existed was dropped and not
    // kept for later.
    EXPECT_EQ(settings.loads, 1);
    // Parsing and writing the text again removes differences in spacing, so only the content is
    // compared.
    EXPECT_EQ(eval("JSON.stringify(JSON.parse(m.settings))"), R"({"a":1})");
}

TEST_F(VorPluginScriptApiTest, ProgramStateNamesAndStashRoundTripThroughScripts)
{
    eval("m.presetName = 'Warm'; m.stash = 'kept'; m.instanceName = 'Main'; m.setParameter(3, 0.75)");
    EXPECT_EQ(module->getProgramName(), "Warm");
    EXPECT_EQ(eval("m.getPanelPresetName()"), "Warm");
    EXPECT_EQ(module->getStash(), "kept");
    EXPECT_EQ(module->getInstanceName(), "Main");
    const std::string state = eval("m.getProgramState()");
    eval("m.setParameter(3, 0.1)");
    // Handing the state over as a global avoids quoting JSON text inside a script literal.
    Script::setGlobal(ctx, "saved", state);
    eval("m.setProgramState(saved)");
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.75f);
}

// ---- Panel presets.

TEST_F(VorPluginScriptApiTest, PanelPresetsListJsonFilesSortedAtAnyDepth)
{
    // The kind's key names the folder under panelPresets, and "user" is the subfolder asked for.
    // Only names ending in lower-case .json are listed, so c.txt and d.JSON drop out, and the
    // nested file appears as "sub/x".
    for (const char* file : { "b.json", "a.json", "c.txt", "d.JSON", "sub/x.json" })
        content.write(std::string("panelPresets/@TestFx/user/") + file, "{}");
    auto fileSystem = folder();
    EXPECT_EQ(VorPanelPresets::getPanelPresetsFromFilesystem(*module, "user", fileSystem.get()),
              (std::vector<std::string> { "a", "b", "sub/x" }));
    EXPECT_TRUE(VorPanelPresets::getPanelPresetsFromFilesystem(*module, "missing", fileSystem.get()).empty());
    EXPECT_TRUE(VorPanelPresets::getPanelPresetsFromFilesystem(*module, "user", nullptr).empty());
    // A folder argument that climbs out of the kind's folder gives an empty list, the same answer
    // as an unknown folder or a null file system.
    EXPECT_TRUE(VorPanelPresets::getPanelPresetsFromFilesystem(*module, "../..", fileSystem.get()).empty());

    // The script global refers to this local object, so scripts may use it only within this test.
    VorExpansion expansion(nullptr, content.str());
    Script::setGlobal(ctx, "expansion", &expansion);
    EXPECT_EQ(eval("JSON.stringify(m.getPanelPresets(expansion, 'user'))"), R"(["a","b","sub/x"])");
    EXPECT_EQ(eval("JSON.stringify(m.getPanelPresets(null, 'user'))"), "[]");
}

TEST_F(VorPluginScriptApiTest, ALoadIsFramedByTheTwoNotificationsAndKeepsTheBypass)
{
    std::vector<std::string> scripts;
    std::vector<int> appliedAtScript;
    picoevents::ScopedCallbacksHolder holder;
    // Each script is recorded together with the number of programs applied so far, which shows
    // where in the load it was sent.
    holder.subscribe(instrument->events.evaluateScript, [&](std::string& text) {
        scripts.push_back(text);
        appliedAtScript.push_back(module->programsApplied);
    });

    // The file is written while parameter 3 is 0.9 and parameter 0 is at its default of 1, not
    // bypassed. Then the module is moved to 0.2 and bypassed, so the load must bring back 0.9 but
    // leave the bypass as it is.
    module->setParameter(3, 0.9f);
    picojson::value state(picojson::object {});
    module->getProgramState(state, false);
    content.write("panelPresets/@TestFx/Bright.json", Vudarar::StateJsonWriter::toText(state));
    module->setParameter(3, 0.2f);
    module->setParameter(VorPlugin::kBypassParameter, VorPlugin::kBypassedValue);

    auto fileSystem = folder();
    const int suspensions = instrument->suspendCalls;
    EXPECT_TRUE(VorPanelPresets::setPanelPresetFromFilesystem(*module, "Bright", fileSystem.get()));
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.9f);
    EXPECT_TRUE(module->isBypassed());
    EXPECT_GT(instrument->suspendCalls, suspensions);
    EXPECT_EQ(scripts, (std::vector<std::string> { R"(plugin.beforePanelPresetChanged("m");)",
                                                   R"(plugin.whenPanelPresetChanged("m");)" }));
    // The counter is still 0 when the second script arrives, so it is raised only after both
    // notifications have gone out.
    EXPECT_EQ(appliedAtScript, (std::vector<int> { 0, 0 }));
    EXPECT_EQ(module->programsApplied, 1);

    scripts.clear();
    // A preset that cannot be found returns false and leaves the parameters alone, yet both
    // scripts are sent and the counter rises again. Listeners therefore cannot take a notification
    // as proof of a change.
    EXPECT_FALSE(VorPanelPresets::setPanelPresetFromFilesystem(*module, "Missing", fileSystem.get()));
    EXPECT_EQ(scripts.size(), 2u);
    EXPECT_EQ(module->programsApplied, 2);
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.9f);
}

TEST_F(VorPluginScriptApiTest, NoNotificationIsSentWhenTheDescriptionDoesNotAskForIt)
{
    // This replaces the instrument, so it has to come before the subscription. A holder connected
    // earlier would be listening to the old instrument.
    build(kQuietDescription);
    int scripts = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument->events.evaluateScript, [&](std::string&) { ++scripts; });
    auto fileSystem = folder();
    VorPanelPresets::setPanelPresetFromFilesystem(*module, "Any", fileSystem.get());
    EXPECT_EQ(scripts, 0);
    EXPECT_EQ(module->programsApplied, 1);
}

TEST_F(VorPluginScriptApiTest, NotificationsCarryAnyUidAsAnExactScriptString)
{
    // The uid holds a quote, a backslash, a newline and U+2028, the line separator. Pasted
    // unescaped into a script literal, these would end the string early or change its content.
    // Older JavaScript standards also treat U+2028 as a line end inside a literal.
    ASSERT_TRUE(module->setUid("a\"b\\c\n\xE2\x80\xA8"));
    std::vector<std::string> scripts;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument->events.evaluateScript, [&](std::string& text) { scripts.push_back(text); });
    // Without a file system nothing can be loaded, but the two notifications are sent all the
    // same, and they are all this test needs.
    VorPanelPresets::setPanelPresetFromFilesystem(*module, "Any", nullptr);
    ASSERT_EQ(scripts.size(), 2u);

    eval("var seen = []; var plugin = { beforePanelPresetChanged: function(u) { seen.push(u); },"
         " whenPanelPresetChanged: function(u) { seen.push(u); } };");
    for (const std::string& script : scripts)
        eval(script);
    EXPECT_EQ(eval("seen.length"), "2");
    EXPECT_EQ(eval("seen[0]"), module->getUid());
    EXPECT_EQ(eval("seen[1]"), module->getUid());
}

// The dot must not be taken for the start of an extension. "My.Preset" is stored as
// My.Preset.json, and listing removes just the final .json, so the listed name can be passed back
// to the loader.
TEST_F(VorPluginScriptApiTest, ASavedPresetWithADotInItsNameLoadsBack)
{
    auto fileSystem = folder();
    module->setProgramName("My.Preset");
    module->setParameter(3, 0.6f);
    ASSERT_TRUE(VorPanelPresets::saveUserPanelPreset(*module, "mine", fileSystem.get()));
    EXPECT_TRUE(std::filesystem::exists(content / "panelPresets/@TestFx/mine/My.Preset.json"));
    module->setParameter(3, 0.1f);
    EXPECT_TRUE(VorPanelPresets::setPanelPresetFromFilesystem(*module, "mine/My.Preset", fileSystem.get()));
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.6f);
    EXPECT_EQ(VorPanelPresets::getPanelPresetsFromFilesystem(*module, "mine", fileSystem.get()),
              std::vector<std::string> { "My.Preset" });
}

TEST_F(VorPluginScriptApiTest, PresetPathsNeverLeaveTheKindsPresetFolder)
{
    auto fileSystem = folder();
    module->setParameter(3, 0.9f);
    picojson::value state(picojson::object {});
    module->getProgramState(state, false);
    const std::string text = Vudarar::StateJsonWriter::toText(state);
    // Both files hold a loadable state with parameter 3 at 0.9. From the kind's folder,
    // "../../secret" and "a/../../../secret" lead to the first and "../other" to the second, so
    // following such a path would visibly change the value.
    content.write("secret.json", text);
    content.write("panelPresets/other.json", text);
    module->setParameter(3, 0.2f);

    for (const char* name : { "../../secret", "../other", "/etc/passwd", "a/../../../secret" })
        EXPECT_FALSE(VorPanelPresets::setPanelPresetFromFilesystem(*module, name, fileSystem.get())) << name;
    // The explicit length of 3 keeps the zero byte inside the name. Built from the bare literal,
    // the string would stop after "x".
    EXPECT_FALSE(VorPanelPresets::setPanelPresetFromFilesystem(*module, std::string("x\0y", 3), fileSystem.get()));
    EXPECT_FLOAT_EQ(module->getParameter(3), 0.2f);

    struct Case {
        const char* folder;
        const char* program;
    };
    // The folder and the program name are both checked. Joined naively, ".." with "x" would give
    // panelPresets/x.json, "../.." with "x" would give x.json in the root, and the last pair would
    // give escape.json there.
    const Case refused[] = { { "..", "x" }, { "../..", "x" }, { "/tmp", "x" }, { "ok", "../../../escape" } };
    for (const Case& c : refused) {
        module->setProgramName(c.program);
        EXPECT_FALSE(VorPanelPresets::saveUserPanelPreset(*module, c.folder, fileSystem.get())) << c.folder;
    }
    EXPECT_FALSE(std::filesystem::exists(content / "escape.json"));
    EXPECT_FALSE(std::filesystem::exists(content / "panelPresets/x.json"));
    EXPECT_FALSE(std::filesystem::exists(content / "x.json"));
}

// ---- Stateless helpers.

TEST(VorTempoSync, RateStepsStayInsideTheirTable)
{
    struct Case {
        float value;
        int index;
        const char* display;
    };
    // Nine steps cover 0 to 1, and a value goes to the nearest one: 0.0624 × 8 = 0.4992 gives step
    // 0, while 0.0625 × 8 = 0.5 goes up to step 1. Values outside the range take the nearer end,
    // and NaN takes step 0.
    const Case cases[] = {
        { 0.0f, 0, "/16" },   { 0.0624f, 0, "/16" }, { 0.0625f, 1, "/8" },     { 0.5f, 4, "x1" },
        { 1.0f, 8, "x16" },   { -0.5f, 0, "/16" },   { 1.5f, 8, "x16" },
        { std::numeric_limits<float>::quiet_NaN(), 0, "/16" },
        { std::numeric_limits<float>::infinity(), 8, "x16" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VorTempoSync::getRateStepIndex(c.value), c.index) << c.value;
        EXPECT_EQ(VorTempoSync::getRateMultiplierDisplay(c.value), c.display) << c.value;
    }
    // Divisor and multiplier are reciprocals: step 0 is 16 and 1/16, and the last step is 1/16 and
    // 16.
    EXPECT_EQ(VorTempoSync::getRateDivisor(0.0f), 16.0f);
    EXPECT_EQ(VorTempoSync::getRateMultiplier(0.0f), 0.0625f);
    EXPECT_EQ(VorTempoSync::getRateDivisor(1.0f), 0.0625f);
    EXPECT_EQ(VorTempoSync::getRateMultiplier(1.0f), 16.0f);
}

TEST(VorTempoSync, DisplayNamesDropExtensionsAndNumberPrefixes)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // A prefix is dropped from a path part only if it consists of digits followed by a dash, so
    // "1A-Pad" and "-Pad" stay. The extension is looked for in the last part alone, and a leading
    // dot, as in ".hidden", does not begin one.
    const Case cases[] = {
        { "wavetables/01-Basic/02-Saw.wav", "wavetables/Basic/Saw" },
        { "impulses/Hall-Large.wav", "impulses/Hall-Large" },
        { "A-Pad", "A-Pad" },
        { "1A-Pad", "1A-Pad" },
        { "-Pad", "-Pad" },
        { "/abs/3-Keys.aif", "/abs/Keys" },
        { "dir.v2/.hidden", "dir.v2/.hidden" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VorTempoSync::displayNameFromPath(c.path), c.name) << c.path;
}

TEST_F(VorPluginScriptApiTest, TempoLookupsUseTheModulesTableElseTheProjectsWithItsFlags)
{
    VorProject& project = *instrument->project;
    picojson::value rows;
    std::string error;
    // Each row holds a rate in cycles per beat, a flag and a label. Unflipped, value 0 picks the
    // last row and value 1 the first.
    picojson::parse(rows, std::string(R"([[0.25,true,"4 bars"],[0.5,true,"2 bars"],[1,true,"1/4"],)"
                                      R"([2,true,"1/8"],[4,true,"1/16"]])"));
    ASSERT_TRUE(project.getTempoSyncDivisions().setState(rows));
    const VorPlugin& m = *module;
    const float tempo = m.getTempo();

    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedRate(m, 0.0f), tempo / 60.0f * 4.0f);
    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedRate(m, 1.0f), tempo / 60.0f * 0.25f);
    // Beats are the reciprocal of the rate: the last row has rate 4, so 1 / 4 = 0.25 beats.
    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedBeats(m, 0.0f), 0.25f);
    EXPECT_EQ(VorTempoSync::getTempoSyncedDisplay(m, 0.0f), "1/16");
    EXPECT_EQ(VorTempoSync::getTempoSyncedDisplay(m, 1.0f), "4 bars");
    // 4 × (1 − 0.375) = 2.5 rounds to the even entry 2.
    EXPECT_EQ(VorTempoSync::getTempoSyncedDisplay(m, 0.375f), "1/4");
    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedTime(m, 0.0f), 0.25f * 60.0f / tempo);
    for (const char* label : { "4 bars", "2 bars", "1/4", "1/8", "1/16" })
        EXPECT_EQ(VorTempoSync::getTempoSyncedDisplay(m, VorTempoSync::getTempoSyncedValueForLabel(m, label)), label);
    EXPECT_EQ(VorTempoSync::getTempoSyncedValueForLabel(m, "nope"), 0.0f);

    // This flag reverses the table order for lookups, so value 0 now picks "4 bars" at rate 0.25,
    // which lasts 4 beats.
    project.flipTempoSyncTimes = true;
    EXPECT_EQ(VorTempoSync::getTempoSyncedDisplay(m, 0.0f), "4 bars");
    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedTime(m, 0.0f), 4.0f * 60.0f / tempo);
    // The second flag reverses times as well, so with both set the two cancel and value 0 is back
    // at 0.25 beats. With the second alone, the time is again 4 beats.
    project.flipTempoSyncDelays = true;
    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedTime(m, 0.0f), 0.25f * 60.0f / tempo);
    project.flipTempoSyncTimes = false;
    EXPECT_FLOAT_EQ(VorTempoSync::getTempoSyncedTime(m, 0.0f), 4.0f * 60.0f / tempo);
    project.flipTempoSyncDelays = false;

    int created = 0;
    // The first call gives the module its own table with as many entries as the project's five and
    // runs the callback. Later calls return that same table without creating one, so a null
    // callback is accepted there.
    TempoSyncDivisionsManager* own = VorTempoSync::getOrCreateOwnTimeDivManager(
        *module, true, [&](TempoSyncDivisionsManager*) { ++created; });
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(own->size(), 5u);
    EXPECT_EQ(VorTempoSync::getOrCreateOwnTimeDivManager(*module, true, nullptr), own);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(VorTempoSync::getTimeDivManager(m), own);

    // An empty table of its own still takes precedence over the project's. Lookups then answer 0
    // or an empty string and do not fall back or divide by a zero rate.
    module->setOwnTempoDivisions(std::make_unique<TempoSyncDivisionsManager>());
    EXPECT_EQ(VorTempoSync::getTempoSyncedRate(m, 0.5f), 0.0f);
    EXPECT_EQ(VorTempoSync::getTempoSyncedTime(m, 0.5f), 0.0f);
    EXPECT_EQ(VorTempoSync::getTempoSyncedBeats(m, 0.5f), 0.0f);
    EXPECT_EQ(VorTempoSync::getTempoSyncedDisplay(m, 0.5f), "");
    EXPECT_EQ(VorTempoSync::getTempoSyncedValueForLabel(m, "1/4"), 0.0f);
}

// ---- Modulator links.

TEST_F(VorPluginScriptApiTest, ScriptsCreateReadAndTuneLinks)
{
    // The first link answers 1 but is read at index 0, so the result is not an index. An unknown
    // target uid answers -1 and adds nothing.
    EXPECT_EQ(eval("mod.createLink(0, 'm', 3)"), "1");
    EXPECT_EQ(eval("mod.numLinks"), "1");
    EXPECT_EQ(eval("mod.getLinkTarget(0) + '|' + mod.getLinkTargetParameter(0) + '|' + mod.getLinkSource(0)"),
              "m|3|0");
    EXPECT_EQ(eval("mod.createLink(0, 'nobody', 3)"), "-1");
    EXPECT_EQ(modulator->getNumLinks(), 1);
    EXPECT_EQ(errorOf("mod.createLink('x', 'm', 3)"), "Argument 0: expected int32_t, got string");
    EXPECT_EQ(errorOf("mod.numLinks = 5"), "Property does not have getter or setter.");
    EXPECT_EQ(modulator->getNumLinks(), 1);

    eval("mod.enableLink(0, false); mod.setLinkAmount(0, 0.5); mod.setLinkMin(0, 0.1); mod.setLinkMax(0, 0.7)");
    EXPECT_EQ(eval("mod.isLinkEnabled(0)"), "false");
    EXPECT_EQ(eval("mod.getLinkAmount(0)"), "0.5");
    // The limits are stored as floats, and 0.1 and 0.7 have no exact binary form, so their text
    // differs slightly from the script's numbers. The amount 0.5 is exact and can be compared as
    // text.
    EXPECT_NEAR(std::stod(eval("mod.getLinkMin(0)")), 0.1, 1e-6);
    EXPECT_NEAR(std::stod(eval("mod.getLinkMax(0)")), 0.7, 1e-6);
    eval("mod.enableLink(0, true)");
    EXPECT_EQ(eval("mod.isLinkEnabled(0)"), "true");

    std::vector<std::pair<VorModulator*, unsigned long>> ranges;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument->events.modulationLinkRangeChanged,
                     [&](VorModulator* m, unsigned long index) { ranges.emplace_back(m, index); });
    // Setting both ends in one call must raise a single event. The holder is connected only now,
    // so the earlier setLinkMin and setLinkMax calls are not counted.
    eval("mod.setLinkRange(0, 0.2, 0.8)");
    EXPECT_FLOAT_EQ(modulator->getLinkMin(0), 0.2f);
    EXPECT_FLOAT_EQ(modulator->getLinkMax(0), 0.8f);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].first, modulator.get());
    EXPECT_EQ(ranges[0].second, 0u);
    EXPECT_EQ(eval("mod.getOutputName(0)"), "Out 0");
}

TEST_F(VorPluginScriptApiTest, OnlyRemovableLinksGoAndOutOfRangeIndexesAnswerDefaults)
{
    auto second = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, instrument.get(), "n");
    eval("mod.createLink(0, 'm', 3); mod.createLink(0, 'n', 3)");
    ASSERT_EQ(modulator->getNumLinks(), 2);
    // With this flag off, removeLink leaves the link in place without raising an error. Turning it
    // on again lets the same call succeed.
    modulator->getLinks().setLinkXFlag(0, false);
    eval("mod.removeLink(0)");
    EXPECT_EQ(modulator->getNumLinks(), 2);
    modulator->getLinks().setLinkXFlag(0, true);
    eval("mod.removeLink(0)");
    EXPECT_EQ(modulator->getNumLinks(), 1);
    // Removing link 0 moves the following one down, so the link to n now sits at index 0. Scripts
    // that keep an index across a removal would reach a different link.
    EXPECT_EQ(eval("mod.getLinkTarget(0)"), "n");

    std::vector<unsigned long> ranges;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument->events.modulationLinkRangeChanged,
                     [&](VorModulator*, unsigned long index) { ranges.push_back(index); });
    const float amount = modulator->getLinkAmount(0);
    // One link is left, so 1 is the first index past the end. The getters are added up because
    // each must answer 0, and the setters must neither change link 0 nor raise a range event.
    for (const char* index : { "-1", "1", "99" }) {
        const std::string i = index;
        EXPECT_EQ(eval("mod.isLinkEnabled(" + i + ")"), "false");
        EXPECT_EQ(eval("mod.getLinkAmount(" + i + ") + mod.getLinkMin(" + i + ") + mod.getLinkMax(" + i + ")"), "0");
        EXPECT_EQ(eval("mod.getLinkSource(" + i + ") + mod.getLinkTargetParameter(" + i + ")"), "0");
        EXPECT_EQ(eval("mod.getLinkTarget(" + i + ")"), "");
        eval("mod.enableLink(" + i + ", false); mod.setLinkAmount(" + i + ", 0.3); mod.setLinkMin(" + i
             + ", 0.3); mod.setLinkMax(" + i + ", 0.3); mod.setLinkRange(" + i + ", 0.3, 0.4); mod.removeLink(" + i
             + ")");
    }
    EXPECT_TRUE(ranges.empty());
    EXPECT_EQ(modulator->getNumLinks(), 1);
    EXPECT_TRUE(modulator->isLinkEnabled(0));
    EXPECT_EQ(modulator->getLinkAmount(0), amount);
}

TEST_F(VorPluginScriptApiTest, ModulatorsAnswerModuleMembersThroughTheInheritedPrototype)
{
    EXPECT_EQ(eval("mod.getParameterName(3)"), "Mod amount");
    EXPECT_EQ(eval("mod instanceof Object && typeof mod.createLink"), "function");
    EXPECT_EQ(eval("typeof m.createLink"), "undefined");
    // Publishing the modulator again through the general module type must find the script object
    // it already has, so identity and the link functions are both kept.
    Script::setGlobal(ctx, "asModule", ScriptModule { modulator.get() });
    EXPECT_EQ(eval("asModule === mod"), "true");
    EXPECT_EQ(eval("typeof asModule.createLink"), "function");
}

} // namespace
