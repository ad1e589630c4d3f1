/*
 * Tests the script host through the texts it evaluates: results, error alerts, running the scripts
 * of a folder, the global functions and the timers. An evaluation answers its value as text; one
 * that fails answers "" and shows a single alert, which the fixture records instead of displaying.
 * Timers are driven by explicit checks through tick(), so no test waits for real time. A timer
 * with code evaluates it, one with empty code calls the tick method of its script object, and in
 * both cases an empty result ends the timer.
 */
#include "ScriptHostFixture.h"

#include "engine/content/FileSystem.h"
#include "framework/platform/AlertService.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vudarar::AlertKind;

namespace {

TEST_F(ScriptHostTest, EvaluatesTextsAndAnswersTheirValue)
{
    struct Case {
        const char* code;
        const char* result;
    };
    // A declaration has no value of its own, so it answers the text "undefined" and not an empty
    // one. Timers depend on that difference.
    const Case cases[] = { { "1+1", "2" }, { "var x = 1;", "undefined" }, { "'a' + 'b'", "ab" } };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, ASyntaxErrorShowsOneScriptErrorAlert)
{
    EXPECT_EQ(eval("var = ;"), "");
    const auto shown = alerts->requests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Script Error");
    // rfind with position 0 tests for a prefix, leaving the engine free to word the rest of the
    // message.
    EXPECT_EQ(shown[0].message.rfind("SyntaxError", 0), 0u) << shown[0].message;
    EXPECT_EQ(shown[0].kind, AlertKind::Note);
    EXPECT_EQ(shown[0].buttons.size(), 1u);
}

TEST_F(ScriptHostTest, AThrowingTextKeepsWhatItDefinedBeforeTheError)
{
    // A failing text is not rolled back: what ran before the throw stays in the context.
    EXPECT_EQ(eval("var defined = 5; throw new Error('late');"), "");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, "Error: late");
    EXPECT_EQ(eval("defined"), "5");
}

TEST_F(ScriptHostTest, WithoutAContextNothingRunsAndNothingIsShown)
{
    owner->destroyContext();
    EXPECT_EQ(owner->getContext(), nullptr);
    EXPECT_EQ(eval("1+1"), "");
    // Malformed text shows no alert either, because without a context it is not even parsed.
    EXPECT_EQ(eval("var = ;"), "");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, ANewContextHasNoneOfTheOldGlobals)
{
    eval("var leftover = 1;");
    // Calling this while a context exists replaces it with a fresh one.
    owner->registerGlobals();
    EXPECT_EQ(eval("typeof leftover"), "undefined");
    EXPECT_EQ(eval("typeof alert + typeof owner.createTimer"), "functionfunction");
}

TEST_F(ScriptHostTest, AFailedHeapCreationLeavesTheOwnerWithoutScripts)
{
    // 1024 bytes are too few to build a heap, so registerGlobals() leaves the owner with a null
    // context and shows no alert.
    owner->setHeapCapBytes(1024);
    owner->registerGlobals();
    EXPECT_EQ(owner->getContext(), nullptr);
    EXPECT_EQ(eval("1+1"), "");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, ARunawayScriptHitsTheHeapCapAndTheContextSurvives)
{
    owner->setHeapCapBytes(4u << 20);
    owner->registerGlobals();
    ASSERT_NE(owner->getContext(), nullptr);
    // The string doubles until an allocation would pass the cap of 4 MiB. That has to surface as
    // an ordinary script error and not end the process.
    EXPECT_EQ(eval("var s = 'ab'; while (true) { s = s + s; }"), "");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, "Script Error");
    EXPECT_EQ(alerts->requests()[0].message, "Error: alloc failed");
    EXPECT_LE(owner->getHeap()->bytesInUse(), owner->getHeap()->maxBytes());
    // The variable still holds the last string that fitted, so it is dropped to make room again.
    EXPECT_EQ(eval("s = null; 1+1"), "2");
}

// ---- Folder runner ----

