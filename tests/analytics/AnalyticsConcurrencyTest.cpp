/*
 * Drives one analytics owner from two threads at once, so that a thread checker can see unguarded
 * access. The owners post into a recording HTTP session that keeps the bodies in memory, so no
 * server is needed. The assertions are few, because the overlap of the calls is itself the test.
 */
#include "tests/analytics/AnalyticsTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Felu::Test;

namespace {

constexpr int kAnalyticsRaceRounds = 200;

// Run under ThreadSanitizer: every case joins its threads and ends its owners before returning.
class AnalyticsConcurrency : public ::testing::Test {
protected:
    juce::PropertySet identity{false};
    std::shared_ptr<RecordingHttpSession> recorder = std::make_shared<RecordingHttpSession>();

    std::unique_ptr<Analytics::AnalyticsOwner> owner()
    {
        return makeTestOwner(identity, analyticsTestSettings("http://127.0.0.1:9/capture/"),
                             analyticsTestDependencies(recorder));
    }
};

TEST_F(AnalyticsConcurrency, IdentifyAndDisabledRaceTheSends)
{
    auto analytics = owner();
    auto& session = analytics->getSession();
    analytics->activate();
    std::thread caller([&] {
        for (int i = 0; i < kAnalyticsRaceRounds; ++i) {
            session.identify("user-" + juce::String(i), "u@example.com");
            // True for rounds 0, 3, 6 up to 198, so 67 of the 200 events are tracked while the
            // session is disabled.
            session.disabled = (i % 3) == 0;
            session.track(Analytics::Event("round"));
            session.disabled = false;
            if (i % 50 == 0)
                session.resetIdentity();
        }
    });
    for (int i = 0; i < kAnalyticsRaceRounds; ++i)
        session.track(Analytics::Event("main"));
    // `session` refers into the owner, so the caller must be joined before the reset below
    // destroys it.
    caller.join();
    ASSERT_TRUE(recorder->waitForBodies(3));
    analytics.reset();
    for (const auto& body : recorder->posted())
        EXPECT_TRUE(parseAnalyticsDocument(body).is_object());
}

TEST_F(AnalyticsConcurrency, ActivationFromAnotherThreadRacesTheQueue)
{
    for (int round = 0; round < 20; ++round) {
        auto analytics = owner();
        std::thread activator([&] { analytics->activate(); });
        analytics->getSession().track(Analytics::Event("x"));
        activator.join();
        analytics.reset();
    }
}

TEST_F(AnalyticsConcurrency, DeletionCancelsARequestHeldInFlight)
{
    // Must come before activate, or the first post could pass unheld. No test code releases it, so
    // the post can end only when the deletion cancels or closes the session.
    recorder->hold(1);
    auto analytics = owner();
    analytics->activate();
    ASSERT_TRUE(recorder->waitUntilHeld());
    analytics.reset();
    EXPECT_EQ(recorder->cancelCount(), 1);
}

} // namespace
