/*
 * Drives the engine through host opcodes, hub events and script evaluation, then checks the
 * results in the instrument, the parameter cache, the recorded alerts and the recorded host calls.
 * A test writes its content files before createAndOpen(), so that opening works from them, and
 * fires its requests afterwards. The suites share one fixture type whose `engine`, `host`,
 * `alerts` and `counts` build up state during a test. Recorders are therefore cleared just before
 * the step being measured, and loops that open several engines reset the old one first.
 */
#include "tests/engine/host/EngineFixture.h"

#include "engine/content/VorProject.h"
#include "framework/state/Configuration.h"
#include "framework/events/LocalEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Felu::Test::EngineFixture;
using Tags = std::vector<std::string>;

// These classes add nothing to the fixture. googletest takes the suite name from the class, so a
// separate type per topic lets each group be filtered on its own.
class EngineLifecycle : public EngineFixture {};
class EnginePresets : public EngineFixture {};
class EngineHandlers : public EngineFixture {};
class EngineVendorQuery : public EngineFixture {};
class EngineScriptObject : public EngineFixture {};

// ---- Open, close and destruction.

TEST_F(EngineLifecycle, OpenRunsTheContentScriptsCreatesTheInstrumentAndSizesTheCache)
{
    // The local reference hides the fixture's owning member of the same name, which is why tests
    // that destroy the engine write `this->engine.reset()`.
    EngineVst& engine = createAndOpen();
    EXPECT_EQ(eval("fixtureLoaded"), "42");
    ASSERT_NE(engine.getInstrument(), nullptr);
    // The qualified call runs the base class's own getter, so this checks that the framework and
    // the engine hold the same instrument.
    EXPECT_EQ(engine.Vudarar::VstPlugin::getInstrument(), engine.getInstrument());
    EXPECT_TRUE(engine.getInstrument()->isPrimary());
    EXPECT_EQ(cacheValues(), (std::vector<float> { 0.0f, 0.0f, 0.0f }));
    EXPECT_TRUE(engine.isProjectLoaded());
    EXPECT_EQ(instrumentTags(), Tags { "init" });
    EXPECT_EQ(DukglueContextOwner::getAlertTitle(), "Test Engine");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(EngineLifecycle, OpenPassesTheHostRateAndBlockSizeToTheFramework)
{
    EngineVst& engine = createAndOpen();
    EXPECT_EQ(engine.getSampleRate(), static_cast<float>(kHostSampleRate));
    EXPECT_EQ(engine.getBlockSize(), kHostBlockSize);
    // A count of one shows that opening asked the host for the rate and did not ask again.
    EXPECT_EQ(host.count(audioMasterGetSampleRate), 1);
    EXPECT_EQ(host.count(audioMasterGetBlockSize), 1);
}

TEST_F(EngineLifecycle, LevelScalingsAreOneWhenAbsentAndTakenFromTheDescription)
{
    struct Case {
        const char* extra;
        float input;
        float output;
    };
    // The last row sets the output scaling alone, so the input has to fall back to 1 on its own
    // and not copy the output's 0.5.
    const Case cases[] = { { "", 1.0f, 1.0f },
                           { R"(,"inputLevelScaling":0.5,"outputLevelScaling":0.5)", 0.5f, 0.5f },
                           { R"(,"outputLevelScaling":0.5)", 1.0f, 0.5f } };
    for (const Case& c : cases) {
        std::string text = kDescription;
        // The insertion point is just before the last character, which has to be the closing
        // brace. That is also why each non-empty `extra` starts with a comma: `{...}` becomes
        // `{...,"outputLevelScaling":0.5}`.
        text.insert(text.size() - 1, c.extra);
        content.write("pluginDescription.json", text);
        EngineVst& engine = createAndOpen();
        EXPECT_EQ(engine.getInputGain(), c.input) << c.extra;
        EXPECT_EQ(engine.getOutputGain(), c.output) << c.extra;
        // Each case needs an engine that opens with its own description, so this one is closed and
        // destroyed before the next pass. The local reference dangles after the reset and must not
        // be used again.
        engine.dispatcher(effClose, 0, 0, nullptr, 0.0f);
        this->engine.reset();
    }
}

TEST_F(EngineLifecycle, ASecondOpenKeepsTheInstrumentAndRunsNoScriptAgain)
{
    EngineVst& engine = createAndOpen();
    VorInstrument* first = engine.getInstrument();
    // The content script leaves 42 here, so 7 marks the running context: a second run of the
    // scripts would put 42 back.
    eval("fixtureLoaded = 7");
    dispatch(effOpen);
    EXPECT_EQ(engine.getInstrument(), first);
    EXPECT_EQ(eval("fixtureLoaded"), "7");
}

TEST_F(EngineLifecycle, OpenPathReachesTheUserFolderAndRefusesPathsOutsideTheRoots)
{
    auto opener = std::make_shared<Felu::Test::RecordingPathOpener>();
    Vudarar::PathOpener::install(opener);
    createAndOpen();
    const std::string inside = (userFolder / "presets/Sub/Bright Pad.mvcp").string();
    EXPECT_TRUE(Vudarar::openPath(inside));
    EXPECT_FALSE(Vudarar::openPath("/etc/passwd"));
    // The list holds the inside path alone, which shows that the refused path never reached the
    // opener, not merely that the call returned false.
    EXPECT_EQ(opener->opened, std::vector<std::string> { inside });
    const std::vector<std::string> roots = Vudarar::getOpenPathRoots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), engine->getDataFolder()), roots.end());
}

