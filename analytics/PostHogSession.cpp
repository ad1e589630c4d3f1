/*
 * Moves usage events from any calling thread to one background thread that posts them. Callers
 * copy an event into the shared state under queueLock and signal the thread, which posts the
 * oldest one and removes it once it is sent, refused or out of attempts. Starting, exiting and
 * cancelling are settled under controlLock, which is not held together with queueLock. The
 * destructor asks for the exit, lets the queue drain for a while, then cancels, and finally closes
 * the connection if the thread is still running.
 */
#include "analytics/PostHogSession.h"

#include "analytics/CaptureDocument.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace Analytics::PostHog {

namespace {

constexpr const char* kThreadName = "reporting";
constexpr const char* kNoMode = "No Mode";
constexpr int kRequestTimeoutStatus = 408;
constexpr int kTooManyRequestsStatus = 429;

// Raised before a launch and lowered as the thread's very last step, or at once when the launch
// fails.
std::atomic<int> liveThreads{0};

void logDrop(const Event& event, const juce::String& why)
{
    juce::Logger::writeToLog("Usage analytics: \"" + event.name + "\" dropped, " + why);
}

// The session's waiter, taken for it alone: the thread's end it signals is this session's.
std::shared_ptr<ShutdownWaiter> claimWaiter(std::shared_ptr<ShutdownWaiter> waiter)
{
    if (waiter == nullptr)
        waiter = std::make_shared<SystemShutdownWaiter>();
    // A claim is not given back and the end signal stays set, so a reused waiter would report the
    // next thread as ended at once.
    if (! waiter->claim())
        throw std::invalid_argument("the shutdown waiter serves another session");
    return waiter;
}

} // namespace

// ---------------------------------------------------------------------------

int RetryPolicy::delayAfter(int failedAttempts) const
{
    // 64 bits wide, so doubling cannot overflow before the cap applies. With the defaults the
    // waits are 10000, 20000, 40000, 80000 and 160000 ms; the sixth doubles to 320000 and is cut
    // to 300000.
    std::int64_t delay = std::max(0, firstDelayMs);
    for (int i = 1; i < failedAttempts && delay < longestDelayMs; ++i)
        delay *= 2;
    return static_cast<int>(std::min<std::int64_t>(delay, std::max(0, longestDelayMs)));
}

SendOutcome classifyStatus(int status)
{
    if (HttpSession::isSuccessStatus(status))
        return SendOutcome::sent;
    // Only answers that may change with time are retried: 503 and 429 are tried again, while 404
    // falls through and drops the event.
    if (status == HttpSession::kNoAnswer || status == kRequestTimeoutStatus || status == kTooManyRequestsStatus
        || (status >= 500 && status <= 599))
        return SendOutcome::failed;
    return SendOutcome::rejected;
}

// ---------------------------------------------------------------------------

EventSender::EventSender(const SessionInfo& sessionInfo, std::shared_ptr<const UserIdentity> userIdentity,
                         std::shared_ptr<HttpSession> httpSession, const Settings& settings)
    : info(sessionInfo),
      identity(std::move(userIdentity)),
      http(std::move(httpSession)),
      serviceKey(settings.serviceKey),
      endpoint(juce::String::fromUTF8(settings.endpoint.c_str())),
      sessionId(generateId()),
      headers(HttpSession::jsonHeaders()),
      lastSendMs(juce::Time::getMillisecondCounter())
{
}

std::int32_t EventSender::elapsedBetween(std::uint32_t now, std::uint32_t then)
{
    // Unsigned subtraction stays right across the counter's wrap: now 5 and then 4294967290 give
    // 11. The bits are then read as signed, so now 100 and then 105 give -5.
    const std::uint32_t difference = now - then;
    std::int32_t elapsed = 0;
    std::memcpy(&elapsed, &difference, sizeof elapsed);
    return elapsed;
}

