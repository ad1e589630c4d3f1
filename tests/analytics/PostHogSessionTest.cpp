/*
 * Runs whole reporting sessions through their owner and checks which documents are posted, in what
 * order, and what happens on failure, cancellation and shutdown. Creating an owner queues three
 * opening events; they wait, with whatever the test tracks, until activate() lets them go out in
 * order, and deleting the owner adds "session.ended". Tests post either over HTTP to the loopback
 * server or into a recorder that returns scripted statuses. Posting runs on another thread, so a
 * test waits for the expected number of posts, or deletes the owner, before it reads what was
 * received.
 */
#include "tests/analytics/AnalyticsTestKit.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace Felu::Test;
using Analytics::Event;
using Analytics::PostHog::Session;

namespace {

using SessionAnswer = LoopbackHttpServer::Answer;

// Queued when the owner is created, so an untouched session holds three events and the first one a
// test tracks lands at index 3.
const std::vector<std::string> kSessionOpeningEvents = {"session.started", "session.software_info",
                                                        "session.platform_info"};

// Collects log lines while it is in scope. JUCE keeps only a raw pointer to the current logger, so
// the destructor must clear it. The lock allows one thread to log while another reads the lines.
class ScopedLogLines : public juce::Logger {
public:
    ScopedLogLines() { juce::Logger::setCurrentLogger(this); }
    ~ScopedLogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.add(message);
    }
    juce::String joined() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines.joinIntoString("\n");
    }

private:
    mutable std::mutex lock;
    juce::StringArray lines;
};

class PostHogSessionTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so reporting threads must end
    // while the log, server and recorder they may use still exist.
    ~PostHogSessionTest() override { EXPECT_TRUE(waitForReportingThreadsToEnd()); }

    // An owner posting through JUCE to the loopback server; its close waits through `waiter`.
    std::unique_ptr<Analytics::AnalyticsOwner> ownerOnServer(juce::PropertySet& set)
    {
        return makeTestOwner(set, analyticsTestSettings(server.url()), analyticsTestDependencies(nullptr, waiter));
    }
    // An owner posting to the recording session.
    std::unique_ptr<Analytics::AnalyticsOwner> ownerOnRecorder(juce::PropertySet& set)
    {
        return makeTestOwner(set, analyticsTestSettings("http://127.0.0.1:9/capture/"),
                             analyticsTestDependencies(recorder));
    }

    // Declared first and so destroyed last: the logger stays installed while the other members go.
    ScopedLogLines log;
    // False makes the key names case-sensitive. Owners are locals of the test bodies, so this set
    // outlives them.
    juce::PropertySet identity{false};
    LoopbackHttpServer server;
    std::shared_ptr<RecordingHttpSession> recorder = std::make_shared<RecordingHttpSession>();
    std::shared_ptr<RecordingShutdownWaiter> waiter = std::make_shared<RecordingShutdownWaiter>();
};

TEST_F(PostHogSessionTest, SendsTheOpeningEventsInOrderThenTheEndOnDeletion)
{
    auto owner = ownerOnServer(identity);
    owner->activate();
    // The three opening events must have arrived before the deletion, since shutdown may cut short
    // what is still queued.
    ASSERT_TRUE(server.waitForRequests(3, kAnalyticsWaitLimit));
    owner.reset();

    const auto requests = server.requests();
    auto expected = kSessionOpeningEvents;
    expected.push_back("session.ended");
    EXPECT_EQ(analyticsEventNames(requests), expected);

    // A set drops duplicates, so a final size of one proves that all four documents carry the same
    // session id.
    std::set<std::string> sessionIds;
    for (const auto& request : requests) {
        const auto document = parseAnalyticsDocument(request.body);
        sessionIds.insert(document["properties"]["$session_id"].get<std::string>());
        EXPECT_EQ(document["api_key"], kAnalyticsTestKey);
        EXPECT_EQ(document["properties"]["platform"], "Linux");
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
    }
    EXPECT_EQ(sessionIds.size(), 1u);
    const auto software = parseAnalyticsDocument(requests[1].body);
    EXPECT_EQ(software["properties"]["wrapper_type"], "VST3");
}

