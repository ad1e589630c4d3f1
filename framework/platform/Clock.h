#pragma once
// The steady clock and the periodic tick everything time-based reads. Tests
// install a manual clock and driver; the shell installs one on its message loop.

#include <chrono>
#include <functional>
#include <memory>

namespace Vudarar {

class SteadyClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SteadyClock() = default;
    virtual TimePoint now() = 0;

    static std::shared_ptr<SteadyClock> get();
    static TimePoint currentTime() { return get()->now(); }
    static void install(std::shared_ptr<SteadyClock> clock); // null restores the system clock
};

// Calls `tick` every `period` on the thread that owns the driver's loop.
class TimerDriver {
public:
    virtual ~TimerDriver() = default;
    virtual void start(std::chrono::milliseconds period, std::function<void()> tick) = 0;
    virtual void stop() = 0;

    using Factory = std::function<std::unique_ptr<TimerDriver>()>;
    static std::unique_ptr<TimerDriver> create();
    static void installFactory(Factory factory); // empty restores the default
};

// Default when no message loop exists (headless, command-line tools): never ticks.
class IdleTimerDriver : public TimerDriver {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void stop() override {}
};

} // namespace Vudarar