TEST_F(EngineLifecycle, ExtraExpansionFoldersAreRootsForOpenPathAndScriptFileSystems)
{
    std::string text = kDescription;
    // As with the level scalings, the member is spliced in ahead of the description's closing
    // brace, and this has to happen before the engine opens.
    text.insert(text.size() - 1, R"(,"extraExpansionFolders":["extra"])");
    content.write("pluginDescription.json", text);
    content.write("extra/readme.txt", "extra");
    content.write("elsewhere/readme.txt", "elsewhere");
    auto opener = std::make_shared<Felu::Test::RecordingPathOpener>();
    Vudarar::PathOpener::install(opener);
    createAndOpen();
    EXPECT_TRUE(Vudarar::openPath((content / "extra/readme.txt").string()));
    EXPECT_FALSE(Vudarar::openPath((content / "elsewhere/readme.txt").string()));
    // The path is pasted into a single-quoted script literal, so a quote or backslash in the
    // content folder's path would change the script. A refused folder comes back as null, which is
    // what the two evaluations tell apart.
    EXPECT_EQ(eval("plugin.createFilesystem('" + (content / "extra/made").string() + "') !== null"), "true");
    EXPECT_EQ(eval("plugin.createFilesystem('" + (content / "elsewhere/made").string() + "')"), "null");
    EXPECT_TRUE(std::filesystem::is_directory(content / "extra/made"));
    // Refusal has to come before any work on disk: the folder under the allowed root is created,
    // the other one is not.
    EXPECT_FALSE(std::filesystem::exists(content / "elsewhere/made"));
}

TEST_F(EngineLifecycle, AnEmptyNameLeavesTheEngineUnwired)
{
    content.write("pluginDescription.json", R"({"name":"","vstid":"TENG"})");
    EngineVst& engine = createAndOpen();
    EXPECT_EQ(engine.getInstrument(), nullptr);
    EXPECT_EQ(engine.getProject(), nullptr);
    // With no callbacks registered, a request fired on the hub has nobody to answer it.
    EXPECT_EQ(engine.getPluginEvents()->evaluateScript.getCallbackCount(), 0u);
    EXPECT_EQ(engine.getPluginEvents()->presetChanged.getCallbackCount(), 0u);
    // The result is empty instead of "2" because no script context answers.
    EXPECT_EQ(eval("1+1"), "");
    EXPECT_EQ(engine.getNumParameterValues(), 0u);
}