TEST_F(PostHogSessionTest, EveryOwnerHasItsOwnSessionId)
{
    juce::PropertySet otherIdentity(false);
    auto first = ownerOnRecorder(identity);
    auto second = ownerOnRecorder(otherIdentity);
    EXPECT_NE(first->getReportingSession()->getSessionId(), second->getReportingSession()->getSessionId());
    // 32 hexadecimal digits and four dashes.
    EXPECT_EQ(first->getReportingSession()->getSessionId().length(), 36);
}

TEST_F(PostHogSessionTest, TheHundredAndFirstEventIsDropped)
{
    auto owner = ownerOnRecorder(identity);
    auto& session = *owner->getReportingSession();
    // Tracks 98 events, from "event.3" to "event.100". With the three opening ones that makes 101,
    // so "event.100" already finds the queue full and the last one kept is "event.99".
    for (int i = 3; i < 101; ++i)
        session.track(Event("event." + juce::String(i)));
    EXPECT_EQ(session.queuedCount(), Session::kQueueLimit);
    session.track(Event("event.dropped"));
    EXPECT_EQ(session.queuedCount(), Session::kQueueLimit);

    // Activated only now, so nothing left the queue while it was being filled and counted. The
    // posts then show that the newest events were dropped and the oldest kept.
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(100));
    const auto names = analyticsEventNames(recorder->posted());
    ASSERT_GE(names.size(), 100u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), kSessionOpeningEvents);
    for (int i = 3; i < 100; ++i)
        EXPECT_EQ(names[(std::size_t) i], "event." + std::to_string(i));
}

TEST_F(PostHogSessionTest, AFailingHeadHoldsBackLaterEventsUntilItSucceeds)
{
    // One status is used per post. The first three count as failures, 0 among them, so
    // "session.started" goes out four times before the next event may follow: 4 + 2 = 6 bodies.
    recorder->script({500, 0, 503, 200});
    auto owner = ownerOnRecorder(identity);
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(6));
    const auto names = analyticsEventNames(recorder->posted());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"session.started", "session.started", "session.started", "session.started",
                                        "session.software_info", "session.platform_info"}));
}

TEST_F(PostHogSessionTest, ARejectedHeadIsDroppedAndTheRestGoes)
{
    // A 400 is final: the event is posted once and not repeated, so three bodies cover all three
    // opening events.
    recorder->script({400});
    auto owner = ownerOnRecorder(identity);
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(3));
    EXPECT_EQ(analyticsEventNames(recorder->posted()), kSessionOpeningEvents);
    EXPECT_TRUE(log.joined().contains("\"session.started\" dropped")) << log.joined();
}

TEST_F(PostHogSessionTest, RetryDelaysGrowToTheirLimit)
{
    const Analytics::PostHog::RetryPolicy policy;
    // The delay starts at 10 seconds and doubles: the fifth is 10000 * 16 = 160000. The sixth
    // would be 320000 and is held at 300000.
    EXPECT_EQ(policy.delayAfter(1), 10000);
    EXPECT_EQ(policy.delayAfter(2), 20000);
    EXPECT_EQ(policy.delayAfter(5), 160000);
    EXPECT_EQ(policy.delayAfter(6), 300000);
    // The last delay that matters, as the twentieth attempt is the final one. Plain doubling would
    // reach 2,621,440,000 here, beyond a 32-bit int, so the limit must also hold for high counts.
    EXPECT_EQ(policy.delayAfter(19), 300000);
    EXPECT_EQ(policy.maxAttempts, 20);

    using Analytics::PostHog::SendOutcome;
    // Among the 4xx codes listed, only 408 and 429 are worth another try. The other 4xx codes,
    // redirects and 1xx reject the event at once, while 0 and 5xx are retried.
    const std::pair<int, SendOutcome> statuses[] = {
        {200, SendOutcome::sent},     {299, SendOutcome::sent},     {0, SendOutcome::failed},
        {408, SendOutcome::failed},   {429, SendOutcome::failed},   {500, SendOutcome::failed},
        {503, SendOutcome::failed},   {400, SendOutcome::rejected}, {401, SendOutcome::rejected},
        {404, SendOutcome::rejected}, {301, SendOutcome::rejected}, {199, SendOutcome::rejected}};
    for (const auto& [status, outcome] : statuses)
        EXPECT_EQ(Analytics::PostHog::classifyStatus(status), outcome) << status;
}

