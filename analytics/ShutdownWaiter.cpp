#include "analytics/ShutdownWaiter.h"

namespace Analytics::PostHog {

std::uint32_t SystemShutdownWaiter::millisecondCounter()
{
    return juce::Time::getMillisecondCounter();
}

bool SystemShutdownWaiter::waitFor(juce::WaitableEvent& finished, int timeoutMs)
{
    return finished.wait(timeoutMs);
}

} // namespace Analytics::PostHog
