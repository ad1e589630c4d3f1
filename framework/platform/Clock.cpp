/*
 * Supplies the process-wide steady clock and new timer drivers, each through a slot whose content
 * can be replaced at run time.
 */
#include "framework/platform/Clock.h"

#include "framework/platform/ServiceSlot.h"

namespace Vudarar {
namespace {

class SystemSteadyClock : public SteadyClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
};

namespace ClockHelpers {
ServiceSlot<SteadyClock>& slot()
{
    static ServiceSlot<SteadyClock> s(std::make_shared<SystemSteadyClock>());
    return s;
}
} // namespace ClockHelpers

struct FactoryHolder {
    TimerDriver::Factory factory;
};

ServiceSlot<FactoryHolder>& factorySlot()
{
    static ServiceSlot<FactoryHolder> s(std::make_shared<FactoryHolder>());
    return s;
}

} // namespace

std::shared_ptr<SteadyClock> SteadyClock::get() { return ClockHelpers::slot().get(); }

void SteadyClock::install(std::shared_ptr<SteadyClock> clock) { ClockHelpers::slot().install(std::move(clock)); }

std::unique_ptr<TimerDriver> TimerDriver::create()
{
    // The local pointer keeps this factory alive through the call, even if another one is
    // installed meanwhile.
    const auto holder = factorySlot().get();
    if (holder->factory)
        if (auto driver = holder->factory())
            return driver;
    // Reached with no factory or with one that returned null, so create() itself never answers
    // null.
    return std::make_unique<IdleTimerDriver>();
}

void TimerDriver::installFactory(Factory factory)
{
    // An empty factory is passed on as null, which brings back the slot's default holder.
    factorySlot().install(factory ? std::make_shared<FactoryHolder>(FactoryHolder { std::move(factory) }) : nullptr);
}

} // namespace Vudarar