class ScriptFolderTest : public ScriptHostTest {
protected:
    // Each file probes one rule of the name filter: the plain ending, an upper-case ending, a
    // different last extension, a name with nothing before the ending, and a subfolder.
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        folder.write("scripts/a.js", "var ranA = true;");
        folder.write("scripts/b.JS", "var ranB = true;");
        folder.write("scripts/c.js.txt", "var ranC = true;");
        folder.write("scripts/.js", "var ranDot = true;");
        folder.write("scripts/sub/d.js", "var ranD = true;");
        fileSystem = FileSystem::open(folder.path());
        ASSERT_NE(fileSystem, nullptr);
    }

    // Reports which scripts ran, in the order a, b, c, dot, d. typeof gives "undefined" for a name
    // that was never declared instead of throwing.
    std::string ran()
    {
        return eval("[typeof ranA, typeof ranB, typeof ranC, typeof ranDot, typeof ranD].join(',')");
    }

    // Declared before the file system so that the folder is removed only after the file system is
    // closed.
    TempDir folder;
    std::unique_ptr<FileSystem> fileSystem;
};

TEST_F(ScriptFolderTest, RunsOnlyExactJsFilesOfTheFolderAtDepthZero)
{
    owner->runAllScriptsInFolder(*fileSystem, "scripts/", 0);
    EXPECT_EQ(ran(), "boolean,undefined,undefined,undefined,undefined");
}

TEST_F(ScriptFolderTest, RunsSubFoldersAtDepthMinusOne)
{
    // Depth -1 adds only sub/d.js; the name filter rejects the same files as before.
    owner->runAllScriptsInFolder(*fileSystem, "scripts/", false, -1);
    EXPECT_EQ(ran(), "boolean,undefined,undefined,undefined,boolean");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptFolderTest, AFailingFileShowsItsAlertAndTheOthersStillRun)
{
    // The failing file lists before the good one in one folder, after it in the other.
    folder.write("first/a.js", "throw new Error('first fails');");
    folder.write("first/b.js", "var firstGood = true;");
    folder.write("last/a.js", "var lastGood = true;");
    folder.write("last/b.js", "throw new Error('last fails');");
    for (const char* name : { "first/", "last/" })
        owner->runAllScriptsInFolder(*fileSystem, name, 0);
    EXPECT_EQ(eval("typeof firstGood + typeof lastGood"), "booleanboolean");
    // One alert for each failing file, in the order the folders were run.
    const auto shown = alerts->requests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Error: first fails");
    EXPECT_EQ(shown[1].message, "Error: last fails");
}

TEST_F(ScriptFolderTest, CompressedScriptsAreInflatedBeforeTheyRun)
{
    const auto packed = Vudarar::ZlibCodec::deflateFast(std::string("var packedRan = 'yes';"));
    ASSERT_TRUE(packed.has_value());
    // The file has a script's name but deflated content, which would not parse if it were
    // evaluated as it is.
    folder.write("packed/p.js", *packed);
    owner->runAllScriptsInFolder(*fileSystem, "packed/", 0);
    EXPECT_EQ(eval("packedRan"), "yes");
}

TEST_F(ScriptFolderTest, AMissingFolderRunsNothing)
{
    owner->runAllScriptsInFolder(*fileSystem, "nowhere/", -1);
    EXPECT_EQ(ran(), "undefined,undefined,undefined,undefined,undefined");
    EXPECT_EQ(alerts->count(), 0u);
}

// ---- Globals ----

TEST_F(ScriptHostTest, AlertIsTitledWithTheProcessWideTitle)
{
    EXPECT_EQ(DukglueContextOwner::getAlertTitle(), "Mervic");
    eval("alert('hello')");
    DukglueContextOwner::setAlertTitle("Second Instance");
    eval("alert('again')");
    // The title is shared by the whole process, so it is put back for the tests that run after
    // this one.
    DukglueContextOwner::setAlertTitle(DukglueContextOwner::kDefaultAlertTitle);
    const auto shown = alerts->requests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Mervic");
    EXPECT_EQ(shown[0].message, "hello");
    EXPECT_EQ(shown[0].kind, AlertKind::Note);
    EXPECT_EQ(shown[0].buttons.size(), 1u);
    EXPECT_EQ(shown[1].title, "Second Instance");
}

TEST_F(ScriptHostTest, AlertExMapsLevelsToAlertKinds)
{
    struct Case {
        int level;
        AlertKind kind;
    };
    // Only 1 and 2 have kinds of their own; values above and below the known levels fall back to
    // Note.
    const Case cases[] = { { 0, AlertKind::Note },    { 1, AlertKind::Caution }, { 2, AlertKind::Stop },
                           { 5, AlertKind::Note },    { -1, AlertKind::Note } };
    for (const auto& c : cases) {
        // Starts each row with an empty record, so that the first request is the one this row
        // made.
        alerts->clear();
        eval("alertEx('T', 'M', ['Yes'], " + std::to_string(c.level) + ")");
        ASSERT_EQ(alerts->count(), 1u) << c.level;
        EXPECT_EQ(alerts->requests()[0].kind, c.kind) << c.level;
    }
}