TEST_F(PostHogSessionTest, AnEventIsGivenUpAfterItsLastAttempt)
{
    // Twenty failures, the same number as RetryPolicy::maxAttempts. The event is then given up and
    // the two behind it go out, making 22 bodies.
    recorder->script(std::initializer_list<int>{500, 500, 500, 500, 500, 500, 500, 500, 500, 500,
                                                500, 500, 500, 500, 500, 500, 500, 500, 500, 500});
    auto owner = ownerOnRecorder(identity);
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(22));
    const auto names = analyticsEventNames(recorder->posted());
    EXPECT_EQ(std::count(names.begin(), names.end(), "session.started"), 20);
    EXPECT_EQ(names[20], "session.software_info");
    EXPECT_EQ(names[21], "session.platform_info");
}

TEST_F(PostHogSessionTest, QueuedEventsGoOutUnderTheIdentifiedUser)
{
    auto owner = ownerOnRecorder(identity);
    auto& session = owner->getSession();
    // Read before identify(), because the identify event must name the anonymous id that was in
    // use until then.
    const auto opaque = session.getOpaqueId();
    session.identify("user-7", "user7@example.com");
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(4));

    const auto bodies = recorder->posted();
    // The opening events were queued before identify() yet carry the new user, so the distinct id
    // is settled when an event is sent, not when it is tracked.
    for (const auto& body : bodies)
        EXPECT_EQ(parseAnalyticsDocument(body)["distinct_id"], "user-7");
    const auto identify = parseAnalyticsDocument(bodies[3]);
    EXPECT_EQ(identify["event"], "$identify");
    EXPECT_EQ(identify["properties"]["$anon_distinct_id"], opaque.toStdString());
    EXPECT_EQ(identify["properties"]["email"], "user7@example.com");
    // The user id is also stored in the property set, where a later session can find it.
    EXPECT_EQ(identity.getValue("AnalyticsSettings.PostHog.userId"), "user-7");
}

TEST_F(PostHogSessionTest, AnEmptyUserIdStartsANewAnonymousIdentityWithoutAnEvent)
{
    auto owner = ownerOnRecorder(identity);
    auto& session = *owner->getReportingSession();
    const auto before = session.getOpaqueId();
    session.resetIdentity();
    EXPECT_NE(session.getOpaqueId(), before);
    // Still the three opening events: the reset queued none of its own.
    EXPECT_EQ(session.queuedCount(), 3u);
}

