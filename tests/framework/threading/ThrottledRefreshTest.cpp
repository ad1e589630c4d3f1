/*
 * Drives throttled refreshes with a hand-moved clock, so each tick happens at a known time. An
 * object asks for a refresh, the timer calls it back once the interval has passed, and its answer
 * decides whether the timer goes on. The tests count the callbacks and the calls still registered
 * with the timer.
 */
#include "framework/threading/ThrottledRefresh.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vudarar;
using Felu::Test::ScopedManualTime;
using std::chrono::milliseconds;

namespace {

// Counts the callbacks and gives keepGoing as the answer, so a test chooses between a single
// refresh and a repeating one.
class CountingRefresh : public ThrottledRefresh {
public:
    CountingRefresh(MainTimer* timer, unsigned intervalMs, bool again = false)
        : ThrottledRefresh(timer, intervalMs), keepGoing(again)
    {
    }
    bool refresh() override
    {
        ++refreshes;
        return keepGoing;
    }
    int refreshes = 0;
    bool keepGoing;
};

} // namespace

TEST(ThrottledRefresh, TwoRequestsWithinTheIntervalGiveOneRefresh)
{
    ScopedManualTime time;
    MainTimer timer;
    CountingRefresh object(&timer, ThrottledRefresh::kDefaultRefreshIntervalMs);
    object.scheduleRefresh();
    time.advanceAndTick(milliseconds(100));
    object.scheduleRefresh();
    EXPECT_EQ(object.refreshes, 0);
    // This is 200 ms after the first request but only 100 ms after the second: a repeated request
    // joins the pending refresh and does not put it off.
    time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(object.refreshes, 1);
    EXPECT_FALSE(object.isRefreshPending());
    time.advanceAndTick(milliseconds(500));
    EXPECT_EQ(object.refreshes, 1);

    object.scheduleRefresh(); // an answer of false lets the next request schedule again
    EXPECT_TRUE(object.isRefreshPending());
    time.advanceAndTick(milliseconds(200));
    EXPECT_EQ(object.refreshes, 2);
}

TEST(ThrottledRefresh, AnswerTrueKeepsRefreshingEveryInterval)
{
    ScopedManualTime time;
    MainTimer timer;
    CountingRefresh object(&timer, 100, true);
    object.scheduleRefresh();
    for (int i = 0; i < 3; ++i)
        time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(object.refreshes, 3);
}

TEST(ThrottledRefresh, NoTimerOrAZeroIntervalDisablesTheRefresh)
{
    ScopedManualTime time;
    MainTimer timer;
    CountingRefresh withoutTimer(nullptr, 102);
    CountingRefresh zeroInterval(&timer, 0);
    withoutTimer.scheduleRefresh();
    zeroInterval.scheduleRefresh();
    time.advanceAndTick(milliseconds(500));
    EXPECT_EQ(withoutTimer.refreshes + zeroInterval.refreshes, 0);
    EXPECT_EQ(timer.getNumCalls(), 0u);
}

TEST(ThrottledRefresh, DestroyedObjectLeavesNoPendingRefresh)
{
    ScopedManualTime time;
    MainTimer timer;
    auto object = std::make_unique<CountingRefresh>(&timer, 102);
    object->scheduleRefresh();
    // The object goes while its 102 ms interval is still running, so a call left in the timer
    // would reach a deleted object at the tick below.
    object.reset();
    time.advanceAndTick(milliseconds(300));
    EXPECT_EQ(timer.getNumCalls(), 0u);
}
