#pragma once
// How the end of a reporting session waits for its thread: the counter it reads the
// time from, the signal the thread gives as it ends and the bounded wait on that signal.
// One waiter serves one session; the session holds nothing else to wait on, so every
// wait of its close goes through here. Tests put in their own to see which waits a
// close took and how long each was allowed.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace Analytics::PostHog {

class ShutdownWaiter {
public:
    virtual ~ShutdownWaiter() = default;

    // Milliseconds of a steady counter that may wrap.
    virtual std::uint32_t millisecondCounter() = 0;
    // True when the thread has ended or ends within `timeoutMs` (0 or more). Waiters wait
    // through waitForSignal.
    virtual bool waitForThreadEnd(int timeoutMs) = 0;

    // The reporting thread's last step; the signal stays given.
    void threadEnded() { ended.signal(); }
    // Takes the waiter for one session; false when another had it already.
    bool claim() { return ! claimed.exchange(true); }

protected:
    // The wait on the thread's end itself.
    bool waitForSignal(int timeoutMs) { return ended.wait(timeoutMs); }

private:
    juce::WaitableEvent ended{true};
    std::atomic<bool> claimed{false};
};

// The waiter of every session outside tests: JUCE's millisecond counter and a plain wait.
class SystemShutdownWaiter final : public ShutdownWaiter {
public:
    std::uint32_t millisecondCounter() override;
    bool waitForThreadEnd(int timeoutMs) override;
};

} // namespace Analytics::PostHog
