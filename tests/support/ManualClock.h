#pragma once
// A steady clock and a timer driver moved by hand, so no test sleeps on the
// wall clock. The scoped form installs both and restores the defaults after.

#include "framework/platform/Clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Felu::Test {

class ManualClock : public Vudarar::SteadyClock {
public:
    TimePoint now() override;
    void advance(std::chrono::nanoseconds step);

private:
    std::atomic<std::chrono::nanoseconds::rep> elapsed { 0 };
};

class ManualTimerDriver : public Vudarar::TimerDriver {
public:
    void start(std::chrono::milliseconds period, std::function<void()> tick) override;
    void stop() override;

    bool running() const { return static_cast<bool>(tick); }
    std::chrono::milliseconds period() const { return currentPeriod; }
    // Calls the tick once, as the message loop would.
    void fire();

private:
    std::function<void()> tick;
    std::chrono::milliseconds currentPeriod { 0 };
};

// Installs a manual clock and a driver factory whose drivers are kept here.
class ScopedManualTime {
public:
    ScopedManualTime();
    ~ScopedManualTime();

    ManualClock& clock() { return *manualClock; }
    // Drivers created since installation, in creation order (owned by their users).
    std::vector<ManualTimerDriver*> drivers() const;
    ManualTimerDriver* lastDriver() const;
    // Moves the clock by `step`, then fires every running driver once.
    void advanceAndTick(std::chrono::milliseconds step);

private:
    struct Registry;
    std::shared_ptr<ManualClock> manualClock;
    std::shared_ptr<Registry> registry;
};

} // namespace Felu::Test
