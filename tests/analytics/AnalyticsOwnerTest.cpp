/*
 * Follows an owner from creation to deletion and counts what it causes: threads, platform queries,
 * HTTP sessions, stored identity and loopback connections. Creating an enabled owner stores an id
 * and queues three opening events, activation starts the thread that posts them, and deletion adds
 * session.ended. With reporting disabled, the same calls must leave these counts at zero.
 */
#include "tests/analytics/AnalyticsTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

namespace {

// Counts every use of the machine's information, to prove that "off" asks for nothing.
class CountingPlatformInfo final : public Analytics::PlatformInfo {
public:
    int queries = 0;
    // The comma operator counts the call first and then yields the value on its right.
    Analytics::OsVersion getOsVersion() override { return ++queries, Analytics::OsVersion{}; }
    juce::String getOsName() override { return ++queries, juce::String("Linux"); }
    juce::String getHostName() override { return ++queries, juce::String(); }
    int getDisplayCount() override { return ++queries; }
    // Counts like its neighbours; the comparison turns the new count, 1 or more, into true.
    bool isOperatingSystem64Bit() override { return ++queries > 0; }
    int getLogicalCpuCount() override { return ++queries; }
    int getPhysicalCpuCount() override { return ++queries; }
    int getMemoryMegabytes() override { return ++queries; }
};

// Counts threads of the whole process: threads of earlier tests are let end first.
class AnalyticsOptIn : public ::testing::Test {
protected:
    AnalyticsOptIn() { EXPECT_TRUE(waitForReportingThreadsToEnd()); }
    // Runs after the test's own owner is gone but before the members are destroyed, so the server
    // still exists while a late thread finishes.
    ~AnalyticsOptIn() override { EXPECT_TRUE(waitForReportingThreadsToEnd()); }

    juce::PropertySet identity{false};
    LoopbackHttpServer server;
};

TEST_F(AnalyticsOptIn, OffMeansNoThreadNoQueryNoConnectionAndAnUntouchedIdentity)
{
    auto platform = std::make_shared<CountingPlatformInfo>();
    int httpSessionsMade = 0;
    Analytics::Dependencies dependencies;
    dependencies.platform = platform;
    dependencies.makeHttpSession = [&] {
        ++httpSessionsMade;
        return std::make_shared<Analytics::JuceHttpSession>();
    };
    auto settings = analyticsTestSettings(server.url());
    settings.enabled = false;

    auto owner = makeTestOwner(identity, settings, dependencies);
    owner->activate();
    owner->getSession().track(Analytics::Event("x"));
    EXPECT_FALSE(owner->isEnabled());
    // Read while the owner is alive; after the reset, a thread that had run and ended would no
    // longer show.
    EXPECT_EQ(Analytics::PostHog::Session::liveReportingThreads(), 0);
    owner.reset();

    // Checked after the reset, so that queries made during shutdown count too.
    EXPECT_EQ(platform->queries, 0);
    EXPECT_EQ(httpSessionsMade, 0);
    EXPECT_EQ(identity.getAllProperties().size(), 0);
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(AnalyticsOptIn, AnOwnerDeletedBeforeActivationSendsNothingAndReturnsAtOnce)
{
    auto waiter = std::make_shared<RecordingShutdownWaiter>();
    auto owner =
        makeTestOwner(identity, analyticsTestSettings(server.url()), analyticsTestDependencies(nullptr, waiter));
    // The three are the opening events that the next test names. They are queued at creation,
    // before a thread exists to send them.
    EXPECT_EQ(owner->getReportingSession()->queuedCount(), 3u);
    EXPECT_FALSE(owner->getReportingSession()->hasStarted());

    // A session that never started has no thread to wait for: the deletion returns without a wait.
    owner.reset();
    // The waiter records the bound of each wait it is asked for, so an empty list rules out even a
    // wait of 0 ms.
    EXPECT_EQ(waiter->waits(), std::vector<int>{});
    EXPECT_EQ(server.connections(), 0u);
    EXPECT_EQ(Analytics::PostHog::Session::liveReportingThreads(), 0);
}

TEST_F(AnalyticsOptIn, ASecondActivationStartsNothingMore)
{
    auto recorder = std::make_shared<RecordingHttpSession>();
    auto owner = makeTestOwner(identity, analyticsTestSettings(server.url()), analyticsTestDependencies(recorder));
    owner->activate();
    EXPECT_EQ(Analytics::PostHog::Session::liveReportingThreads(), 1);
    owner->activate();
    Analytics::activate(owner.get());
    EXPECT_EQ(Analytics::PostHog::Session::liveReportingThreads(), 1);
    // With the three opening events already posted, session.ended is the one left for the deletion
    // to send, and the list below comes out in a fixed order.
    ASSERT_TRUE(recorder->waitForBodies(3));
    owner.reset();
    EXPECT_EQ(analyticsEventNames(recorder->posted()),
              (std::vector<std::string>{"session.started", "session.software_info", "session.platform_info",
                                        "session.ended"}));
    // The free function accepts null, so a caller without an owner needs no check of its own.
    Analytics::activate(nullptr);
}

TEST_F(AnalyticsOptIn, TheOwnerKeepsTheShellsTextsAndTheSessionInfo)
{
    auto recorder = std::make_shared<RecordingHttpSession>();
    auto owner = makeTestOwner(identity, analyticsTestSettings(server.url()), analyticsTestDependencies(recorder));
    EXPECT_EQ(owner->getWrapperType(), "VST3");
    EXPECT_EQ(owner->getProductIdentifier(), "RUVO1");
    EXPECT_EQ(owner->getProductName(), "FELU Viruz");
    EXPECT_EQ(owner->getProductVersion(), "1.1.5");
    EXPECT_EQ(owner->getBuildType(), 3);
    EXPECT_EQ(&owner->getIdentitySet(), &identity);
    // The id is stored during creation, since activate has not been called yet. The disabled owner
    // above leaves the set empty.
    EXPECT_TRUE(identity.containsKey("AnalyticsSettings.PostHog.opaqueId"));

    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(1));
    const auto properties = parseAnalyticsDocument(recorder->posted()[0])["properties"];
    EXPECT_EQ(properties["$lib"], "desktop");
    EXPECT_EQ(properties["namespace"], "plugins");
    EXPECT_EQ(properties["application"], "FELU Viruz");
    EXPECT_EQ(properties["application_version"], "1.1.5");
    EXPECT_EQ(properties["application_sku"], "RUVO1");
    EXPECT_EQ(properties["platform"], "Linux");
    // Comes from the fake machine's version {14, 2, 0, 0}, joined with dots. The key is checked in
    // the spelling in which it is sent.
    EXPECT_EQ(properties["platform_verion"], "14.2.0.0");
    EXPECT_EQ(properties["device"], "");
    EXPECT_EQ(properties["device_code"], "");
    EXPECT_EQ(properties["build_type"], "release");
}

TEST_F(AnalyticsOptIn, AMissingHttpSessionFailsTheCreation)
{
    Analytics::Dependencies dependencies = analyticsTestDependencies();
    // The factory exists but returns null, which must make the constructor throw and leave no
    // reporting thread behind.
    dependencies.makeHttpSession = [] { return std::shared_ptr<Analytics::HttpSession>(); };
    EXPECT_ANY_THROW(makeTestOwner(identity, analyticsTestSettings(server.url()), dependencies));
    EXPECT_EQ(Analytics::PostHog::Session::liveReportingThreads(), 0);
}

} // namespace