TEST_F(EngineLifecycle, CloseStopsTheInstrumentOnceAndDestructionDestroysItOnce)
{
    EngineVst& engine = createAndOpen();
    dispatch(effClose);
    EXPECT_EQ(counts.stops, 1);
    // Closing stops the instrument but leaves it alive, so getInstrument() can still be used on
    // the next line. Destroying the engine then adds the one destruction without a second stop.
    EXPECT_EQ(counts.destructions, 0);
    EXPECT_FALSE(engine.getInstrument()->isPrimary());
    EXPECT_EQ(eval("fixtureLoaded"), "");
    EXPECT_EQ(alerts->count(), 0u);
    this->engine.reset();
    EXPECT_EQ(counts.stops, 1);
    EXPECT_EQ(counts.destructions, 1);
}

TEST_F(EngineLifecycle, DestructionWithoutCloseDropsTheScriptsBeforeTheInstrument)
{
    createAndOpen();
    // A script global keeps hold of the engine object while the engine is destroyed without
    // effClose, so the destructor has to take the scripts down itself.
    eval("var keep = plugin;");
    engine.reset();
    EXPECT_EQ(counts.destructions, 1);
}

TEST_F(EngineLifecycle, TheDefaultDataFolderIsTheDataFolderLookupWithASlash)
{
    // The engine is created but not opened, so the folder has to be known from construction on.
    EngineVst& engine = create();
    EXPECT_EQ(engine.getDataFolder(), userFolder.str() + "/");
}

TEST(EngineTermination, TheTerminationRoutineEndsTheProcessWithStatusOne)
{
    // EXPECT_EXIT runs the block in a child process, so the handler can end that process without
    // ending the test run.
    EXPECT_EXIT(
        {
            try {
                // The handler is called from inside the catch block so that an exception is
                // current, as it is when an uncaught one leads to termination.
                throw std::runtime_error("boom");
            } catch (...) {
                EngineVst::engineTerminateHandler();
            }
        },
        ::testing::ExitedWithCode(EngineVst::kFatalExitStatus), "");
}

// ---- Presets.

TEST_F(EnginePresets, AUserPresetRequestLoadsRenamesAndAnnouncesOnce)
{
    EngineVst& engine = createAndOpen();
    PluginEvents& hub = *engine.getPluginEvents();
    int starting = 0;
    int changed = 0;
    const auto startingId = hub.presetLoadStarting.addCallback([&starting]() { ++starting; });
    const auto changedId = hub.presetChanged.addCallback([&changed]() { ++changed; });
    // The empty action exists to make the history non-empty; otherwise the later check that the
    // load cleared it would pass without proving anything.
    hub.getUndoManager().addAction([] {}, [] {});
    ASSERT_TRUE(hub.getUndoManager().canUndo());
    host.clear();
    const std::string presetChangesBefore = eval("presetChanges");

    hub.loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(), "Sub/Bright Pad.mvcp");

    EXPECT_EQ(instrumentTags(), Tags { "bright" });
    EXPECT_EQ(engine.getInstrument()->getProgramName(), "Bright Pad");
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(changed, 1);
    // The script's counter is compared with its value before the request, so changes counted
    // during opening do not matter. std::stoi throws if the evaluation gives no number, which also
    // fails the test.
    EXPECT_EQ(std::stoi(eval("presetChanges")), std::stoi(presetChangesBefore) + 1);
    EXPECT_FALSE(hub.getUndoManager().canUndo());
    // More than one display update is accepted; the test fails when there is none.
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
}

TEST_F(EnginePresets, AQuickSlotRequestLoadsTheSlotTheSameWay)
{
    EngineVst& engine = createAndOpen();
    PluginEvents& hub = *engine.getPluginEvents();
    hub.loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(), "Sub/Bright Pad.mvcp");
    ASSERT_TRUE(engine.getInstrument()->saveQuickSlot("Slot A"));
    // Going back to the init preset after saving the slot matters: if the bright one were still
    // loaded, the tag check below would pass even if the slot request did nothing.
    hub.loadUserPresetRequested.fire(engine.getProject()->getExpansion(0), "Init.mvcp");
    ASSERT_EQ(instrumentTags(), Tags { "init" });
    int changed = 0;
    const auto changedId = hub.presetChanged.addCallback([&changed]() { ++changed; });
    host.clear();
    const int presetChangesBefore = std::stoi(eval("presetChanges"));

    hub.loadQuickSlotPresetRequested.fire("Slot A");

    EXPECT_EQ(instrumentTags(), Tags { "bright" });
    // The program takes the slot's name, not "Bright Pad", the preset the slot was saved from.
    EXPECT_EQ(engine.getInstrument()->getProgramName(), "Slot A");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(std::stoi(eval("presetChanges")), presetChangesBefore + 1);
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
}

