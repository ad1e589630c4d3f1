/*
 * Checks the services JUCE supplies to the framework: the UI thread test, timers and alerts.
 * Thread questions are asked from a worker while the test thread either blocks or serves the
 * message loop. Alerts are followed through three paths: answered at once without an editor,
 * deferred while an editor opens, and sent straight to the sink afterwards.
 */
#include "framework/platform/PlatformUtilities.h"
#include "plugin/product/JuceServices.h"
#include "shell/VSTPluginWindow.h"
#include "tests/support/MessageLoopWorker.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Felu::Test {
namespace {

// The answer of `question` on a worker; the test thread serves the message loop
// meanwhile when `serveLoop` is set.
bool onWorker(const std::function<bool()>& question, bool serveLoop)
{
    std::atomic<bool> answer{false};
    const auto ask = [&] { answer = question(); };
    if (serveLoop) {
        runOnWorkerServingTheLoop(ask);
    } else {
        // This thread blocks in join and dispatches nothing, so a question that waits for the
        // message thread would hang here; such questions need serveLoop.
        std::thread worker(ask);
        worker.join();
    }
    return answer;
}

TEST(JuceServicesConcurrency, TheUiThreadIsJucesMessageThreadOrAThreadHoldingItsLock)
{
    Plugin::installJuceServices();
    {
        juce::ScopedJuceInitialiser_GUI gui;
        EXPECT_TRUE(Vudarar::isUiThread()) << "the message thread";
        EXPECT_FALSE(onWorker([] { return Vudarar::isUiThread(); }, false)) << "another thread";
        EXPECT_TRUE(onWorker(
            [] {
                // On a worker, the lock is granted only once the message thread handles a message,
                // which is why this call passes true for serveLoop.
                const juce::MessageManagerLock lock;
                return Vudarar::isUiThread();
            },
            true))
            << "a thread holding the message manager's lock";
    }
    // The initialiser's scope has ended and taken the message manager with it, so even the thread
    // that was the message thread a moment ago must get false.
    EXPECT_FALSE(Plugin::isJuceMessageThread()) << "no message manager";
}

TEST(JuceServices, TimersAreJuceTimers)
{
    Plugin::installJuceServices();
    auto driver = Vudarar::TimerDriver::create();
    EXPECT_NE(dynamic_cast<Plugin::JuceTimerDriver*>(driver.get()), nullptr);
}

TEST(JuceServices, AlertsWithoutAnOpenEditorAreLoggedAndAnswerTheDefaultAtOnce)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Plugin::JuceAlertService service;
    EXPECT_FALSE(Plugin::JuceAlertService::canShowWindow());
    // The first list names its type because the element type is deduced from it; the bare braces
    // after it give none. The answer is 0 even with no buttons at all.
    for (const auto& buttons : {std::vector<std::string>{}, {"Save", "Discard"}, {"Yes", "No", "Cancel"}}) {
        Vudarar::AlertRequest request;
        request.title = "Title";
        request.message = "Message";
        request.buttons = buttons;
        EXPECT_EQ(service.show(request), 0) << buttons.size();
    }
}

TEST(JuceServices, AlertsRaisedWhileAnEditorOpensAreShownAfterTheOpenReturnsWithTheirTextUnchanged)
{
    // Rounds of the message loop served before the deferred alerts must have arrived.
    constexpr int kMaxLoopRounds = 200;
    juce::ScopedJuceInitialiser_GUI gui;
    auto sink = std::make_shared<RecordingAlertSink>();
    auto service = std::make_shared<Plugin::JuceAlertService>(sink);
    const std::vector<Vudarar::AlertRequest> raised = {
        { "Script Error", "ui/scripts/zz-broken.js:3: SyntaxError: parse error", Vudarar::AlertKind::Stop, {} },
        { "Script Error", "Error: thrown by main", Vudarar::AlertKind::Stop, { "OK", "Cancel" } },
    };
    {
        // The open lasts as long as this object. Until the block ends, each show must return 0 and
        // only queue its request, so two calls leave two deferred and none in the sink.
        const juce::VSTPluginWindow::ScopedEditorOpen opening;
        EXPECT_TRUE(juce::VSTPluginWindow::isOpeningAnEditor());
        for (const auto& request : raised)
            EXPECT_EQ(service->show(request), 0) << "the default, at once";
        EXPECT_EQ(sink->count(), 0u) << "nothing shown inside the open";
        EXPECT_EQ(service->getNumDeferred(), raised.size());
    }
    EXPECT_FALSE(juce::VSTPluginWindow::isOpeningAnEditor());
    // Stops as soon as both alerts have arrived. The limit of 200 rounds turns a lost alert into a
    // failed size check below instead of an endless wait.
    for (int round = 0; round < kMaxLoopRounds && sink->count() < raised.size(); ++round)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kMessageLoopSliceMs);

    const auto shown = sink->requests();
    ASSERT_EQ(shown.size(), raised.size());
    // Comparing by index also checks that deferred alerts come out in the order they were raised.
    for (std::size_t i = 0; i < raised.size(); ++i) {
        EXPECT_EQ(shown[i].title, raised[i].title) << i;
        EXPECT_EQ(shown[i].message, raised[i].message) << i;
        EXPECT_EQ(shown[i].kind, raised[i].kind) << i;
    }
    EXPECT_EQ(service->getNumDeferred(), 0u);

    // Emptying the sink first makes the count of 1 stand for the new alert alone. No loop is run
    // in between, so a deferred alert would leave it at 0.
    sink->clear();
    EXPECT_EQ(service->show(raised[0]), 0);
    EXPECT_EQ(sink->count(), 1u) << "outside an open the alert goes out at once";
}

TEST(JuceServices, TheAlertsSettingLogsEveryAlertOnlyWhenItSaysLog)
{
    struct Case { const char* setting; bool logs; };
    // The match is exact and case-sensitive: "LOG", an empty string and an unset value all select
    // the JUCE service.
    const Case cases[] = { { nullptr, false }, { "", false }, { "log", true }, { "LOG", false }, { "window", false } };
    for (const Case& c : cases) {
        const auto service = Plugin::alertServiceFor(c.setting);
        const char* name = c.setting != nullptr ? c.setting : "(unset)";
        EXPECT_EQ(dynamic_cast<Vudarar::LoggingAlertService*>(service.get()) != nullptr, c.logs) << name;
        EXPECT_EQ(dynamic_cast<Plugin::JuceAlertService*>(service.get()) != nullptr, ! c.logs) << name;
    }
}

} // namespace
} // namespace Felu::Test
