/*
 * Drives the engine's script interface end to end against real temporary folders. A test first
 * writes the content or user files it needs, since the engine reads them as it is built and
 * opened, then evaluates script text and compares the answer as a string. Where a script call has
 * an effect elsewhere, the test looks there too: the engine's C++ objects, the calls and MIDI the
 * recording host collected, or the bytes on disk. Script globals live as long as the engine, so a
 * variable set by one eval is used by later ones.
 */
#include "tests/engine/host/EngineFixture.h"

#include "engine/content/FileSystem.h"
#include "engine/host/EngineVstPluginApi.h"
#include "framework/state/Configuration.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/ContentFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Felu::Test::EngineFixture;
using Felu::Test::TempDir;
using Felu::Test::readFileBytes;
using Tags = std::vector<std::string>;

// The engine fixture plus user presets, samples, a multisample, a zip and a container in the
// data folder, and an initial preset holding an effect "Fx".
class ScriptApi : public EngineFixture {
public:
    // The base constructor has already run here, so these files add to its folders, and no engine
    // exists yet to have read them.
    ScriptApi()
    {
        // Together with the fixture's "Sub/Bright Pad.mvcp" these make three user presets; the
        // index checks in the expansion test depend on that number and on the names.
        userFolder.write("presets/a.mvcp", stateTagged("a"));
        userFolder.write("presets/b.mvcp", stateTagged("b"));
        content.write("samples/one.mvcs", "1");
        content.write("samples/two.mvcs", "2");
        content.write("multisamples/x.mvcm", "x");
        // Replaces the plain initial preset the base wrote, so an opened engine starts with the
        // tag "init" and one effect, "Fx".
        content.write("presets/Init.mvcp", stateWithEffect("init"));
        content.write("scripts/lib/import.js", "var imported = 'yes';");
        // Both archives sit in the user folder because createFilesystem answers null for paths
        // outside the roots.
        Felu::Test::writeZipArchive((userFolder / "pack.zip").string(), { { "z/one.txt", "zip one" } });
        Felu::Test::writeContainer((userFolder / "pack.box").string(), { { "c/one.txt", "box one" } });
    }

    // Runs after the constructor and before the test body, so the "@ITestFx" kind is known before
    // any engine loads the initial preset that names it.
    void SetUp() override { Felu::Test::registerInstrumentTestKinds(); }

    // The path is pasted between single quotes in script text, so it must hold no quote or
    // backslash.
    std::string user() const { return userFolder.str(); }
};

// The same fixture under a second suite name, which lets a gtest filter select the file system
// lifetime tests by themselves.
class ScriptFileSystemSanitized : public ScriptApi {};

// The script file runs while the project loads, when there is no instrument to ask. Each member
// must then give a neutral answer instead of throwing, because an exception would leave "early"
// unset and raise an alert.
TEST_F(ScriptApi, MembersThatNeedTheInstrumentAnswerEmptyValuesWhileTheProjectLoads)
{
    content.write("scripts/early.js",
                  "plugin.saveUserPreset('Early');\n"
                  "var early = [plugin.getParameterName(0), plugin.getParameterDisplay(0, -1),"
                  " plugin.getParameterNumSteps(0), plugin.programName, JSON.stringify(plugin.findModules('*')),"
                  " JSON.stringify(plugin.tags), plugin.stash, plugin.bendRangeUp, plugin.bendRangeDown].join('|');");
    createAndOpen();
    // Nine values joined by eight bars: name "", display "", steps -1, program name "", modules
    // [], tags [], stash "", and both bend ranges 0.
    EXPECT_EQ(eval("early"), "||-1||[]|[]||0|0");
    // Saving without an instrument writes no file, and the alert count below shows that it was
    // silent as well.
    EXPECT_FALSE(std::filesystem::exists(userFolder / "presets/Early.mvcp"));
    EXPECT_EQ(alerts->count(), 0u);
}

