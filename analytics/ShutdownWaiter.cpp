/*
 * Supplies the shutdown waits with JUCE's millisecond counter and the plain wait on the signal.
 */
#include "analytics/ShutdownWaiter.h"

namespace Analytics::PostHog {

std::uint32_t SystemShutdownWaiter::millisecondCounter()
{
    return juce::Time::getMillisecondCounter();
}

bool SystemShutdownWaiter::waitForThreadEnd(int timeoutMs)
{
    return waitForSignal(timeoutMs);
}

} // namespace Analytics::PostHog