TEST_F(ScriptHostTest, AlertExTakesUpToThreeButtonsAndAnswersThePressedOne)
{
    // The prepared answer 1 comes back to the script unchanged, and the fourth label is dropped.
    alerts->scriptAnswers({ 1 });
    EXPECT_EQ(eval("alertEx('Title', 'Message', ['One', 'Two', 'Three', 'Four'], 0)"), "1");
    const auto request = alerts->requests().at(0);
    EXPECT_EQ(request.title, "Title");
    EXPECT_EQ(request.message, "Message");
    EXPECT_EQ(request.buttons, (std::vector<std::string> { "One", "Two", "Three" }));

    alerts->clear();
    // An empty button list is shown with a single "OK", and a dismissed alert reaches the script
    // as 3.
    alerts->scriptAnswers({ Vudarar::AlertService::kDismissed });
    EXPECT_EQ(eval("alertEx('T', 'M', [], 1)"), "3");
    EXPECT_EQ(alerts->requests().at(0).buttons, (std::vector<std::string> { "OK" }));
}

TEST_F(ScriptHostTest, GlobalsCheckTheirArgumentTypes)
{
    struct Case {
        const char* code;
        const char* error;
    };
    // Arguments are counted from 0 and the first bad one is reported: the second row has both 2
    // and 3 wrong and names 2.
    const Case cases[] = {
        { "alert(5)", "Argument 0: expected string, got number" },
        { "alertEx('t', 'm', 0, [])", "Argument 2: expected array" },
        { "alertEx('t', 'm', [], 'x')", "Argument 3: expected int32_t, got string" },
        { "sleep('long')", "Argument 0: expected int32_t, got string" },
        { "owner.createTimer(5, 100)", "Argument 0: expected string, got number" },
    };
    // If the call did not throw, the text would answer 'no error' and the comparison would show
    // which row let the argument through.
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("try { ") + c.code + "; 'no error' } catch (e) { e.message }"), c.error) << c.code;
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, DebugDoesNothing)
{
    EXPECT_EQ(eval("debug('quiet')"), "undefined");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, SleepWaitsOnlyForPositiveDurations)
{
    std::vector<long long> slept;
    // Records the durations instead of waiting, so zero and negative values can be seen not to
    // reach the sleeper at all.
    DukglueContextOwner::setSleeper([&slept](std::chrono::milliseconds duration) { slept.push_back(duration.count()); });
    eval("sleep(0); sleep(-5); sleep(30);");
    // The replacement refers to the local vector, so it has to be removed before the test returns.
    DukglueContextOwner::setSleeper(nullptr);
    EXPECT_EQ(slept, (std::vector<long long> { 30 }));
}

// ---- Timers ----

TEST_F(ScriptHostTest, ACodeTimerFiresAtTheFirstCheckAfterItsInterval)
{
    // Checks come 100 ms apart, so 250 ms are not yet over at the second check (200) and are at
    // the third (300).
    eval("var count = 0; owner.createTimer('count++', 250);");
    tick(2);
    EXPECT_EQ(eval("count"), "0");
    tick();
    EXPECT_EQ(eval("count"), "1");
}

TEST_F(ScriptHostTest, IntervalsBelowThePeriodFireAtEveryCheck)
{
    // A short interval gives one firing for each check. Intervals that passed in between are not
    // made up for: three checks count to 3, not 10.
    eval("var count = 0; owner.createTimer('count++', 30);");
    tick(3);
    EXPECT_EQ(eval("count"), "3");
}

TEST_F(ScriptHostTest, ChangingMsMovesTheNextFiring)
{
    eval("var count = 0; var t = owner.createTimer('count++', 100);");
    tick();
    EXPECT_EQ(eval("count"), "1");
    // The new interval replaces the one already running: nine checks make 900 ms and stay silent,
    // the tenth reaches 1000.
    eval("t.ms = 1000");
    EXPECT_EQ(eval("t.ms"), "1000");
    tick(9);
    EXPECT_EQ(eval("count"), "1");
    tick();
    EXPECT_EQ(eval("count"), "2");
}