// Walks the parameter members in one engine, so later checks build on values set earlier; the
// cache comparison near the end sums up all the writes.
TEST_F(ScriptApi, ParameterMembersCheckIndexesAndTellTheHostOnlyForAutomatableParameters)
{
    createAndOpen();
    EXPECT_EQ(eval("plugin.getParameterName(0)"), "Level");
    // With three parameters the valid indexes are 0 to 2, so -1 and 3 are the nearest misses on
    // either side; both give an empty name.
    EXPECT_EQ(eval("plugin.getParameterName(-1) + '|' + plugin.getParameterName(3)"), "|");
    EXPECT_EQ(eval("plugin.getParameterNumSteps(-1)"), "-1");
    eval("plugin.setParameter(0, 0.25)");
    // A negative value asks for the display of the current value, here the 0.25 just set.
    EXPECT_EQ(eval("plugin.getParameterDisplay(0, -1) === plugin.getParameterDisplay(0, 0.25)"), "true");
    EXPECT_EQ(eval("plugin.getParameter(0)"), "0.25");
    // Plain setParameter changes the value without telling the host, even for a parameter that can
    // be automated.
    EXPECT_EQ(host.count(audioMasterAutomate), 0);

    // Parameter 1 is declared with "cba":false, so its value changes but the host hears nothing.
    // The same call on parameter 0 then brings the count to 1.
    eval("plugin.setParameterAutomated(1, 0.5)");
    EXPECT_EQ(host.count(audioMasterAutomate), 0);
    eval("plugin.setParameterAutomated(0, 0.5)");
    EXPECT_EQ(host.count(audioMasterAutomate), 1);

    EXPECT_EQ(eval("plugin.isParameterAutomationEnabled(0)"), "true");
    eval("plugin.enableParameterAutomation(0, false)");
    EXPECT_EQ(eval("plugin.isParameterAutomationEnabled(0)"), "false");
    EXPECT_EQ(dispatch(effCanBeAutomated, 0), 0);
    // Index 7 is out of range, so both calls do nothing: the cache still holds 0.5 and 0.5 from
    // the automated sets, and 0 for the untouched trigger.
    eval("plugin.enableParameterAutomation(7, true); plugin.setParameter(7, 1)");
    EXPECT_EQ(cacheValues(), (std::vector<float> { 0.5f, 0.5f, 0.0f }));

    EXPECT_EQ(eval("plugin.wantParametersNotifications"), "false");
    // Setters check the type strictly: the number 1 is not converted to true but throws.
    EXPECT_EQ(eval("try { plugin.wantParametersNotifications = 1; 'no' } catch (e) { e.message }"),
              "Argument 0: expected bool, got number");
}

// The main timer is not ticked between the calls, so each toggle has to be visible immediately to
// scripts, to the host and in the definitions. The toggles must also keep the mark left by
// setParameter, or the engine's next step would miss the new value.
TEST_F(ScriptApi, AutomationTogglesAnswerAtOnceAndLeavePendingParameterChangesAlone)
{
    EngineVst& engine = createAndOpen();
    VorParametersDefinition& definitions = engine.getProject()->getParametersDefinition();
    eval("plugin.setParameter(0, 0.25)");
    ASSERT_TRUE(definitions.hasChangedParameters());

    // Off, on and off again covers a change in both directions.
    for (const bool enabled : { false, true, false }) {
        eval("plugin.enableParameterAutomation(0, " + std::string(enabled ? "true" : "false") + ")");
        EXPECT_EQ(eval("plugin.isParameterAutomationEnabled(0)"), enabled ? "true" : "false");
        EXPECT_EQ(dispatch(effCanBeAutomated, 0), enabled ? 1 : 0);
        EXPECT_EQ(definitions.isParameterAutomatable(0), enabled);
    }
    EXPECT_TRUE(definitions.hasChangedParameters()) << "the engine's next step still sees the value set";
}