TEST_F(EnginePresets, AThrowingPresetChangedCallbackIsSwallowed)
{
    EngineVst& engine = createAndOpen();
    eval("plugin.whenPresetChanged = function() { throw new Error('no'); };");
    alerts->clear();
    engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(),
                                                             "Sub/Bright Pad.mvcp");
    EXPECT_EQ(instrumentTags(), Tags { "bright" });
    EXPECT_EQ(alerts->count(), 0u);
    // A count of zero shows that the suspensions of processing were balanced even though the
    // callback threw.
    EXPECT_EQ(engine.getInstrument()->getSuspendCount(), 0u);
}

TEST_F(EnginePresets, ACorruptedInitialPresetShowsOneAlertNamingItAndLeavesAUsableEmptyInstrument)
{
    // The seed is fixed, and std::mt19937 gives the same sequence on every conforming library, so
    // a failing noise case can be repeated exactly.
    constexpr std::uint32_t kSeed = 20261217;
    constexpr std::size_t kRandomBytes = 200;
    std::cout << "[ seed ] " << kSeed << std::endl;
    std::mt19937 random(kSeed);
    std::string noise(kRandomBytes, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);
    const std::string good = stateTagged("init");
    std::string flipped = good;
    // One flipped bit keeps the length unchanged, so a length check alone cannot catch it. As an
    // example of the operation, 0x7B would become 0x7A.
    flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {
        { "truncated", good.substr(0, good.size() / 2) },
        { "bit flipped", flipped },
        { "random bytes, seed " + std::to_string(kSeed), noise },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged file replaces the initial preset before the engine is created, because
        // opening is what loads it.
        content.write("presets/Init.mvcp", c.bytes);
        alerts->clear();
        EngineVst& engine = createAndOpen();
        ASSERT_NE(engine.getInstrument(), nullptr);

        ASSERT_EQ(alerts->count(), 1u);
        const Vudarar::AlertRequest alert = alerts->requests()[0];
        EXPECT_EQ(alert.title, EngineVst::kPresetErrorTitle);
        EXPECT_EQ(alert.kind, Vudarar::AlertKind::Caution);
        // The expected message is the prefix, the file name and the separator, followed by the
        // instrument's own error text. The checks below split it at `named.size()`.
        const std::string named = std::string(EngineVst::kPresetErrorPrefix) + "Init.mvcp" + EngineVst::kPresetErrorSeparator;
        // This has to be an ASSERT: if the message were shorter than `named`, the substr call on
        // the next line would throw.
        ASSERT_EQ(alert.message.substr(0, named.size()), named) << alert.message;
        EXPECT_EQ(alert.message.substr(named.size()), engine.getInstrument()->getPresetLoadError());
        EXPECT_FALSE(engine.getInstrument()->getPresetLoadError().empty());
        EXPECT_FALSE(engine.getInstrument()->isPresetLoaded());
        // An input of 1.0 must come out as exact zeros on each channel, so the empty instrument is
        // silent and does not pass its input through.
        for (const auto& channel : processBlock(1.0f))
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float v) { return v == 0.0f; }));

        engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(),
                                                                "Sub/Bright Pad.mvcp");
        EXPECT_EQ(instrumentTags(), Tags { "bright" }) << "a good preset loads afterwards";
        // Still one alert: the good load adds none to the one shown while opening.
        EXPECT_EQ(alerts->count(), 1u);
        dispatch(effClose);
        this->engine.reset();
    }
}