TEST_F(ScriptHostTest, TheResultOfACodeTimerDecidesWhetherItRunsAgain)
{
    // The first code ends in '' and so runs once. bump() returns nothing, which becomes the text
    // "undefined"; that is not empty, so this timer goes on.
    eval("var once = 0, kept = 0; function bump() { kept++; }"
         "owner.createTimer(\"once++; ''\", 100); owner.createTimer('bump()', 100);");
    EXPECT_EQ(owner->getNumTimers(), 2u);
    tick(3);
    EXPECT_EQ(eval("once + ':' + kept"), "1:3");
    EXPECT_EQ(owner->getNumTimers(), 1u);
}

TEST_F(ScriptHostTest, TheCodeCanBeChangedWhileTheTimerRuns)
{
    eval("var seen = ''; var t = owner.createTimer(\"seen += 'a'\", 100);");
    tick();
    // The code is read anew at each firing, so the change takes effect at the next check without
    // making a new timer.
    eval("t.code = \"seen += 'b'\"");
    tick();
    EXPECT_EQ(eval("seen + ':' + t.code"), "ab:seen += 'b'");
}

TEST_F(ScriptHostTest, AnEmptyCodeCallsTheTickMethod)
{
    // The value returned by tick follows the same rule as the result of a code: 'again' keeps the
    // timer and '' ends it after one call.
    eval("var ticks = 0, onceTicks = 0;"
         "var t = owner.createTimer('', 100); t.tick = function() { ticks++; return 'again'; };"
         "var o = owner.createTimer('', 100); o.tick = function() { onceTicks++; return ''; };");
    tick(3);
    EXPECT_EQ(eval("ticks + ':' + onceTicks"), "3:1");
    EXPECT_EQ(owner->getNumTimers(), 1u);
}

TEST_F(ScriptHostTest, AMissingTickIsSilentAndRetriedAtEveryCheck)
{
    eval("var ticks = 0; var t = owner.createTimer('', 100);");
    tick(3);
    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_EQ(owner->getNumTimers(), 1u);
    // The method is looked up at each firing, so a timer made without one starts working as soon
    // as the script adds it.
    eval("t.tick = function() { ticks++; return 'go'; }");
    tick();
    EXPECT_EQ(eval("ticks"), "1");
}

TEST_F(ScriptHostTest, AFailingTickDoesNotStarveTheOtherTimers)
{
    // A throwing tick keeps its timer and stays silent, whereas code that fails answers "" and
    // ends its timer.
    eval("var failures = 0, other = 0;"
         "var bad = owner.createTimer('', 100); bad.tick = function() { failures++; throw new Error('tick fails'); };"
         "owner.createTimer('other++', 100);");
    tick(3);
    EXPECT_EQ(eval("failures + ':' + other"), "3:3");
    EXPECT_EQ(owner->getNumTimers(), 2u);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, AnAbortedTimerDetachesItsScriptObject)
{
    eval("var count = 0; var t = owner.createTimer('count++', 100); t.abort();");
    // The abort takes effect at once and does not wait for the next check.
    EXPECT_EQ(owner->getNumTimers(), 0u);
    EXPECT_EQ(eval("try { t.code } catch (e) { e.message }"), "Invalid native object for 'this'");
    tick(2);
    EXPECT_EQ(eval("count"), "0");
}

TEST_F(ScriptHostTest, AfterDestroyContextTheNextFiringEndsEveryTimer)
{
    eval("owner.createTimer('1', 100); owner.createTimer('', 100);");
    owner->destroyContext();
    // Destroying the context leaves the timers scheduled. They go at their next firing, which
    // finds nothing to run in, and this includes the one with empty code that a missing tick alone
    // would have kept.
    EXPECT_EQ(owner->getNumTimers(), 2u);
    tick();
    EXPECT_EQ(owner->getNumTimers(), 0u);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostTest, TimersBelongToTheOwnerNotToTheContext)
{
    eval("owner.createTimer('1', 100);");
    // The context is replaced while the timer waits, so the firing below evaluates its code in the
    // new one.
    owner->registerGlobals();
    EXPECT_EQ(owner->getNumTimers(), 1u);
    tick();
    EXPECT_EQ(owner->getNumTimers(), 1u); // "1" is not empty: it keeps running in the new context
}

} // namespace
