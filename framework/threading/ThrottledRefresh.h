#pragma once
// Base of objects whose user interface is refreshed at most once per interval
// on the main timer. UI thread only.

#include "framework/threading/MainTimer.h"

namespace Vudarar {

class ThrottledRefresh {
public:
    static constexpr unsigned kDefaultRefreshIntervalMs = 102;

    explicit ThrottledRefresh(MainTimer* timer = nullptr, unsigned intervalMs = kDefaultRefreshIntervalMs);
    virtual ~ThrottledRefresh() = default;

    // Asks for a refresh after the interval; requests while one is pending do
    // nothing. Nothing without a timer or with an interval of 0.
    void scheduleRefresh();

    // Answers whether to refresh again after another interval.
    virtual bool refresh() = 0;

    void setRefreshTimer(MainTimer* timer);
    void setRefreshInterval(unsigned intervalMs);
    bool isRefreshPending() const { return refreshCall.isScheduled(); }

protected:
    MainTimer::CallID refreshCall;
    MainTimer* refreshTimer;
    unsigned refreshIntervalMs;

private:
    bool runRefresh(void*&) { return refresh(); }
};

} // namespace Vudarar