TEST_F(EnginePresets, ACorruptedPresetKeepsTheLoadedOneItsNameItsUndoHistoryAndTellsNoChange)
{
    // Ten characters of a valid state are enough to make a file that exists but cannot be loaded,
    // so the failure comes from its content and not from a missing file.
    userFolder.write("presets/Sub/Broken.mvcp", stateTagged("broken").substr(0, 10));
    EngineVst& engine = createAndOpen();
    PluginEvents& hub = *engine.getPluginEvents();
    const std::string programName = engine.getInstrument()->getProgramName();
    int changed = 0;
    const auto changedId = hub.presetChanged.addCallback([&changed]() { ++changed; });
    const std::string presetChangesBefore = eval("presetChanges");
    hub.getUndoManager().addAction([] {}, [] {});
    // Clearing here means that the single alert expected below comes from the failed load.
    alerts->clear();

    hub.loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(), "Sub/Broken.mvcp");

    EXPECT_TRUE(hub.getUndoManager().canUndo()) << "a failed load keeps the undo history";

    EXPECT_EQ(instrumentTags(), Tags { "init" });
    EXPECT_TRUE(engine.getInstrument()->isPresetLoaded());
    EXPECT_EQ(engine.getInstrument()->getProgramName(), programName);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(eval("presetChanges"), presetChangesBefore);
    ASSERT_EQ(alerts->count(), 1u);
    // The alert quotes the path as requested, subfolder included, so presets with the same file
    // name in different folders can be told apart.
    EXPECT_NE(alerts->requests()[0].message.find("\"Sub/Broken.mvcp\""), std::string::npos)
        << alerts->requests()[0].message;
}

// A state the host hands back that the instrument cannot take changes nothing and shows
// one alert that says why; a state it takes shows none.
TEST_F(EnginePresets, ARefusedHostStateKeepsTheInstrumentAndShowsOneAlertWithTheReason)
{
    EngineVst& engine = createAndOpen();
    std::string damagedCompressed = "x";
    // This row expects the unreadable-data reason while the broken JSON row expects the not-JSON
    // one, so the two kinds of damage have to be told apart by content.
    damagedCompressed += std::string(40, '\x5a');
    struct Case {
        const char* what;
        std::string state;
        const char* reason;
    };
    // The last two rows get further than the first two: an array is valid JSON but not an object,
    // and the final row is a well-formed object whose path names a different instrument.
    const Case cases[] = {
        {"not JSON", "{\"path\": \"@VorInstrument\", broken", VorInstrument::kStateNotJsonPrefix},
        {"damaged compressed data", damagedCompressed, VorInstrument::kStateUnreadableError},
        {"no state object", "[1, 2, 3]", VorInstrument::kStateNotAnObjectError},
        {"another instrument", R"({"path":"@Other","uid":"@Other"})", VorInstrument::kStateOtherInstrumentError},
    };
    for (const auto& c : cases) {
        alerts->clear();
        // applyState answers 0 for a refused state and 1 for one it took, and the tags show that a
        // refusal left the earlier state in place.
        EXPECT_EQ(engine.applyState(c.state), 0) << c.what;
        EXPECT_EQ(instrumentTags(), Tags { "init" }) << c.what;
        ASSERT_EQ(alerts->count(), 1u) << c.what;
        const auto alert = alerts->requests()[0];
        EXPECT_EQ(alert.title, VorInstrument::kHostStateRefusedTitle) << c.what;
        EXPECT_NE(alert.message.find(c.reason), std::string::npos) << c.what << ": " << alert.message;
    }
    alerts->clear();
    EXPECT_EQ(engine.applyState(stateTagged("bright")), 1);
    EXPECT_EQ(instrumentTags(), Tags { "bright" });
    EXPECT_EQ(alerts->count(), 0u);
}

// ---- Handlers.

TEST_F(EngineHandlers, EvaluateScriptReplacesTheTextWithTheResult)
{
    EngineVst& engine = createAndOpen();
    // The event carries the string by reference, and the handler overwrites it: "1+2" goes in and
    // "3" comes out. A script that does not parse leaves the text empty and raises one alert.
    std::string text = "1+2";
    engine.getPluginEvents()->evaluateScript.fire(text);
    EXPECT_EQ(text, "3");
    std::string broken = "1+";
    engine.getPluginEvents()->evaluateScript.fire(broken);
    EXPECT_EQ(broken, "");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, "Script Error");
}

