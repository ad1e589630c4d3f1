#include "framework/platform/PlatformUtilities.h"
#include "plugin/product/JuceServices.h"
#include "tests/support/MessageLoopWorker.h"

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
                const juce::MessageManagerLock lock;
                return Vudarar::isUiThread();
            },
            true))
            << "a thread holding the message manager's lock";
    }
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
    for (const auto& buttons : {std::vector<std::string>{}, {"Save", "Discard"}, {"Yes", "No", "Cancel"}}) {
        Vudarar::AlertRequest request;
        request.title = "Title";
        request.message = "Message";
        request.buttons = buttons;
        EXPECT_EQ(service.show(request), 0) << buttons.size();
    }
}

} // namespace
} // namespace Felu::Test