TEST_F(PostHogSessionTest, EngineModesAreReportedOnTheMessageThread)
{
    // Mode changes are delivered through JUCE's message loop, which needs an initialised message
    // manager.
    juce::ScopedJuceInitialiser_GUI gui;
    auto owner = ownerOnRecorder(identity);
    auto& session = *owner->getReportingSession();
    // A change to a real mode queues two events, the change and a page view, so "Play" takes the
    // count from 3 to 5 and "Edit" from 5 to 7. An empty mode, "No Mode" and a repeated mode add
    // nothing.
    const struct {
        const char* mode;
        std::size_t queuedAfter;
    } steps[] = {{"No Mode", 3}, {"", 3}, {"Play", 5}, {"Play", 5}, {"No Mode", 5}, {"Edit", 7}};
    for (const auto& step : steps) {
        session.engineMode = juce::String(step.mode);
        // Runs the message loop for 20 ms so that the change just made is handled before the count
        // is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(session.queuedCount(), step.queuedAfter) << step.mode;
    }
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(7));
    const auto bodies = recorder->posted();
    const auto changed = parseAnalyticsDocument(bodies[3]);
    EXPECT_EQ(changed["event"], "engine_mode.changed");
    EXPECT_EQ(changed["properties"]["new_mode"], "Play");
    // "No Mode" was set first, but it is not reported as the previous mode.
    EXPECT_EQ(changed["properties"]["previous_mode"], "");
    EXPECT_TRUE(changed["properties"]["previous_duration"].is_string());
    const auto page = parseAnalyticsDocument(bodies[4]);
    EXPECT_EQ(page["event"], "$pageview");
    EXPECT_EQ(page["properties"]["$current_url"], "Play");
    // Index 5 follows directly on Play's two events, as the repeat and "No Mode" left no document
    // between them.
    EXPECT_EQ(parseAnalyticsDocument(bodies[5])["properties"]["new_mode"], "Edit");
}

TEST_F(PostHogSessionTest, ADisabledSessionQueuesNothing)
{
    auto owner = ownerOnRecorder(identity);
    auto& session = *owner->getReportingSession();
    session.disabled = true;
    session.track(Event("x"));
    session.trackError("bad", true);
    session.trackSession(false);
    // The flag stops new events only; the three queued before it was set remain.
    EXPECT_EQ(session.queuedCount(), 3u);
}

TEST_F(PostHogSessionTest, ErrorsCarryTheirDescriptionAndFatality)
{
    auto owner = ownerOnRecorder(identity);
    owner->getSession().trackError("it broke", true);
    owner->getSession().trackError("minor", false);
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(5));
    const auto bodies = recorder->posted();
    // The flag travels as the text "true", not as a JSON boolean, and the comparison would fail
    // for a boolean.
    EXPECT_EQ(parseAnalyticsDocument(bodies[3])["properties"]["isFatal"], "true");
    EXPECT_EQ(parseAnalyticsDocument(bodies[3])["properties"]["description"], "it broke");
    EXPECT_EQ(parseAnalyticsDocument(bodies[4])["properties"]["isFatal"], "false");
}

TEST_F(PostHogSessionTest, AnEventWithBrokenTextIsStillSent)
{
    auto owner = ownerOnRecorder(identity);
    Event broken("broken");
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so this text cannot go into a JSON
    // document unchanged. The event behind it must still go out, so a bad value may not block the
    // queue.
    broken.set("text", juce::String(juce::CharPointer_UTF8("\xff\xfe")));
    owner->getSession().track(broken);
    owner->getSession().track(Event("after"));
    owner->activate();
    ASSERT_TRUE(recorder->waitForBodies(5));
    const auto names = analyticsEventNames(recorder->posted());
    EXPECT_EQ(names[3], "broken");
    EXPECT_EQ(names[4], "after");
}

TEST_F(PostHogSessionTest, OnlyTheNewestLiveSessionIsCurrent)
{
    juce::PropertySet otherIdentity(false);
    auto first = ownerOnRecorder(identity);
    auto second = ownerOnRecorder(otherIdentity);
    EXPECT_EQ(Analytics::Session::getCurrent(), second->getReportingSession());
    first.reset();
    // Ending an older session must not clear the pointer to the newer one; only the end of the
    // current session does.
    EXPECT_EQ(Analytics::Session::getCurrent(), second->getReportingSession());
    second.reset();
    EXPECT_EQ(Analytics::Session::getCurrent(), nullptr);
}

