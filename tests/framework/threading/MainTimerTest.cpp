#include "framework/threading/MainTimer.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::ScopedManualTime;
using std::chrono::milliseconds;

namespace {

constexpr milliseconds kTick { 100 };

MainTimer::Function counting(int& calls, bool answer = true)
{
    return [&calls, answer](void*&) {
        ++calls;
        return answer;
    };
}

class MainTimerTest : public ::testing::Test {
protected:
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            time.advanceAndTick(kTick);
    }

    ScopedManualTime time;
    MainTimer timer;
};

} // namespace

TEST(MainTimer, IntervalZeroAtConstructionMeans100Ms)
{
    ScopedManualTime time;
    struct Case {
        unsigned requested;
        long long expected;
    };
    for (const Case c : { Case { 0, 100 }, Case { 50, 50 } }) {
        MainTimer timer(c.requested);
        ASSERT_NE(time.lastDriver(), nullptr);
        EXPECT_TRUE(time.lastDriver()->running());
        EXPECT_EQ(time.lastDriver()->period().count(), c.expected);
        EXPECT_EQ(timer.getIntervalMs(), static_cast<unsigned>(c.expected));
    }
}

TEST_F(MainTimerTest, CallOf102MsSkipsTheFirstTickAndRunsOnTheSecond)
{
    int calls = 0;
    auto id = timer.scheduleCall(counting(calls), 102, "refresh");
    tick();
    EXPECT_EQ(calls, 0);
    tick();
    EXPECT_EQ(calls, 1);
    tick();
    EXPECT_EQ(calls, 1);
    tick();
    EXPECT_EQ(calls, 2);
}

TEST_F(MainTimerTest, IntervalZeroCallRunsOnEveryTick)
{
    int calls = 0;
    auto id = timer.scheduleCall(counting(calls), 0);
    tick(5);
    EXPECT_EQ(calls, 5);
}

