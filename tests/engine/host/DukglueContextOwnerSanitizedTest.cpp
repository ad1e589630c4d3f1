// Lifetime paths of the script host meant to run in a loop under
// AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.

#include "ScriptHostFixture.h"

#include "framework/platform/AlertService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Felu::Test;

namespace {

// Fixture that ends each case by evaluating a script, so damage done to the context by a timer or
// a teardown shows up in the case that caused it.
class ScriptHostSanitized : public ScriptHostTest {
protected:
    // Every case must leave a usable context behind.
    void TearDown() override
    {
        // Some cases destroy the context on purpose; they get a new one, while the others have to
        // prove that the old one still works.
        if (!owner->getContext())
            owner->registerGlobals();
        EXPECT_EQ(owner->evalScript("1+1"), "2");
        ScriptHostTest::TearDown();
    }
};

TEST_F(ScriptHostSanitized, ATimerAbortingItselfInItsCodeIsDestroyedOnce)
{
    // The code runs on after abort(), so a single firing counts to 2. Its result "keep" would
    // normally ask for another firing, but the abort wins.
    eval("var runs = 0; var t = owner.createTimer('runs++; t.abort(); runs++; \"keep\"', 100);");
    tick(3);
    EXPECT_EQ(eval("runs"), "2");
    EXPECT_EQ(owner->getNumTimers(), 0u);
    // The script object outlives the native timer, so using it has to throw instead of reaching
    // freed memory.
    EXPECT_EQ(eval("try { t.ms } catch (e) { e.message }"), "Invalid native object for 'this'");
}

TEST_F(ScriptHostSanitized, ATimerAbortingItselfInItsTickIsDestroyedOnce)
{
    eval("var runs = 0; var t = owner.createTimer('', 100);"
         "t.tick = function() { runs++; this.abort(); return 'keep'; };");
    tick(3);
    EXPECT_EQ(eval("runs"), "1");
    EXPECT_EQ(owner->getNumTimers(), 0u);
}

TEST_F(ScriptHostSanitized, ATickThatAbortsAndThenFailsStillEnds)
{
    // A tick that only throws keeps its timer scheduled, so it is the abort that has to end this
    // one. Errors in a tick show no alert.
    eval("var t = owner.createTimer('', 100); t.tick = function() { this.abort(); throw new Error('after abort'); };");
    tick(2);
    EXPECT_EQ(owner->getNumTimers(), 0u);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ScriptHostSanitized, ATimerAbortingAnotherDuringThePassLeavesNoDanglingCall)
{
    // Both timers are due in the same pass, and the first removes the second before its turn. The
    // empty result then ends the first as well.
    eval("var laterRuns = 0; var first = owner.createTimer('later.abort(); \"\"', 100);"
         "var later = owner.createTimer('laterRuns++', 100);");
    tick(3);
    EXPECT_EQ(eval("laterRuns"), "0");
    EXPECT_EQ(owner->getNumTimers(), 0u);
}

TEST_F(ScriptHostSanitized, TimersStillScheduledAreFreedWithTheirOwner)
{
    eval("for (var i = 0; i < 20; ++i) { owner.createTimer('1', 100 * i); owner.createTimer('', 50); }");
    EXPECT_EQ(owner->getNumTimers(), 40u);
    // The new owner is built before the assignment destroys the old one with its 40 timers, so
    // both exist for a moment.
    owner = std::make_unique<PublishedOwner>();
    owner->registerGlobals();
}

// Runs a hook inside the modal alert, as a nested event loop would.
class HookAlertService : public Vudarar::AlertService {
public:
    int show(const Vudarar::AlertRequest& request) override
    {
        titles.push_back(request.title);
        if (hook)
            hook();
        return 0;
    }
    std::function<void()> hook;
    std::vector<std::string> titles;
};

TEST_F(ScriptHostSanitized, DestroyingTheContextDuringAScriptWaitsForTheOutermostCall)
{
    auto service = std::make_shared<HookAlertService>();
    std::string nestedResult = "not run";
    // The nested evaluation already finds no context and answers "", while the outer script goes
    // on to its last statement with its timer detached.
    service->hook = [&] {
        owner->destroyContext();
        nestedResult = owner->evalScript("1+1");
    };
    Vudarar::AlertService::install(service);
    const std::string result = eval("var t = owner.createTimer('1', 100); alert('closing');"
                                    "var after = 'still running';"
                                    "try { t.code } catch (e) { after += ':' + e.message }");
    // The hook refers to locals of this test, so the service is taken out before they go.
    Vudarar::AlertService::install(nullptr);
    EXPECT_EQ(nestedResult, "");
    EXPECT_EQ(result, "still running:Invalid native object for 'this'");
    EXPECT_EQ(owner->getContext(), nullptr);
    tick();
    EXPECT_EQ(owner->getNumTimers(), 0u);
}

TEST_F(ScriptHostSanitized, DestroyingTheContextFromATimerCallEndsCleanly)
{
    auto service = std::make_shared<HookAlertService>();
    service->hook = [&] { owner->destroyContext(); };
    Vudarar::AlertService::install(service);
    eval("var t = owner.createTimer('', 100); t.tick = function() { alert('bye'); return 'more'; };");
    tick(2);
    Vudarar::AlertService::install(nullptr);
    // One alert in two checks shows that the result 'more' did not keep the timer alive.
    EXPECT_EQ(service->titles.size(), 1u);
    EXPECT_EQ(owner->getNumTimers(), 0u);
}

TEST_F(ScriptHostSanitized, RunningOutOfHeapInsideATimerKeepsTheContext)
{
    // The cap is set first so that the heap made by registerGlobals() is created under it.
    owner->setHeapCapBytes(4u << 20);
    owner->registerGlobals();
    eval("var t = owner.createTimer('var s = \"ab\"; while (true) { s = s + s; }', 100);");
    tick(2);
    // The failed evaluation answers "", which ends the timer after one alert.
    EXPECT_EQ(alerts->count(), 1u);
    EXPECT_EQ(owner->getNumTimers(), 0u);
}

} // namespace