int EventSender::send(const Event& event)
{
    try {
        const auto distinctId = identity->getDistinctId();
        const auto now = juce::Time::getMillisecondCounter();
        const auto elapsed = elapsedBetween(now, lastSendMs);
        // Moved on before the body is built and whatever the outcome, so a retry carries the time
        // since the previous attempt, not since the last success. The first attempt counts from
        // construction.
        lastSendMs = now;
        juce::String body;
        // A body that fails to build gets its own status because a retry is not wanted for it; any
        // other exception counts as no answer and is retried.
        try {
            body = makeCaptureBody(serviceKey, info, distinctId, sessionId, event, elapsed);
        } catch (...) {
            return kUnbuildable;
        }
        return http->postForStatus(endpoint, headers, body);
    } catch (...) {
        return HttpSession::kNoAnswer;
    }
}

// ---------------------------------------------------------------------------

// What the reporting thread shares with its session. The thread keeps it alive
// until it ends, so the session may go first.
struct Session::Reporting {
    Reporting(const SessionInfo& info, std::shared_ptr<const UserIdentity> identity, std::shared_ptr<HttpSession> httpSession,
              const Settings& settings, const RetryPolicy& retryPolicy)
        : http(httpSession), sender(info, std::move(identity), std::move(httpSession), settings), retry(retryPolicy)
    {
    }

    // The same connection the sender posts through, kept here so that the destructor can cancel or
    // close it from another thread.
    std::shared_ptr<HttpSession> http;
    EventSender sender; // reporting thread only
    const RetryPolicy retry;

    mutable std::mutex queueLock; // held only for queue operations
    std::deque<Event> queue;
    std::optional<Event> endEvent; // sent after the queue, and alone at shutdown

    // Start, exit and the cancel of a request in flight agree under controlLock.
    std::mutex controlLock;
    bool started = false;
    bool exitRequested = false;
    bool drainOver = false; // shutdown: no queued event is posted any more
    // Set only around the post of a queued event, so the destructor's cancel does not strike a
    // "session.ended" request.
    bool postingQueuedEvent = false;
    // Set together with exitRequested, but atomic so that the thread's loops can test it without
    // taking controlLock.
    std::atomic<bool> exiting{false};

    // Resets itself after one wait; a signal given while the thread is draining is kept and ends
    // the next wait at once.
    juce::WaitableEvent wakeUp;             // an event was queued, or exit
    juce::WaitableEvent exitSignal{true};   // stays set once exit is asked

    void run();
    void drain();
    void finish();
    std::optional<Event> head(bool& isEndEvent) const;
    void removeHead(bool isEndEvent);
    SendOutcome attempt(const Event& event, bool queued);
};

void Session::Reporting::run()
{
    while (! exiting) {
        wakeUp.wait(kIdleWaitMs);
        drain();
    }
    finish();
}

std::optional<Event> Session::Reporting::head(bool& isEndEvent) const
{
    // Hands out a copy so the lock is free during the request. The event stays in front meanwhile,
    // because callers add at the back and only the reporting thread removes.
    std::lock_guard<std::mutex> guard(queueLock);
    isEndEvent = false;
    if (! queue.empty())
        return queue.front();
    if (endEvent) {
        isEndEvent = true;
        return endEvent;
    }
    return std::nullopt;
}

void Session::Reporting::removeHead(bool isEndEvent)
{
    std::lock_guard<std::mutex> guard(queueLock);
    if (isEndEvent)
        endEvent.reset();
    else if (! queue.empty())
        queue.pop_front();
}

void Session::Reporting::drain()
{
    // Counts failures in a row of the current head; the next event starts again from the first
    // delay.
    int failures = 0;
    while (! exiting) {
        bool isEndEvent = false;
        const auto next = head(isEndEvent);
        if (! next)
            return;
        const auto outcome = attempt(*next, ! isEndEvent);
        if (outcome == SendOutcome::failed) {
            // With a limit of 20, the first 19 failures are each followed by a wait and the
            // twentieth drops the event.
            if (++failures < retry.maxAttempts) {
                // Queued events wait behind the head; only an exit ends the wait early.
                exitSignal.wait(retry.delayAfter(failures));
                continue;
            }
            logDrop(*next, "no answer after " + juce::String(failures) + " attempts");
        }
        failures = 0;
        removeHead(isEndEvent);
    }
}

