/*
 * Lets a test stand in for the framework's steady clock and timer drivers, so time moves only when
 * the test moves it. The scope object installs one shared clock and a factory; each driver the
 * factory makes is listed in a registry and takes itself off when destroyed. advanceAndTick moves
 * the clock before firing the listed drivers, so a tick that reads the clock sees the new time.
 */
#include "tests/support/ManualClock.h"

namespace Felu::Test {

ManualClock::TimePoint ManualClock::now()
{
    return TimePoint(std::chrono::nanoseconds(elapsed.load()));
}

void ManualClock::advance(std::chrono::nanoseconds step) { elapsed.fetch_add(step.count()); }

void ManualTimerDriver::start(std::chrono::milliseconds period, std::function<void()> newTick)
{
    currentPeriod = period;
    tick = std::move(newTick);
}

void ManualTimerDriver::stop() { tick = nullptr; }

void ManualTimerDriver::fire()
{
    if (tick) {
        // The tick may call stop() or start(), which would replace the std::function while it is
        // still running, so a copy is called.
        auto copy = tick;
        copy();
    }
}

// Drivers die with their owners; the registry only hears of it through a
// tracking wrapper, so it never fires a destroyed driver.
struct ScopedManualTime::Registry {
    mutable std::mutex mutex;
    std::vector<ManualTimerDriver*> live;
};

namespace {

class TrackedDriver : public ManualTimerDriver {
public:
    explicit TrackedDriver(std::weak_ptr<void> registryLink, std::function<void(ManualTimerDriver*)> onDestroy)
        : link(std::move(registryLink)), forget(std::move(onDestroy))
    {
    }
    ~TrackedDriver() override
    {
        if (!link.expired())
            forget(this);
    }

private:
    std::weak_ptr<void> link;
    std::function<void(ManualTimerDriver*)> forget;
};

} // namespace

ScopedManualTime::ScopedManualTime()
    : manualClock(std::make_shared<ManualClock>()), registry(std::make_shared<Registry>())
{
    Vudarar::SteadyClock::install(manualClock);
    // The factory and its drivers hold the registry weakly, so a driver that outlives the scope
    // does not keep it alive and skips its removal.
    std::weak_ptr<Registry> weak = registry;
    Vudarar::TimerDriver::installFactory([weak]() -> std::unique_ptr<Vudarar::TimerDriver> {
        auto reg = weak.lock();
        if (!reg)
            return nullptr;
        auto driver = std::make_unique<TrackedDriver>(std::weak_ptr<void>(reg), [weak](ManualTimerDriver* d) {
            if (auto r = weak.lock()) {
                std::lock_guard<std::mutex> lock(r->mutex);
                for (auto it = r->live.begin(); it != r->live.end(); ++it)
                    if (*it == d) {
                        r->live.erase(it);
                        break;
                    }
            }
        });
        std::lock_guard<std::mutex> lock(reg->mutex);
        reg->live.push_back(driver.get());
        return driver;
    });
}

ScopedManualTime::~ScopedManualTime()
{
    Vudarar::TimerDriver::installFactory(nullptr);
    Vudarar::SteadyClock::install(nullptr);
}

std::vector<ManualTimerDriver*> ScopedManualTime::drivers() const
{
    std::lock_guard<std::mutex> lock(registry->mutex);
    return registry->live;
}

ManualTimerDriver* ScopedManualTime::lastDriver() const
{
    std::lock_guard<std::mutex> lock(registry->mutex);
    return registry->live.empty() ? nullptr : registry->live.back();
}

void ScopedManualTime::advanceAndTick(std::chrono::milliseconds step)
{
    manualClock->advance(step);
    // drivers() returns a copy, so the registry mutex is free while a tick creates or destroys
    // drivers. A driver created by a tick is not in the copy and first fires on the next call.
    for (auto* driver : drivers()) {
        bool stillLive = false;
        {
            std::lock_guard<std::mutex> lock(registry->mutex);
            for (auto* live : registry->live)
                stillLive = stillLive || live == driver;
        }
        if (stillLive) // a tick may have destroyed a later driver
            driver->fire();
    }
}

} // namespace Felu::Test