TEST_F(MainTimerTest, AnswerFalseRunsOnceAndEmptiesTheHandle)
{
    int calls = 0;
    auto id = timer.scheduleCall(counting(calls, false), 0);
    EXPECT_TRUE(id.isScheduled());
    tick(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(id.isScheduled());
    EXPECT_EQ(timer.getNumCalls(), 0u);
}

TEST_F(MainTimerTest, UserDataIsHandedByReferenceAndKept)
{
    int marker = 0;
    std::vector<void*> seen;
    auto id = timer.scheduleCall(
        [&](void*& data) {
            seen.push_back(data);
            data = &seen;
            return true;
        },
        0, "", &marker);
    tick(2);
    EXPECT_EQ(seen, (std::vector<void*> { &marker, &seen }));
}

TEST_F(MainTimerTest, CallScheduledDuringAPassWaitsForTheNextPass)
{
    int inner = 0;
    MainTimer::CallID innerId;
    auto outer = timer.scheduleCall(
        [&](void*&) {
            innerId = timer.scheduleCall(counting(inner), 0);
            return false;
        },
        0);
    tick();
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(innerId.isScheduled());
    tick();
    EXPECT_EQ(inner, 1);
}

TEST_F(MainTimerTest, CancellingACallNotYetVisitedPreventsItsRun)
{
    struct Case {
        const char* name;
        int how; // 0 cancel(), 1 cancelCall, 2 destroy the handle, 3 move-assign over it
    };
    for (const Case c : { Case { "cancel", 0 }, Case { "cancelCall", 1 }, Case { "destroyed", 2 }, Case { "reassigned", 3 } }) {
        int later = 0;
        int other = 0;
        std::optional<MainTimer::CallID> victim;
        MainTimer::CallID spare;
        auto first = timer.scheduleCall(
            [&](void*&) {
                switch (c.how) {
                case 0: victim->cancel(); break;
                case 1: timer.cancelCall(*victim); break;
                case 2: victim.reset(); break;
                case 3: *victim = std::move(spare); break;
                }
                return false;
            },
            0);
        victim.emplace(timer.scheduleCall(counting(later), 0));
        spare = timer.scheduleCall(counting(other), 1000000);
        tick();
        EXPECT_EQ(later, 0) << c.name;
        tick();
        EXPECT_EQ(later, 0) << c.name;
        spare.cancel();
        victim.reset();
    }
    tick(); // cancelled entries are freed at the end of a pass
    EXPECT_EQ(timer.getNumCalls(), 0u);
}

TEST_F(MainTimerTest, TickFromInsideACallDoesNothing)
{
    MainTimer other;
    int nested = 0;
    int outerCalls = 0;
    auto nestedId = timer.scheduleCall(counting(nested), 0);
    auto nestedOther = other.scheduleCall(counting(nested), 0);
    auto outer = timer.scheduleCall(
        [&](void*&) {
            ++outerCalls;
            timer.runDueCalls();
            other.runDueCalls();
            return true;
        },
        0);
    timer.runDueCalls();
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(nested, 1); // only this timer's own run in its pass
    other.runDueCalls();
    EXPECT_EQ(nested, 2); // the guard is cleared after the pass
}

TEST_F(MainTimerTest, MoveAssignmentCancelsTheCallHeldBefore)
{
    int first = 0;
    int second = 0;
    auto id = timer.scheduleCall(counting(first), 0);
    id = timer.scheduleCall(counting(second), 0);
    tick(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

TEST_F(MainTimerTest, MovedHandleIsTheOneTheTimerEmpties)
{
    int calls = 0;
    auto original = timer.scheduleCall(counting(calls, false), 0);
    MainTimer::CallID moved(std::move(original));
    EXPECT_FALSE(original.isScheduled());
    EXPECT_TRUE(moved.isScheduled());
    tick();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(moved.isScheduled());
}

TEST_F(MainTimerTest, ThrowingCallCountsAsRunAndLaterCallsStillRun)
{
    int throwing = 0;
    int later = 0;
    auto failing = timer.scheduleCall(
        [&](void*&) -> bool {
            ++throwing;
            throw std::runtime_error("call failed");
        },
        150);
    auto after = timer.scheduleCall(counting(later), 0);
    tick(2); // due at 200 ms
    EXPECT_EQ(throwing, 1);
    EXPECT_EQ(later, 2);
    tick(); // 100 ms since its run: not due again yet
    EXPECT_EQ(throwing, 1);
    tick(); // 200 ms since its run
    EXPECT_EQ(throwing, 2);
    EXPECT_TRUE(failing.isScheduled());
    EXPECT_EQ(later, 4);
}

TEST_F(MainTimerTest, EmptyFunctionIsCancelledAndTheRestOfThePassRuns)
{
    int later = 0;
    auto empty = timer.scheduleCall(MainTimer::Function(), 0);
    auto after = timer.scheduleCall(counting(later), 0);
    tick();
    EXPECT_FALSE(empty.isScheduled());
    EXPECT_EQ(later, 1);
    EXPECT_EQ(timer.getNumCalls(), 1u);
}

TEST_F(MainTimerTest, CancelCallWithRunOnceRunsOutsideTheLock)
{
    int calls = 0;
    MainTimer::CallID rescheduled;
    auto id = timer.scheduleCall(
        [&](void*&) {
            ++calls;
            rescheduled = timer.scheduleCall(counting(calls), 0); // would deadlock under the lock
            return true;
        },
        1000);
    timer.cancelCall(id, true);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(id.isScheduled());
    EXPECT_TRUE(rescheduled.isScheduled());
    timer.cancelCall(id, true); // an empty handle: nothing
    EXPECT_EQ(calls, 1);
}

TEST_F(MainTimerTest, SetIntervalTakesEffectAtTheNextTick)
{
    int calls = 0;
    auto id = timer.scheduleCall(counting(calls), 1000);
    tick();
    EXPECT_EQ(calls, 0);
    timer.setInterval(id, 0);
    tick();
    EXPECT_EQ(calls, 1);
}

TEST_F(MainTimerTest, ScheduleWithAMemberFunction)
{
    struct Target {
        int calls = 0;
        bool onTick(void*&)
        {
            ++calls;
            return calls < 2;
        }
    } target;
    auto id = timer.scheduleCall(&target, &Target::onTick, 0, "member");
    tick(4);
    EXPECT_EQ(target.calls, 2);
}

TEST(MainTimerSanitized, HandleOutlivingItsTimerIsEmptyAndHarmless)
{
    ScopedManualTime time;
    MainTimer::CallID id;
    {
        MainTimer timer;
        int calls = 0;
        id = timer.scheduleCall(counting(calls), 0);
    }
    EXPECT_FALSE(id.isScheduled());
    id.cancel();
}

TEST(MainTimerConcurrency, WorkersScheduleAndCancelWhileTheUiThreadTicks)
{
    ScopedManualTime time;
    MainTimer timer;
    std::atomic<int> runs { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            while (!stop.load()) {
                auto id = timer.scheduleCall(
                    [&](void*&) {
                        ++runs;
                        return true;
                    },
                    0);
                auto other = timer.scheduleCall([](void*&) { return false; }, 0);
                id.cancel();
            }
        });
    for (int i = 0; i < 2000; ++i)
        time.advanceAndTick(kTick);
    stop.store(true);
    for (auto& t : workers)
        t.join();
    time.advanceAndTick(kTick);
    EXPECT_EQ(timer.getNumCalls(), 0u);
}