void Session::Reporting::finish()
{
    // What is queued goes while the service answers and the drain lasts; no retries.
    for (;;) {
        bool isEndEvent = false;
        const auto next = head(isEndEvent);
        // A refused event does not stop the loop, but a failed one does, and attempt also answers
        // failed once drainOver is set.
        if (! next || isEndEvent || attempt(*next, true) == SendOutcome::failed)
            break;
        removeHead(false);
    }
    std::optional<Event> last;
    {
        // Takes the end event out and discards the remaining queue in one step, then posts outside
        // the lock so that callers are not held up by the network.
        std::lock_guard<std::mutex> guard(queueLock);
        queue.clear();
        last.swap(endEvent);
    }
    if (last)
        attempt(*last, false);
}

SendOutcome Session::Reporting::attempt(const Event& event, bool queued)
{
    if (queued) {
        // Testing drainOver and setting the flag under one lock leaves no gap: the destructor
        // either finds the post marked and cancels it, or has set drainOver first and the post
        // does not begin.
        std::lock_guard<std::mutex> guard(controlLock);
        if (drainOver)
            return SendOutcome::failed;
        postingQueuedEvent = true;
    }
    const int status = sender.send(event);
    if (queued) {
        // The destructor cancels under this lock and only while the flag is set, so no cancel can
        // arrive after forgetCancel and carry over to the "session.ended" request.
        std::lock_guard<std::mutex> guard(controlLock);
        postingQueuedEvent = false;
        http->forgetCancel();
    }
    // Not an HTTP status, so it is handled before classifyStatus. Rejected makes the callers
    // remove the event without a retry.
    if (status == EventSender::kUnbuildable) {
        logDrop(event, "its document could not be built");
        return SendOutcome::rejected;
    }
    const auto outcome = classifyStatus(status);
    if (outcome == SendOutcome::rejected)
        logDrop(event, "refused by the service with status " + juce::String(status));
    return outcome;
}

// ---------------------------------------------------------------------------

Session::Session(const SessionInfo& info, std::shared_ptr<UserIdentityStorage> identityStorage,
                 std::shared_ptr<HttpSession> http, const Settings& settings, const RetryPolicy& retry,
                 std::shared_ptr<ShutdownWaiter> waiter)
    : reporting(std::make_shared<Reporting>(info, identityStorage, std::move(http), settings, retry)),
      identity(std::move(identityStorage)),
      shutdownWaiter(claimWaiter(std::move(waiter))),
      lastModeChangeMs(juce::Time::getMillisecondCounter())
{
    // Registration comes after all members are built, as other threads can reach the session once
    // it is current. A waiter that is refused throws before this point, leaving nothing to undo.
    engineMode.addListener(this);
    becomeCurrent();
}

Session::~Session()
{
    // Comes first so that getCurrent stops handing out this session before its parts are taken
    // down.
    stopBeingCurrent();
    engineMode.removeListener(this);

    const auto shutdownStart = shutdownWaiter->millisecondCounter();
    bool running = false;
    {
        // Decides the race with start: either the thread is already marked as started and is
        // waited for, or start sees exitRequested and launches nothing.
        std::lock_guard<std::mutex> guard(reporting->controlLock);
        reporting->exitRequested = true;
        reporting->exiting = true;
        running = reporting->started;
    }
    // Given after the flags are set, so a woken thread sees the exit. This one ends a retry delay,
    // the next an idle wait.
    reporting->exitSignal.signal();
    reporting->wakeUp.signal();
    if (! running || shutdownWaiter->waitForThreadEnd(kShutdownDrainMs))
        return;
    {
        std::lock_guard<std::mutex> guard(reporting->controlLock);
        reporting->drainOver = true;
        if (reporting->postingQueuedEvent)
            reporting->http->cancel();
    }
    // Measured from the start of the shutdown, so both waits share one limit: after 1010 ms, 490
    // of the 1500 remain. The unsigned difference survives a wrap of the counter.
    const auto waited = static_cast<int>(shutdownWaiter->millisecondCounter() - shutdownStart);
    // Past the wait the thread is cut off from the network and frees the shared state when it ends.
    if (! shutdownWaiter->waitForThreadEnd(std::max(0, kShutdownWaitMs - waited)))
        reporting->http->close();
}

