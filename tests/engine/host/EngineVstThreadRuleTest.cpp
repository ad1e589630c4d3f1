/*
 * Checks that debug builds stop the process when engine calls reserved for the UI thread are made
 * elsewhere. No second thread is started: a replaced predicate denies being on the UI thread.
 */
#include "tests/engine/host/EngineFixture.h"

#include "framework/platform/PlatformUtilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class EngineThreadRuleDeathTest : public Felu::Test::EngineFixture {};

#ifndef NDEBUG
bool neverTheUiThread() { return false; }
#endif

TEST_F(EngineThreadRuleDeathTest, DebugBuildsStopUiThreadCallsMadeFromAnotherThread)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the thread rule is checked in debug builds only";
#else
    // The threadsafe style starts the test afresh in each child process, so the engine is created
    // and opened there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EngineVst& engine = createAndOpen();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        { "open", [&]() { engine.open(); } },
        { "close", [&]() { engine.close(); } },
        { "applyState", [&]() { engine.applyState(stateTagged("elsewhere")); } },
        { "loadInitialState", [&]() { engine.loadInitialState(); } },
        { "loadPreset", [&]() { engine.loadPreset("Init.mvcp", engine.getProject()->getExpansion(0), false); } },
        { "openEditor", [&]() { engine.openEditor(nullptr); } },
        { "getParameterDefault", [&]() { engine.getParameterDefault(0); } },
    };
    for (const Case& c : cases) {
        // The predicate is replaced inside the statement, so the change stays in the child. "UI
        // thread" must match its error output.
        EXPECT_DEATH(
            {
                Vudarar::setUiThreadPredicate(&neverTheUiThread);
                c.call();
            },
            "UI thread")
            << c.name;
    }
#endif
}

} // namespace
