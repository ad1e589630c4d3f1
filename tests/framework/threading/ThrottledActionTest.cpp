#include "framework/threading/ThrottledAction.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Vudarar;
using Felu::Test::ScopedManualTime;
using std::chrono::milliseconds;

namespace {

constexpr unsigned kDelayMs = 100;

class CountingAction : public ThrottledAction {
public:
    using ThrottledAction::ThrottledAction;
    void run() override
    {
        ++runs;
        if (throwOnRun)
            throw std::runtime_error("failing action");
        if (retriggerOnce) {
            retriggerOnce = false;
            trigger(kDelayMs);
        }
    }
    int runs = 0;
    bool throwOnRun = false;
    bool retriggerOnce = false;
};

} // namespace

TEST(ThrottledAction, RunsOnceTheDelayAfterTheLastTrigger)
{
    ScopedManualTime time;
    MainTimer timer(10);
    CountingAction action(&timer);
    for (int move = 0; move < 10; ++move) {
        action.trigger(kDelayMs);
        time.advanceAndTick(milliseconds(9));
    }
    EXPECT_EQ(action.runs, 0);
    EXPECT_TRUE(action.isPending());
    time.advanceAndTick(milliseconds(90));
    EXPECT_EQ(action.runs, 0) << "99 ms after the last trigger";
    time.advanceAndTick(milliseconds(1));
    EXPECT_EQ(action.runs, 1);
    EXPECT_FALSE(action.isPending());
    time.advanceAndTick(milliseconds(500));
    EXPECT_EQ(action.runs, 1) << "one-shot";
}

TEST(ThrottledAction, CancelAndDestructionDropThePendingCall)
{
    ScopedManualTime time;
    MainTimer timer(10);
    CountingAction kept(&timer);
    kept.trigger(kDelayMs);
    kept.cancel();
    EXPECT_FALSE(kept.isPending());
    {
        auto dropped = std::make_unique<CountingAction>(&timer);
        dropped->trigger(kDelayMs);
    }
    time.advanceAndTick(milliseconds(200));
    EXPECT_EQ(kept.runs, 0);

    kept.trigger(kDelayMs); // usable again after a cancel
    time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(kept.runs, 1);
}

TEST(ThrottledAction, AFailingActionEndsItsCallAndLeavesTheTimerRunning)
{
    ScopedManualTime time;
    MainTimer timer(10);
    CountingAction failing(&timer);
    failing.throwOnRun = true;
    CountingAction other(&timer);
    failing.trigger(kDelayMs);
    other.trigger(kDelayMs);
    time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(failing.runs, 1);
    EXPECT_EQ(other.runs, 1);
    EXPECT_FALSE(failing.isPending());
    time.advanceAndTick(milliseconds(300));
    EXPECT_EQ(failing.runs, 1) << "a throwing action is not repeated";
}

TEST(ThrottledAction, AnActionThatTriggersAgainRunsOnceMore)
{
    ScopedManualTime time;
    MainTimer timer(10);
    CountingAction action(&timer);
    action.retriggerOnce = true;
    action.trigger(kDelayMs);
    time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(action.runs, 1);
    EXPECT_TRUE(action.isPending());
    time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(action.runs, 2);
    EXPECT_FALSE(action.isPending());
}

TEST(ThrottledAction, WithoutATimerTheActionRunsAtOnce)
{
    CountingAction action(nullptr);
    action.trigger(kDelayMs);
    EXPECT_EQ(action.runs, 1);
    EXPECT_FALSE(action.isPending());
}

TEST(ThrottledAction, MovingToAnotherTimerDropsThePendingCall)
{
    ScopedManualTime time;
    MainTimer first(10);
    MainTimer second(10);
    CountingAction action(&first);
    action.trigger(kDelayMs);
    action.setTimer(&second);
    EXPECT_FALSE(action.isPending());
    EXPECT_EQ(action.getTimer(), &second);
    action.trigger(kDelayMs);
    time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(action.runs, 1);
}