// Covers three stores reached by name: quick slots, free configuration properties and the
// read-only plugin description. The first two share one configuration, which stays in memory until
// it is written.
TEST_F(ScriptApi, QuickSlotsAndConfigurationLiveInTheConfiguration)
{
    EngineVst& engine = createAndOpen();
    EXPECT_EQ(eval("plugin.getQuickSlotPresetName('never')"), "");
    eval("plugin.saveQuickSlotPreset('s')");
    EXPECT_EQ(eval("plugin.getQuickSlotPresetName('s') === plugin.programName"), "true");
    // A slot's state is kept under the slot name plus ".state", so slot "s" uses the key
    // "s.state".
    EXPECT_TRUE(engine.VstPlugin::getConfiguration()->has("s.state"));

    EXPECT_EQ(eval("plugin.getConfigurationProperty('missing', 'fb')"), "fb");
    eval("plugin.setConfigurationProperty('number', 'x')");
    // The string 'x' is overwritten by an integer under the same key. The script getter reads
    // strings, so a value of another type counts as missing and the fallback is returned.
    engine.VstPlugin::getConfiguration()->setInt("number", 3);
    EXPECT_EQ(eval("plugin.getConfigurationProperty('number', 'fb')"), "fb");
    eval("plugin.setConfigurationProperty('missing', 'now')");
    EXPECT_EQ(eval("plugin.getConfigurationProperty('missing', 'fb')"), "now");
    // The new property can be read back at once but is not in the file yet; writeConfiguration
    // puts it there.
    EXPECT_EQ(readFileBytes(userFolder / "config.json").find("\"missing\""), std::string::npos);
    eval("plugin.writeConfiguration()");
    EXPECT_NE(readFileBytes(userFolder / "config.json").find("\"missing\""), std::string::npos);

    EXPECT_EQ(eval("plugin.getPluginDescriptionProperty('name', 'x')"), "Test Engine");
    // The description holds numOutputs as the number 2, so this string lookup also falls back.
    EXPECT_EQ(eval("plugin.getPluginDescriptionProperty('numOutputs', 'x')"), "x");
}

// Carries a slot across two engines through config.json. Without writeConfiguration the slot would
// be lost with the first engine.
TEST_F(ScriptApi, AWrittenQuickSlotIsReadByTheNextEngine)
{
    createAndOpen();
    const std::string name = eval("plugin.saveQuickSlotPreset('s'); plugin.writeConfiguration(); plugin.programName");
    // Same order as the fixture's destructor: the engine goes first, then the executionners, and
    // only then is the second engine built.
    engine.reset();
    Vudarar::destroyExecutionners(nullptr);
    createAndOpen();
    EXPECT_EQ(eval("plugin.getQuickSlotPresetName('s')"), name);
    EXPECT_NE(readFileBytes(userFolder / "config.json").find("\"s.state\""), std::string::npos);
}

TEST_F(ScriptApi, UserPresetsAreSavedUnderTheProgramNameAndLoadedFromTheUserFolder)
{
    EngineVst& engine = createAndOpen();
    eval("plugin.saveUserPreset('My Pad')");
    EXPECT_TRUE(std::filesystem::exists(userFolder / "presets/My Pad.mvcp"));
    // An empty name is refused, so the program name from the previous save stays.
    eval("plugin.saveUserPreset('')");
    EXPECT_EQ(eval("plugin.programName"), "My Pad");

    eval("plugin.loadUserPreset('a.mvcp')");
    EXPECT_EQ(instrumentTags(), Tags { "a" });
    // The program name comes from the file name without its extension: "a.mvcp" gives "a".
    EXPECT_EQ(engine.getInstrument()->getProgramName(), "a");
    // From the presets folder, two steps up leave the user folder. The load is dropped and the
    // instrument keeps the tags of preset "a".
    eval("plugin.loadUserPreset('../../x')");
    EXPECT_EQ(instrumentTags(), Tags { "a" });
}

// Covers wildcard lookup of uids, then the instrument values that scripts can write and read back.
TEST_F(ScriptApi, ModuleUidsAreFoundByPatternAndInstrumentStateRoundTrips)
{
    EngineVst& engine = createAndOpen();
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // The instrument is listed before its modules. An empty pattern matches nothing, unlike "*".
    const Case cases[] = { { "*", R"(["@VorInstrument","Fx"])" },
                           { "*Instrument", R"(["@VorInstrument"])" },
                           { "Fx", R"(["Fx"])" },
                           { "Nope", "[]" },
                           { "", "[]" } };
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("JSON.stringify(plugin.findModules('") + c.pattern + "'))"), c.expected)
            << c.pattern;

    eval("plugin.removeModule('Fx')");
    EXPECT_EQ(eval("JSON.stringify(plugin.findModules('*'))"), R"(["@VorInstrument"])");

    EXPECT_EQ(eval("plugin.tags = ['p', 'q']; JSON.stringify(plugin.tags)"), R"(["p","q"])");
    EXPECT_EQ(eval("plugin.stash = 'kept'; plugin.stash"), "kept");
    eval("plugin.bendRangeUp = 5; plugin.bendRangeDown = 3");
    EXPECT_EQ(eval("plugin.bendRangeUp + '|' + plugin.bendRangeDown"), "5|3");
    // The bend ranges are also stored in the configuration, not just in the instrument, so both
    // keys must hold the values set by the script.
    EXPECT_EQ(engine.VstPlugin::getConfiguration()->getInt(VorInstrument::kBendUpKey, 0), 5);
    EXPECT_EQ(engine.VstPlugin::getConfiguration()->getInt(VorInstrument::kBendDownKey, 0), 3);
}

