#pragma once
// Base of actions run once, a delay after the last request, on the main timer
// (a parameter sweep loads only where it stops). UI thread only.

#include "framework/threading/MainTimer.h"

#include <atomic>

namespace Vudarar {

class ThrottledAction {
public:
    explicit ThrottledAction(MainTimer* timer);
    // Cancels a pending call without running it.
    virtual ~ThrottledAction();
    ThrottledAction(const ThrottledAction&) = delete;
    ThrottledAction& operator=(const ThrottledAction&) = delete;

    // Runs the action delayMs from now, cancelling a call still pending, so each
    // request restarts the delay. Without a timer the action runs at once.
    void trigger(unsigned delayMs);

    // Drops a pending call without running it.
    void cancel();

    bool isPending() const { return pending.load(std::memory_order_acquire); }

    // Another timer drops a call pending on the old one.
    void setTimer(MainTimer* newTimer);

    // The action. An exception from it is swallowed.
    virtual void run() = 0;

    MainTimer* getTimer() const { return timer; }

private:
    // The scheduled one-shot call: runs the action while still pending.
    bool tick(void*&);
    void runGuarded();

    MainTimer* timer;
    std::atomic<bool> pending { false };
    MainTimer::CallID call;
};

} // namespace Vudarar
