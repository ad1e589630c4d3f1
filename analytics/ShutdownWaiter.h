#pragma once
// How the end of a reporting session waits for its thread: the counter it reads the
// time from and the bounded wait on the thread's end. The session's destructor owns
// every wait of its close through one of these; tests put in their own to see which
// waits a close took and how long each was allowed.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Analytics::PostHog {

class ShutdownWaiter {
public:
    virtual ~ShutdownWaiter() = default;

    // Milliseconds of a steady counter that may wrap.
    virtual std::uint32_t millisecondCounter() = 0;
    // True when `finished` is signalled within `timeoutMs` (0 or more).
    virtual bool waitFor(juce::WaitableEvent& finished, int timeoutMs) = 0;
};

// The waiter of every session outside tests: JUCE's millisecond counter and a plain wait.
class SystemShutdownWaiter final : public ShutdownWaiter {
public:
    std::uint32_t millisecondCounter() override;
    bool waitFor(juce::WaitableEvent& finished, int timeoutMs) override;
};

} // namespace Analytics::PostHog