void Session::start()
{
    std::lock_guard<std::mutex> guard(reporting->controlLock);
    if (reporting->started || reporting->exitRequested)
        return;
    reporting->started = true;
    ++liveThreads;
    // The thread captures these copies and not the session, so it can go on after the session is
    // destroyed.
    auto shared = reporting;
    auto waiter = shutdownWaiter;
    const bool launched = juce::Thread::launch([shared, waiter]() mutable {
        juce::Thread::setCurrentThreadName(kThreadName);
        shared->run();
        // Signalled before the shared state is released, so the destructor does not wait for that
        // cleanup.
        waiter->threadEnded();
        shared.reset();
        waiter.reset();
        --liveThreads;
    });
    // Without clearing the flag, the destructor would wait for a signal that no thread gives. A
    // later start may try again.
    if (! launched) {
        --liveThreads;
        reporting->started = false;
    }
}

bool Session::hasStarted() const
{
    std::lock_guard<std::mutex> guard(reporting->controlLock);
    return reporting->started;
}

int Session::liveReportingThreads()
{
    return liveThreads.load();
}

void Session::enqueue(const Event& event)
{
    if (disabled.load())
        return;
    {
        std::lock_guard<std::mutex> guard(reporting->queueLock);
        // When 100 events are waiting, the new one is discarded without a log entry and the older
        // ones stay.
        if (reporting->queue.size() < kQueueLimit)
            reporting->queue.push_back(event);
    }
    reporting->wakeUp.signal();
}

void Session::trackSession(bool started)
{
    if (started) {
        enqueue(Event(Events::kSessionStarted));
        return;
    }
    if (disabled.load())
        return;
    {
        // Kept outside the queue, so a full queue cannot push it out. A second call replaces an
        // end event not yet removed.
        std::lock_guard<std::mutex> guard(reporting->queueLock);
        reporting->endEvent = Event(Events::kSessionEnded);
    }
    reporting->wakeUp.signal();
}

void Session::track(const Event& event)
{
    enqueue(event);
}

void Session::trackError(const juce::String& description, bool isFatal)
{
    Event event(Events::kError);
    event.set("description", description).set("isFatal", isFatal ? "true" : "false");
    enqueue(event);
}

void Session::identify(const juce::String& userId, const juce::String& email)
{
    if (userId.isEmpty()) {
        identity->reset();
        return;
    }
    // The sender reads the distinct id at each attempt, so events queued earlier but not yet
    // posted also go out under the new user id.
    identity->setUser(userId, email);
    identity->save();
    Event event(Events::kIdentify);
    // Sent beside the user id as distinct id, the opaque id lets the service join the anonymous
    // history to the user.
    event.set("$anon_distinct_id", identity->getOpaqueId()).set("email", identity->getUserEmail());
    enqueue(event);
}

juce::String Session::getOpaqueId()
{
    return identity->getOpaqueId();
}

juce::String Session::getSessionId() const
{
    return reporting->sender.getSessionId();
}

std::size_t Session::queuedCount() const
{
    // An event being posted is still counted, since it leaves the queue only after its outcome is
    // known.
    std::lock_guard<std::mutex> guard(reporting->queueLock);
    return reporting->queue.size();
}

void Session::valueChanged(juce::Value& value)
{
    const auto mode = value.toString();
    // Returns without moving lastModeChangeMs, so time spent without a mode is added to the
    // duration the next real mode reports.
    if (mode.isEmpty() || mode == kNoMode)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    Event changed(Events::kEngineModeChanged);
    changed.set("new_mode", mode)
        .set("previous_mode", {})
        .set("previous_duration", juce::String(static_cast<juce::uint32>(now - lastModeChangeMs)));
    lastModeChangeMs = now;
    enqueue(changed);
    Event pageView(Events::kPageView);
    pageView.set("$current_url", mode);
    enqueue(pageView);
}

} // namespace Analytics::PostHog