TEST_F(EngineHandlers, ProjectPadAndRandomizeRequestsAreAnswered)
{
    EngineVst& engine = createAndOpen();
    PluginEvents& hub = *engine.getPluginEvents();
    // The request is answered through its argument: the handler writes the project into the
    // pointer passed to fire().
    VorProject* answer = nullptr;
    hub.projectRequested.fire(answer);
    EXPECT_EQ(answer, engine.getProject());

    hub.padLearned.fire("C3");
    EXPECT_EQ(eval("pads.join(',')"), "C3");

    // A value other than zero makes both kinds of mistake visible, since a randomized cache and
    // one reset to defaults would each differ from 0.25, 0, 0.
    engine.setParameter(0, 0.25f);
    hub.randomizePresetRequested.fire("*", 1.0f);
    hub.randomizePresetRequested.fire("", 1.0f);
    EXPECT_EQ(cacheValues(), (std::vector<float> { 0.25f, 0.0f, 0.0f }));
}

TEST_F(EngineHandlers, AFailingPadCallbackIsSwallowed)
{
    EngineVst& engine = createAndOpen();
    // Here the callback is missing instead of throwing, so the failure comes from the attempt to
    // call it.
    eval("plugin.whenPadLearned = undefined;");
    alerts->clear();
    engine.getPluginEvents()->padLearned.fire("C3");
    EXPECT_EQ(alerts->count(), 0u);
}

// ---- Vendor-specific query.

TEST_F(EngineVendorQuery, TheDataFolderQueryFillsTheBufferAndOtherQueriesGoToTheFramework)
{
    EngineVst& engine = createAndOpen();
    // Filling the buffer with 'x' means that the terminator has to come from the engine; the
    // string built from the buffer below depends on it.
    std::vector<char> buffer(EngineVst::kVendorFolderCapacity, 'x');
    EXPECT_EQ(engine.vendorSpecific(EngineVst::kVendorQuery, EngineVst::kVendorFolderValue, buffer.data(), 0.0f),
              EngineVst::kVendorAnswer);
    EXPECT_EQ(std::string(buffer.data()), userFolder.str() + "/");

    EXPECT_EQ(engine.vendorSpecific(EngineVst::kVendorQuery, EngineVst::kVendorFolderValue, nullptr, 0.0f), 0);

    std::vector<char> untouched(16, 'x');
    EXPECT_EQ(engine.vendorSpecific(EngineVst::kVendorQuery, VorVendorCodes::kMidiInputs, untouched.data(), 0.0f), 0);
    // An unanswered query must return 0 and also leave the caller's buffer as it was.
    EXPECT_EQ(untouched, std::vector<char>(16, 'x'));
}

TEST_F(EngineVendorQuery, ALongDataFolderIsCutAndTerminated)
{
    const std::string deep = userFolder.str() + "/" + std::string(1200, 'd');
    // The override has to be in place before create(), because the engine settles its data folder
    // without being opened.
    Felu::Test::ScopedEnv longFolder(Vudarar::DataFolder::kOverrideVariable, deep);
    EngineVst& engine = create();
    // The 16 extra bytes are a guard. The answer may fill the capacity, with its last byte as the
    // terminator, and the first byte beyond must still be 'x'.
    std::vector<char> buffer(EngineVst::kVendorFolderCapacity + 16, 'x');
    EXPECT_EQ(engine.vendorSpecific(EngineVst::kVendorQuery, EngineVst::kVendorFolderValue, buffer.data(), 0.0f),
              EngineVst::kVendorAnswer);
    EXPECT_EQ(buffer[EngineVst::kVendorFolderCapacity - 1], 0);
    EXPECT_EQ(std::strlen(buffer.data()), EngineVst::kVendorFolderCapacity - 1);
    EXPECT_EQ(buffer[EngineVst::kVendorFolderCapacity], 'x');
}

