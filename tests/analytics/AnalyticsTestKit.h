#pragma once
// Shared pieces of the analytics tests: a fake machine, a shutdown waiter that records
// its waits, a JUCE session that records its connections' options, an HTTP session that
// records bodies and answers from a script (optionally held until released), the
// settings that point at a loopback server, and parsing of posted documents.

#include "analytics/AnalyticsOwner.h"
#include "tests/support/LoopbackHttpServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {

constexpr const char* kAnalyticsTestKey = "test-key";
// Generous limits for waits on another thread; a passing test never reaches them.
constexpr auto kAnalyticsWaitLimit = std::chrono::seconds(20);

class FakePlatformInfo final : public Analytics::PlatformInfo {
public:
    Analytics::OsVersion version{14, 2, 0, 0};
    juce::String hostName = "Fake Host";
    int displays = 1;
    int logicalCpus = 8;
    int physicalCpus = 4;
    int memoryMegabytes = 16 * 1024 + 300;

    Analytics::OsVersion getOsVersion() override { return version; }
    juce::String getOsName() override { return "Linux"; }
    juce::String getHostName() override { return hostName; }
    int getDisplayCount() override { return displays; }
    bool isOperatingSystem64Bit() override { return true; }
    int getLogicalCpuCount() override { return logicalCpus; }
    int getPhysicalCpuCount() override { return physicalCpus; }
    int getMemoryMegabytes() override { return memoryMegabytes; }
};

// Waits on the reporting thread's end as a session's waiter does, and records the bound of
// every wait the session's close took. Its counter moves by the whole bound of each wait, so the
// rest of the close is worked out as if every wait before had run to its end: the sum of
// the bounds is the longest the close could take, whatever the machine's speed.
class RecordingShutdownWaiter final : public Analytics::PostHog::ShutdownWaiter {
public:
    std::uint32_t millisecondCounter() override
    {
        std::lock_guard<std::mutex> guard(lock);
        return counterMs;
    }
    bool waitForThreadEnd(int timeoutMs) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            bounds.push_back(timeoutMs);
            counterMs += static_cast<std::uint32_t>(std::max(0, timeoutMs));
        }
        return waitForSignal(timeoutMs);
    }

    // The bounds of the waits taken, in order.
    std::vector<int> waits() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return bounds;
    }
    // The sum of the bounds; unbounded (the largest value) when one was below 0, which waits forever.
    std::int64_t allowedMs() const
    {
        std::lock_guard<std::mutex> guard(lock);
        std::int64_t sum = 0;
        for (const int bound : bounds) {
            if (bound < 0)
                return std::numeric_limits<std::int64_t>::max();
            sum += bound;
        }
        return sum;
    }

private:
    mutable std::mutex lock;
    std::vector<int> bounds;
    std::uint32_t counterMs = 0;
};

// Posts through JUCE as every session does, and records the options each connection was
// opened with before opening it: how many, and the sum of the connection times they were
// allowed; `unbounded` when one was given a time of 0 or less (which waits as long as the
// system likes).
class ConnectionRecordingHttpSession final : public Analytics::JuceHttpSession {
public:
    struct Connections {
        int opened = 0;
        std::int64_t allowedMs = 0;
        bool unbounded = false;
    };

    Connections connectionsOpened() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return connections;
    }

protected:
    bool connect(juce::WebInputStream& stream, const juce::URL::InputStreamOptions& options) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++connections.opened;
            const int timeoutMs = options.getConnectionTimeoutMs();
            if (timeoutMs > 0)
                connections.allowedMs += timeoutMs;
            else
                connections.unbounded = true;
        }
        return JuceHttpSession::connect(stream, options);
    }

private:
    mutable std::mutex lock;
    Connections connections;
};