// Each typed getter returns a module only if it is of that kind, and null otherwise, so a script
// can test for a kind by calling the getter.
TEST_F(ScriptApi, ModulesAreHandedOutByUidAsTheirOwnKindOrNull)
{
    EngineVst& engine = createAndOpen();
    VorInstrument* instrument = engine.getInstrument();
    ASSERT_NE(instrument, nullptr);
    VorModulator* modulator = instrument->addModulator("@ITestMod", "Mod");
    VorMidiPlayer* player = instrument->addMidiPlayer("@ITestPlayer", "Player");
    ASSERT_NE(modulator, nullptr);
    ASSERT_NE(player, nullptr);
    // The uids are read back from the modules, so the table does not rely on the names passed in
    // being kept unchanged.
    const std::string mod = modulator->getUid();
    const std::string play = player->getUid();

    struct Case {
        const char* member;
        std::string uid;
        std::string expected;
    };
    // The instrument itself is not handed out by getModule, although findPluginByUid below does
    // find it under the same uid.
    const Case cases[] = { { "getModule", "Fx", "Fx" },           { "getEffect", "Fx", "Fx" },
                           { "getOscillator", "Fx", "null" },     { "getModulator", "Fx", "null" },
                           { "getMidiPlayer", "Fx", "null" },     { "getLayer", "Fx", "null" },
                           { "getModule", mod, mod },             { "getModulator", mod, mod },
                           { "getEffect", mod, "null" },          { "getMidiPlayer", play, play },
                           { "getModule", "@VorInstrument", "null" },
                           { "getModule", "Nope", "null" },       { "getModule", "", "null" } };
    for (const Case& c : cases) {
        const std::string call = std::string("plugin.") + c.member + "('" + c.uid + "')";
        EXPECT_EQ(eval("var m = " + call + "; m === null ? 'null' : m.uid"), c.expected) << call;
    }

    // The most specific class, and one script object per module.
    EXPECT_EQ(eval("typeof plugin.getModule('" + mod + "').enableLink"), "function");
    // Identity holds across getters because a module has one script object; otherwise === would
    // fail for two lookups of the same effect.
    EXPECT_EQ(eval("plugin.getModule('Fx') === plugin.getEffect('Fx')"), "true");
    EXPECT_EQ(eval("plugin.instrument.getModule('Fx') === plugin.getModule('Fx')"), "true");
    EXPECT_EQ(eval("plugin.instrument === plugin.instrument"), "true");
    EXPECT_EQ(eval("typeof plugin.instrument.bendSteps"), "number");

    auto* effect = dynamic_cast<VorEffect*>(engine.findPluginByUid("Fx"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getUid(), "Fx");
    EXPECT_EQ(engine.findPluginByUid(std::string("@VorInstrument")), instrument);
    EXPECT_EQ(engine.findPluginByUid(std::string("Nope")), nullptr);
    // A null C string is accepted and finds nothing, just like an unknown uid.
    EXPECT_EQ(engine.findPluginByUid(static_cast<const char*>(nullptr)), nullptr);
}

// Probes the same members at two early moments: from C++ between construction and open, and from a
// script that runs during open.
TEST_F(ScriptApi, ModuleMembersAnswerNullBeforeTheInstrumentExists)
{
    content.write("scripts/probe.js",
                  "var beforeInstrument = [plugin.instrument, plugin.getModule('@VorInstrument'),"
                  " plugin.getEffect('Fx'), plugin.getLayer('Fx')].join(',') + '|' + plugin.instrument;");
    EngineVst& engine = create();
    EXPECT_EQ(engine.findPluginByUid("@VorInstrument"), nullptr);
    engine.open();
    ASSERT_NE(engine.getInstrument(), nullptr);
    // Array join writes null as empty text, so four nulls give ",,,", while adding null to a
    // string gives "null".
    EXPECT_EQ(eval("beforeInstrument"), ",,,|null");
}

// The plugin repeats several project members for scripts; both routes must return the same objects
// and numbers.
TEST_F(ScriptApi, ProjectMembersAndTheirPluginForwardersAgree)
{
    createAndOpen();
    EXPECT_EQ(eval("var p = plugin.project; [p.numExpansions === plugin.numExpansions,"
                   " p.getExpansion(0) === plugin.getExpansion(0),"
                   " p.getExpansionById('HOME') === plugin.getExpansionById('HOME'),"
                   " p.numUserInstruments === plugin.numUserInstruments,"
                   " p.getUserInstrument(0) === plugin.getUserInstrument(0)].join()"),
              "true,true,true,true,true");
    // A fractional index is cut towards zero, so 0.9 means 0, whereas a string index throws.
    EXPECT_EQ(eval("plugin.getExpansion(0.9) === plugin.getExpansion(0)"), "true");
    EXPECT_EQ(eval("plugin.getExpansion(-1) + '|' + plugin.getExpansion(plugin.numExpansions)"), "null|null");
    EXPECT_EQ(eval("try { plugin.getExpansion('x') } catch (e) { e.message }"),
              "Argument 0: expected int32_t, got string");
    EXPECT_EQ(eval("try { plugin.project.numExpansions = 3; 'no' } catch (e) { e.message }"),
              "Property does not have getter or setter.");
    EXPECT_EQ(eval("plugin.project.getExpansionById('HOME') === plugin.project.userExpansion"), "true");
    // The first index past the end gives an empty string here, where getExpansion gives null.
    EXPECT_EQ(eval("plugin.project.getUserInstrument(plugin.project.numUserInstruments)"), "");

    const std::string before = eval("plugin.project.numUserInstruments");
    userFolder.write("presets/c.mvcp", stateTagged("c"));
    // The list is cached, so the new preset file is not counted until reloadUserInstruments scans
    // the folder again.
    EXPECT_EQ(eval("plugin.project.numUserInstruments"), before);
    eval("plugin.reloadUserInstruments()");
    EXPECT_EQ(eval("plugin.project.numUserInstruments"), std::to_string(std::stoi(before) + 1));
}

// Sample and multisample lists are filled by scans. Asking for samples triggers one; asking for
// multisamples reports just what has been scanned so far.
TEST_F(ScriptApi, ExpansionMembersCheckIndexesAndScanOnlyThroughTheSampleSource)
{
    EngineVst& engine = createAndOpen();
    eval("var e = plugin.getExpansion(0)");
    EXPECT_EQ(eval("e.getPreset(-1) + '|' + e.getPreset(e.numPresets)"), "null|null");
    // The three user presets sort by byte value, 'S' (0x53) before 'a' (0x61) before 'b', so the
    // last index, 2, is "b.mvcp".
    EXPECT_EQ(eval("var u = plugin.project.userExpansion; u.getPreset(u.numPresets - 1)"), "b.mvcp");
    EXPECT_EQ(eval("u.getPreset(1.9) === u.getPreset(1)"), "true");
    EXPECT_EQ(eval("u.id + '|' + u.name"), "HOME|User Content");

    EXPECT_EQ(eval("e.numMultisamples"), "0");
    EXPECT_EQ(eval("e.numSamples"), "2");
    EXPECT_EQ(eval("e.getSample(e.numSamples)"), "null");
    EXPECT_EQ(eval("e.getSample(0)"), "one.mvcs");
    EXPECT_EQ(eval("e.numMultisamples"), "0");
    // Asking the data source directly runs the multisample scan, after which the script sees the
    // one file that was there all along.
    engine.getProject()->getExpansion(0)->getMultiSamplesDataSource().getNumItems();
    EXPECT_EQ(eval("e.numMultisamples + '|' + e.getMultisample(0)"), "1|x.mvcm");

    // An index past the end leaves the loaded state alone, so the tags are still those of the
    // initial preset.
    eval("u.loadPreset(99)");
    EXPECT_EQ(instrumentTags(), Tags { "init" });
    // Byte order puts "Sub/Bright Pad.mvcp" first.
    eval("u.loadPreset(0)");
    EXPECT_EQ(instrumentTags(), Tags { "bright" });

    EXPECT_EQ(eval("e.readFile('missing.txt')"), "");
    // The imported file runs in the plugin's own script context, which is why its variable can be
    // read by the next eval.
    eval("e.importFile('scripts/lib/import.js')");
    EXPECT_EQ(eval("imported"), "yes");
}

// Goes through the kinds of file system a script can hold: the user folder, a newly made folder, a
// zip and a container.
TEST_F(ScriptApi, FileSystemsListLoadSaveAndCopy)
{
    createAndOpen();
    const std::optional<std::string> packed = Vudarar::ZlibCodec::deflateFast("inflated text");
    ASSERT_TRUE(packed.has_value());
    // Stored compressed, yet load returns the inflated text, so scripts need not know how a file
    // was packed.
    userFolder.write("data/packed.bin", *packed);
    userFolder.write("data/code.js", "1");
    eval("var u = plugin.project.userFilesystem");
    EXPECT_EQ(eval("u.load('data/packed.bin')"), "inflated text");
    EXPECT_EQ(eval("u.enumerate('*').indexOf('presets/a.mvcp') >= 0 && u.enumerate('*').indexOf('data/code.js') >= 0"),
              "true");
    // A bare extension works as a filter; "data/code.js" is the one .js file in the user folder.
    EXPECT_EQ(eval("JSON.stringify(u.enumerate('js'))"), R"(["data/code.js"])");
    // Four backslashes here become one in the path the script passes. It is treated as a
    // separator, so the file is found again with a forward slash.
    EXPECT_EQ(eval("u.save('data\\\\saved.txt', 'round'); u.load('data/saved.txt')"), "round");

    eval("var made = plugin.createFilesystem(" + std::string("'") + user() + "/made')");
    EXPECT_TRUE(std::filesystem::is_directory(userFolder / "made"));
    EXPECT_EQ(eval("made.copyFrom(u, 'data/saved.txt', 'deep/copy.txt', 0)"), "true");
    // The "deep" folder did not exist before, so copyFrom creates missing parent folders in the
    // target.
    EXPECT_EQ(readFileBytes(userFolder / "made/deep/copy.txt"), "round");
    EXPECT_EQ(eval("made.copyFrom(u, 'data/none.txt', 'x.txt', 0)"), "false");

    EXPECT_EQ(eval("JSON.stringify(plugin.createFilesystem('" + user() + "/pack.zip').enumerate('*'))"),
              R"(["z/one.txt"])");
    const std::string boxBefore = readFileBytes(userFolder / "pack.box");
    // Saving into a container has no effect and does not throw: the old text is still loaded and
    // the archive's bytes are unchanged.
    EXPECT_EQ(eval("var box = plugin.createFilesystem('" + user() + "/pack.box'); box.save('c/one.txt', 'new');"
                   " box.load('c/one.txt')"),
              "box one");
    EXPECT_EQ(readFileBytes(userFolder / "pack.box"), boxBefore);

    // Null is accepted and ignored. Destroying "made" invalidates its script object, so a second
    // destroy throws instead of reaching a freed object.
    eval("plugin.destroyFilesystem(null)");
    eval("plugin.destroyFilesystem(made)");
    EXPECT_EQ(eval("try { plugin.destroyFilesystem(made); 'no' } catch (e) { e.message }"),
              "Argument 0: invalid native object.");
}

// Tries parent steps, absolute paths, backslashes, links and an embedded zero character against
// each entry point that takes a path. Refusals are quiet: empty text, false or null, not an
// exception.
TEST_F(ScriptApi, ScriptFileAccessStaysInsideTheRoots)
{
    TempDir outside;
    outside.write("secret.txt", "secret");
    std::filesystem::create_directory_symlink(outside.str(), userFolder / "link");
    // The target does not exist, so creating a folder through this link would make "later" outside
    // the roots; the checks at the end look for it.
    std::filesystem::create_directory_symlink(outside / "later", userFolder / "dangling");
    createAndOpen();
    eval("var u = plugin.project.userFilesystem; var e = plugin.getExpansion(0)");
    const std::string outsideRoot = outside.str();
    struct Case {
        std::string code;
        std::string expected;
    };
    const Case cases[] = {
        { "u.load('../x')", "" },
        { "u.load('/etc/hostname')", "" },
        { "u.load('..\\\\config.json')", "" },
        { "u.save('a/../../felu-escape', 'w'); 'done'", "done" },
        { "u.save('/tmp/felu-script-escape', 'w'); 'done'", "done" },
        { "u.copyFrom(u, 'presets/a.mvcp', '../felu-escape', 0)", "false" },
        { "u.copyFrom(u, '../config.json', 'x', 0)", "false" },
        { "e.readFile('../" + userFolder.path().filename().string() + "/config.json')", "" },
        { "e.readFile('" + user() + "/config.json')", "" },
        { "plugin.createFilesystem('" + user() + "/cut\\u0000tail')", "null" },
        { "plugin.createFilesystem('" + outsideRoot + "/made')", "null" },
        { "plugin.createFilesystem('" + user() + "/../felu-escape')", "null" },
        { "plugin.createFilesystem('" + user() + "/link')", "null" },
        { "plugin.createFilesystem('" + user() + "/dangling')", "null" },
        { "plugin.createFilesystem('" + user() + "/link/made')", "null" },
        { "plugin.createFilesystem('" + user() + "\\\\..\\\\felu-escape')", "null" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    // The save cases answer "done" whether or not a file was written, so these checks on disk are
    // what proves that nothing escaped.
    EXPECT_FALSE(std::filesystem::exists(userFolder.path().parent_path() / "felu-escape"));
    EXPECT_FALSE(std::filesystem::exists(outside / "made"));
    EXPECT_FALSE(std::filesystem::exists(outside / "later"));
    EXPECT_FALSE(std::filesystem::exists(userFolder / "cut"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/felu-script-escape"));
    // Links that the user placed are followed by reads inside the folder.
    EXPECT_EQ(eval("u.load('link/secret.txt')"), "secret");
}

// The user file system belongs to the project and is merely lent to the script. Destroying it from
// a script must leave it usable both through the script's handle and for the project's own
// instrument list.
TEST_F(ScriptFileSystemSanitized, DestroyingALentFileSystemLeavesItAlive)
{
    createAndOpen();
    eval("var u = plugin.project.userFilesystem; plugin.destroyFilesystem(u)");
    EXPECT_EQ(eval("u.load('presets/a.mvcp').length > 0"), "true");
    EXPECT_EQ(eval("plugin.project.numUserInstruments > 0"), "true");
}

// The script keeps its handle while a sample scan and a reload run; the handle must still list
// files afterwards, so rescans may not leave it pointing at a deleted object.
TEST_F(ScriptFileSystemSanitized, AHeldUserFileSystemOutlivesRescans)
{
    createAndOpen();
    eval("var held = plugin.project.userFilesystem; plugin.project.userExpansion.numSamples;"
         " plugin.reloadUserInstruments()");
    EXPECT_EQ(eval("held.enumerate('mvcp').indexOf('presets/a.mvcp') >= 0"), "true");
}

TEST_F(ScriptApi, ScriptMidiReachesTheHostWithTheChannelInTheLowNibble)
{
    createAndOpen();
    struct Case {
        const char* call;
        unsigned char bytes[3];
    };
    // Data bytes keep their low seven bits: 200 is 0xC8, which becomes 0x48. Channels keep their
    // low four: 32 becomes 0. Unmasked, 0x90 | 32 would be 0xB0 and turn the note into a
    // controller message.
    const Case cases[] = { { "plugin.sendNoteOn(0, 60, 100)", { 0x90, 0x3C, 0x64 } },
                           { "plugin.sendNoteOn(0, 200, 100)", { 0x90, 0x48, 0x64 } },
                           { "plugin.sendNoteOn(32, 60, 100)", { 0x90, 0x3C, 0x64 } },
                           { "plugin.sendMidiCC(64, 7, 100)", { 0xB0, 0x07, 0x64 } },
                           { "plugin.sendNoteOn(3, 60, 100)", { 0x93, 0x3C, 0x64 } } };
    for (const Case& c : cases) {
        // Clears the events of the previous case so that exactly one is expected each time.
        host.clear();
        eval(c.call);
        // MIDI from scripts is looked for after a processed block, which gives the engine its
        // chance to hand it to the host.
        processBlock();
        const auto sent = host.sentEvents();
        ASSERT_EQ(sent.size(), 1u) << c.call;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sent[0].bytes[i], c.bytes[i]) << c.call << " byte " << i;
    }
}

// The counterpart of the test above: the same call and the same block, but with a description that
// declares no MIDI output.
TEST_F(ScriptApi, WithoutMidiOutputNothingIsSent)
{
    std::string text = kDescription;
    const std::string flag = R"("hasMidiOut":true,)";
    // If the flag's text ever changes in kDescription, find returns npos and replace throws, so
    // the test fails instead of running with MIDI output still on.
    text.replace(text.find(flag), flag.size(), R"("hasMidiOut":false,)");
    content.write("pluginDescription.json", text);
    createAndOpen();
    eval("plugin.sendNoteOn(0, 60, 100)");
    processBlock();
    EXPECT_TRUE(host.sentEvents().empty());
}

// The second argument picks the instances and their order: 0 runs the code in the others, 1 in the
// caller first and then the others, 2 in the others first and then the caller.
TEST_F(ScriptApi, CodeRunsInTheOtherInstancesInTheChosenOrder)
{
    createAndOpen();
    EXPECT_EQ(eval("JSON.stringify(plugin.runOnAllInstances('1+2', 0))"), "[]");
    EXPECT_EQ(eval("JSON.stringify(plugin.runOnAllInstances('1+2', 1))"), R"(["3"])");

    // Declared before the second engine, which is built with it, so it is destroyed after that
    // engine.
    Felu::Test::InstrumentCounts otherCounts;
    auto other = std::make_unique<Felu::Test::TestEngine>(host.callback(),
                                                          description.get(), &parameters, content.str(), otherCounts);
    other->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    // Each engine has its own script globals, so the same variable name tells which instance
    // answered.
    eval("var who = 'self'");
    other->evalScript("var who = 'other'");
    EXPECT_EQ(eval("JSON.stringify(plugin.runOnAllInstances('1+2', 0))"), R"(["3"])");
    EXPECT_EQ(eval("JSON.stringify(plugin.runOnAllInstances('who', 1))"), R"(["self","other"])");
    EXPECT_EQ(eval("JSON.stringify(plugin.runOnAllInstances('who', 2))"), R"(["other","self"])");
    const std::size_t alertsBefore = alerts->count();
    // Code that does not parse still takes its place in the result as an empty string, and it
    // raises one alert.
    EXPECT_EQ(eval("JSON.stringify(plugin.runOnAllInstances('1+', 0))"), R"([""])");
    EXPECT_EQ(alerts->count(), alertsBefore + 1);
    other.reset();
}

TEST_F(ScriptApi, ServicesAnswerTheEngineFacts)
{
    EngineVst& engine = createAndOpen();
    // Values are clamped to the range 0 to 4, so 6 reads back as 4 and -1 as 0.
    EXPECT_EQ(eval("plugin.oversampling = 6; plugin.oversampling"), "4");
    EXPECT_EQ(eval("plugin.oversampling = -1; plugin.oversampling"), "0");
    EXPECT_EQ(eval("plugin.version === plugin.getVersion()"), "true");
    EXPECT_EQ(eval("plugin.version"), FELU_VERSION_TEXT);
    EXPECT_EQ(eval("plugin.installDirectory"), engine.getDataFolder());
    // The folder ends in a slash, so a relative file name can be appended directly.
    EXPECT_EQ(engine.getDataFolder().back(), '/');
    EXPECT_EQ(eval("plugin.updateServer"), VorProject::defaultUpdateServer());
    // The server is looked up in the configuration on access: the default applies until the key is
    // set, and a change shows without reopening the engine.
    engine.VstPlugin::getConfiguration()->setString(VorProject::kUpdateServerKey, "https://example.test/");
    EXPECT_EQ(eval("plugin.updateServer"), "https://example.test/");
    EXPECT_EQ(eval("plugin.getRemoteFile('https://example.test/a')"), "");
    EXPECT_EQ(eval("plugin.isVantrel"), "false");
    EXPECT_EQ(eval("try { plugin.isVantrel = true; 'no' } catch (e) { e.message }"),
              "Property does not have getter or setter.");
}

// The environment override still names the folder after its removal. Opening must cope with that:
// the file system member is null and the instrument count is 0.
TEST_F(ScriptApi, AMissingUserFolderGivesNoUserFileSystem)
{
    std::filesystem::remove_all(userFolder.path());
    createAndOpen();
    EXPECT_EQ(eval("plugin.project.userFilesystem + '|' + plugin.project.numUserInstruments"), "null|0");
}

} // namespace