TEST_F(EngineVendorQuery, TheParameterDefaultQueryAnswersTheEnginesDefaultOfEachParameter)
{
    // The instrument's own Level default is 0.5; "spread" maps it through 0..2.
    content.write("parameters.json",
                  R"({"p":[{"id":"level","d":0.8,"m":{"t":"@VorInstrument","p":0}},)"
                  R"({"id":"spread","m":{"t":"@VorInstrument","p":0,"l":0,"h":2}},)"
                  R"({"id":"follows","M":["level"]},{"id":"free"},{"id":"loud","d":3}]})");
    EngineVst& engine = createAndOpen();
    // In order: "level" states 0.8; "spread" places 0.5 within 0..2, giving (0.5 - 0) / (2 - 0) =
    // 0.25; "follows" takes the 0.8 of "level"; "free" has no source and gets 0; "loud" asks for 3
    // and is limited to 1.
    const float expected[] = { 0.8f, 0.25f, 0.8f, 0.0f, 1.0f };
    for (VstInt32 i = 0; i < static_cast<VstInt32>(std::size(expected)); ++i) {
        // The start value lies outside the 0..1 range of the expected defaults, so an answer that
        // was never written cannot pass for a real one.
        float answer = -1.0f;
        EXPECT_EQ(dispatch(effVendorSpecific, kVstParameterDefaultVendorIndex, i, &answer), kVstParameterDefaultAnswer)
            << i;
        EXPECT_FLOAT_EQ(answer, expected[i]) << i;
        EXPECT_FLOAT_EQ(engine.getParameterDefault(i), expected[i]) << i;
    }

    // These are the nearest indexes on either side of the valid range, -1 and 5. Both must be
    // refused without writing through the pointer.
    for (const VstIntPtr outside : { VstIntPtr { -1 }, static_cast<VstIntPtr>(std::size(expected)) }) {
        float untouched = -1.0f;
        EXPECT_EQ(dispatch(effVendorSpecific, kVstParameterDefaultVendorIndex, outside, &untouched), 0) << outside;
        EXPECT_EQ(untouched, -1.0f) << outside;
    }
    EXPECT_EQ(dispatch(effVendorSpecific, kVstParameterDefaultVendorIndex, 0, nullptr), 0);
}

TEST_F(EngineVendorQuery, BeforeOpenTheParameterDefaultQueryIsNotAnswered)
{
    // Without opening, even index 0 has no default to give, so the query returns 0 and writes
    // nothing.
    create();
    float untouched = -1.0f;
    EXPECT_EQ(dispatch(effVendorSpecific, kVstParameterDefaultVendorIndex, 0, &untouched), 0);
    EXPECT_EQ(untouched, -1.0f);
}

// ---- Script object.

TEST_F(EngineScriptObject, PluginIsTheEngineItselfAndKeepsItsIdentity)
{
    EngineVst& engine = createAndOpen();
    // The engine pushes itself for each callback: the script sees the global object every time.
    eval("plugin.whenPadLearned = function(t) { pads.push(this === plugin && this.marker === 7); };"
         "plugin.marker = 7;");
    engine.getPluginEvents()->padLearned.fire("a");
    // The second event matters as much as the first: the object pushed for a later callback must
    // also be the global `plugin` and still carry the marker.
    engine.getPluginEvents()->padLearned.fire("b");
    EXPECT_EQ(eval("pads.join(',')"), "true,true");
    EXPECT_EQ(eval("plugin.wantParametersNotifications"), "false");
    eval("plugin.wantParametersNotifications = true;");
    EXPECT_TRUE(engine.getWantParametersNotifications());

    // The typeof guard lets the first run start from 0 although `ticks` has not been declared yet.
    eval("var timer = plugin.createTimer('ticks = (typeof ticks === \"undefined\" ? 0 : ticks) + 1', 100);");
    tick();
    tick();
    // One run is enough, so the test does not depend on how many intervals the two ticks cover.
    EXPECT_EQ(eval("ticks >= 1"), "true");

    // Registering again puts the notification flag back to false, in the engine as well as in the
    // script, and leaves the methods on `plugin`.
    engine.registerScriptApi();
    EXPECT_FALSE(engine.getWantParametersNotifications());
    EXPECT_EQ(eval("plugin.wantParametersNotifications"), "false");
    EXPECT_EQ(eval("typeof plugin.createTimer"), "function");
}

} // namespace