TEST_F(PostHogSessionTest, DeletionIsBoundedWhenTheServerNeverAnswers)
{
    SessionAnswer silent;
    silent.neverAnswer = true;
    // As the fallback it applies to every request, so the "session.ended" post gets no answer
    // either.
    server.setFallback(silent);
    auto owner = ownerOnServer(identity);
    // Adds 97 events to the three opening ones, so the deletion starts with a queue filled to its
    // limit of 100.
    for (int i = 3; i < 100; ++i)
        owner->getSession().track(Event("event." + juce::String(i)));
    owner->activate();
    // Deleting only once a request has arrived makes sure that there is one in flight to cut off.
    ASSERT_TRUE(server.waitForRequests(1, kAnalyticsWaitLimit));

    // The server never answers, so the deletion can only return through the session's own
    // bounded waits, cutting the request in flight off: allowed every wait in full, the close
    // ends within kShutdownWaitMs.
    owner.reset();
    EXPECT_FALSE(waiter->waits().empty());
    EXPECT_LE(waiter->allowedMs(), Session::kShutdownWaitMs) << ::testing::PrintToString(waiter->waits());
    // A post the server never answers ends only after the connection timeout or when cut off,
    // so the thread outlives the drain: the close waits the drain, then what is left.
    EXPECT_EQ(waiter->waits(),
              (std::vector<int>{Session::kShutdownDrainMs, Session::kShutdownWaitMs - Session::kShutdownDrainMs}));
    // The thread has to end by itself; the log check below looks for the line JUCE writes when it
    // ends a thread by force.
    EXPECT_TRUE(waitForReportingThreadsToEnd());
    EXPECT_FALSE(log.joined().containsIgnoreCase("killing thread")) << log.joined();
    // Only the event in flight and "session.ended" were tried.
    EXPECT_LE(server.requests().size(), 2u);
}

// The waiter holds the end of one thread, so a second session cannot take it.
TEST_F(PostHogSessionTest, AShutdownWaiterServesOneSessionOnly)
{
    auto owner = ownerOnServer(identity);
    juce::PropertySet otherIdentity(false);
    // Both owners would share the fixture's one waiter. The failed creation must also leave the
    // first session current, as checked next.
    EXPECT_THROW(ownerOnServer(otherIdentity), std::invalid_argument);
    EXPECT_EQ(Analytics::Session::getCurrent(), owner->getReportingSession());
}

TEST_F(PostHogSessionTest, ShutdownStillSendsWhatIsQueuedWhileTheServiceAnswers)
{
    auto owner = ownerOnRecorder(identity);
    owner->activate();
    // Tracked after activation and followed at once by the deletion, so the shutdown itself has to
    // send whatever is still queued.
    owner->getSession().track(Event("late.one"));
    owner->getSession().track(Event("late.two"));
    owner.reset();
    auto expected = kSessionOpeningEvents;
    expected.insert(expected.end(), {"late.one", "late.two", "session.ended"});
    // No wait is needed: by the time reset() returns, the posts have been made.
    EXPECT_EQ(analyticsEventNames(recorder->posted()), expected);
}

TEST_F(PostHogSessionTest, ShutdownCancelsTheRequestInFlightAndSendsTheEndAlone)
{
    // Holds the first post open, so "session.started" stays in flight and everything behind it
    // stays queued.
    recorder->hold(1);
    auto owner = ownerOnRecorder(identity);
    owner->getSession().track(Event("never.sent"));
    owner->activate();
    // Without this wait the deletion could start before the post, and there would be no request to
    // cancel.
    ASSERT_TRUE(recorder->waitUntilHeld());
    owner.reset();

    EXPECT_EQ(recorder->cancelCount(), 1);
    // The cancelled event is not tried again, and the other opening events and "never.sent" are
    // discarded, so the end goes out alone.
    EXPECT_EQ(analyticsEventNames(recorder->posted()),
              (std::vector<std::string>{"session.started", "session.ended"}));
}

} // namespace
