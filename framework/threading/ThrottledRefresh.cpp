/*
 * The handle refreshCall doubles as the pending flag, so a burst of requests shares the one call
 * already scheduled.
 */
#include "framework/threading/ThrottledRefresh.h"

namespace Vudarar {

ThrottledRefresh::ThrottledRefresh(MainTimer* timer, unsigned intervalMs)
    : refreshTimer(timer), refreshIntervalMs(intervalMs)
{
}

void ThrottledRefresh::scheduleRefresh()
{
    if (refreshTimer == nullptr || refreshIntervalMs == 0 || refreshCall.isScheduled())
        return;
    refreshCall = refreshTimer->scheduleCall(this, &ThrottledRefresh::runRefresh, refreshIntervalMs);
}

void ThrottledRefresh::setRefreshTimer(MainTimer* timer)
{
    // The held call belongs to the old timer, so a pending request is dropped here, not carried
    // over.
    if (timer != refreshTimer)
        refreshCall.cancel();
    refreshTimer = timer;
}

void ThrottledRefresh::setRefreshInterval(unsigned intervalMs)
{
    refreshIntervalMs = intervalMs;
    if (refreshTimer != nullptr)
        refreshTimer->setInterval(refreshCall, intervalMs);
}

} // namespace Vudarar
