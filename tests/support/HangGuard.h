#pragma once
// A guard against a hang for tests whose threads wait for each other's events by count: the
// events may take as long as the machine needs; only the generous limit fails the test, loudly,
// naming what was awaited. It is never a budget the events must fit in. Test threads only.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Felu::Test {

class HangGuard {
public:
    // Long enough for any load and for the sanitizer builds; reaching it means a hang.
    static constexpr std::chrono::seconds kLimit{120};

    explicit HangGuard(const char* awaited) : awaited(awaited), deadline(std::chrono::steady_clock::now() + kLimit) {}

    // True once the limit has passed; the first call that finds it so adds the failure. Any
    // thread may ask.
    bool expired()
    {
        if (std::chrono::steady_clock::now() < deadline)
            return false;
        if (!reported.exchange(true))
            ADD_FAILURE() << "hang guard: gave up after " << kLimit.count() << " s waiting for " << awaited;
        return true;
    }

private:
    const char* awaited;
    std::chrono::steady_clock::time_point deadline;
    std::atomic<bool> reported{false};
};

// Yields until `reached()` holds; false (and a failure naming `awaited`) if the guard expired.
template <typename Reached>
bool waitUntil(Reached&& reached, const char* awaited)
{
    HangGuard guard(awaited);
    while (!reached()) {
        if (guard.expired())
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace Felu::Test