// Records every posted body; answers the scripted statuses in order, then 200.
// The next `hold(n)` posts wait until `release` lets one through or the session
// cancels it (answered with no answer then).
class RecordingHttpSession final : public Analytics::HttpSession {
public:
    int postForStatus(const juce::String&, const juce::String& headers, const juce::String& body) override
    {
        std::unique_lock<std::mutex> guard(lock);
        if (closed)
            return kNoAnswer;
        bodies.push_back(body.toStdString());
        lastHeaders = headers.toStdString();
        changed.notify_all();
        if (postsToHold > 0) {
            --postsToHold;
            ++waiting;
            changed.notify_all();
            changed.wait(guard, [&] { return releases > 0 || cancelled || closed; });
            --waiting;
            if (cancelled || closed) {
                cancelled = false;
                return kNoAnswer;
            }
            --releases;
        }
        if (statuses.empty())
            return 200;
        const int status = statuses.front();
        statuses.pop_front();
        return status;
    }
    int sendForStatus(const juce::URL&, const juce::String&) override { return kNoAnswer; }
    void cancel() override
    {
        std::lock_guard<std::mutex> guard(lock);
        cancelled = true;
        ++cancels;
        changed.notify_all();
    }
    void forgetCancel() override
    {
        std::lock_guard<std::mutex> guard(lock);
        cancelled = false;
    }
    void close() override
    {
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
        changed.notify_all();
    }

    void script(std::initializer_list<int> answers)
    {
        std::lock_guard<std::mutex> guard(lock);
        statuses.assign(answers.begin(), answers.end());
    }
    void hold(int posts)
    {
        std::lock_guard<std::mutex> guard(lock);
        postsToHold = posts;
    }
    void release(int count = 1)
    {
        std::lock_guard<std::mutex> guard(lock);
        releases += count;
        changed.notify_all();
    }
    bool waitForBodies(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kAnalyticsWaitLimit, [&] { return bodies.size() >= count; });
    }
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kAnalyticsWaitLimit, [&] { return waiting > 0; });
    }
    std::vector<std::string> posted() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return bodies;
    }
    int cancelCount() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return cancels;
    }

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> bodies;
    std::string lastHeaders;
    std::deque<int> statuses;
    int postsToHold = 0;
    bool cancelled = false;
    bool closed = false;
    int releases = 0;
    int waiting = 0;
    int cancels = 0;
};

inline Analytics::Settings analyticsTestSettings(const std::string& endpoint)
{
    Analytics::Settings settings;
    settings.enabled = true;
    settings.serviceKey = kAnalyticsTestKey;
    settings.endpoint = endpoint;
    return settings;
}

// Retries without waiting, so that tests of the order of attempts run at once.
inline Analytics::PostHog::RetryPolicy immediateRetries()
{
    Analytics::PostHog::RetryPolicy policy;
    policy.firstDelayMs = 0;
    policy.longestDelayMs = 0;
    return policy;
}

inline Analytics::Dependencies analyticsTestDependencies(std::shared_ptr<Analytics::HttpSession> http = nullptr,
                                                        std::shared_ptr<RecordingShutdownWaiter> waiter = nullptr)
{
    Analytics::Dependencies dependencies;
    if (http != nullptr)
        dependencies.makeHttpSession = [http] { return http; };
    dependencies.shutdownWaiter = std::move(waiter);
    dependencies.platform = std::make_shared<FakePlatformInfo>();
    dependencies.retry = immediateRetries();
    return dependencies;
}

inline nlohmann::json parseAnalyticsDocument(const std::string& body)
{
    return nlohmann::json::parse(body, nullptr, false);
}

inline std::vector<std::string> analyticsEventNames(const std::vector<std::string>& bodies)
{
    std::vector<std::string> names;
    for (const auto& body : bodies) {
        const auto document = parseAnalyticsDocument(body);
        names.push_back(document.is_object() ? document.value("event", std::string("?")) : std::string("unparsable"));
    }
    return names;
}

inline std::vector<std::string> analyticsEventNames(const std::vector<LoopbackHttpServer::Request>& requests)
{
    std::vector<std::string> bodies;
    for (const auto& request : requests)
        bodies.push_back(request.body);
    return analyticsEventNames(bodies);
}

// Waits until every reporting thread of the process has ended (a thread cut off at
// shutdown ends on its own soon after); false when the limit passed first.
inline bool waitForReportingThreadsToEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + kAnalyticsWaitLimit;
    while (Analytics::PostHog::Session::liveReportingThreads() > 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::unique_ptr<Analytics::AnalyticsOwner> makeTestOwner(juce::PropertySet& identity,
                                                                 const Analytics::Settings& settings,
                                                                 const Analytics::Dependencies& dependencies)
{
    return std::make_unique<Analytics::AnalyticsOwner>(identity, settings, "VST3", "RUVO1", "FELU Viruz", "1.1.5",
                                                       Analytics::kBuildRelease, dependencies);
}

} // namespace Felu::Test
