#pragma once
// The session that posts events to the analytics service: callers copy events
// into a bounded queue; one "reporting" thread, started by `start`, sends them
// oldest first. Owned by the analytics owner; the thread shares only the
// reporting state and the shutdown waiter, so it may outlive the session by a
// bounded time at shutdown.

#include "analytics/AnalyticsSettings.h"
#include "analytics/HttpSession.h"
#include "analytics/Session.h"
#include "analytics/ShutdownWaiter.h"
#include "analytics/UserIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Analytics::PostHog {

// How a failed attempt is repeated: a delay doubling from the first to the longest,
// and a limit of attempts per event.
struct RetryPolicy {
    int firstDelayMs = 10000;
    int longestDelayMs = 5 * 60 * 1000;
    int maxAttempts = 20;

    // The wait after the given number of failed attempts in a row (1 or more).
    int delayAfter(int failedAttempts) const;
};

// What became of one attempt.
enum class SendOutcome {
    sent,     // 2xx: removed from the queue
    rejected, // the service refused it for good (an answer other than 2xx, 408, 429, 5xx): dropped
    failed,   // no answer, 408, 429 or 5xx: tried again later
};
SendOutcome classifyStatus(int status);

// Turns one event into one request. After construction only the reporting thread uses it.
class EventSender {
public:
    // Status of an event whose document could not be built.
    static constexpr int kUnbuildable = -1;

    EventSender(const SessionInfo& info, std::shared_ptr<const UserIdentity> identity,
                std::shared_ptr<HttpSession> http, const Settings& settings);

    // The HTTP status of one attempt, HttpSession::kNoAnswer or kUnbuildable. Never throws.
    int send(const Event& event);

    const juce::String& getSessionId() const { return sessionId; }

    // Milliseconds between two readings of the wrapping millisecond counter, as a signed 32-bit value.
    static std::int32_t elapsedBetween(std::uint32_t now, std::uint32_t then);

private:
    SessionInfo info;
    std::shared_ptr<const UserIdentity> identity;
    std::shared_ptr<HttpSession> http;
    std::string serviceKey;
    juce::String endpoint;
    juce::String sessionId;
    juce::String headers;
    std::uint32_t lastSendMs;
};

class Session final : public Analytics::Session, private juce::Value::Listener {
public:
    static constexpr std::size_t kQueueLimit = 100;
    static constexpr int kIdleWaitMs = 10000;
    // At shutdown the thread sends what is queued, in order and without retries, for
    // this long; then the request in flight is cancelled, "session.ended" is tried
    // alone and the rest discarded.
    static constexpr int kShutdownDrainMs = 1000;
    // The longest the destructor waits for the thread; past it the thread is cut off
    // from the network and ends on its own.
    static constexpr int kShutdownWaitMs = 1500;

    // A null `waiter` is a SystemShutdownWaiter; one that serves another session already
    // throws std::invalid_argument.
    Session(const SessionInfo& info, std::shared_ptr<UserIdentityStorage> identity,
            std::shared_ptr<HttpSession> http, const Settings& settings, const RetryPolicy& retry = {},
            std::shared_ptr<ShutdownWaiter> waiter = nullptr);
    // Ends the thread as described at kShutdownDrainMs; returns within kShutdownWaitMs
    // whatever the network does, and at once when the thread never started. Every wait
    // goes through the waiter, which holds the thread's end.
    ~Session() override;

    // Starts the reporting thread; later calls do nothing. Any thread; never waits.
    void start();
    bool hasStarted() const;

    void trackSession(bool started) override;
    void track(const Event& event) override;
    void trackError(const juce::String& description, bool isFatal) override;
    void identify(const juce::String& userId, const juce::String& email) override;
    juce::String getOpaqueId() override;

    juce::String getSessionId() const;
    // Events waiting in the queue ("session.ended" is kept apart and not counted).
    std::size_t queuedCount() const;

    // Reporting threads of every session in the process that have not ended yet.
    static int liveReportingThreads();

private:
    struct Reporting;

    void enqueue(const Event& event);
    void valueChanged(juce::Value& value) override;

    std::shared_ptr<Reporting> reporting;
    std::shared_ptr<UserIdentityStorage> identity;
    std::shared_ptr<ShutdownWaiter> shutdownWaiter;
    std::uint32_t lastModeChangeMs; // message thread only
};

} // namespace Analytics::PostHog
