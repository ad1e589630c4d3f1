/*
 * Tests a worker thread that runs a piece of work on request, using small subclasses whose run()
 * leaves traces the test can read. trigger() asks for a run, the worker thread executes it, and
 * waitUntilDone() returns once it is over and its plain fields can be read by the caller. Hooks in
 * the options replace the scheduling calls and can stop the worker before its loop. Gates hold a
 * thread at a chosen point, so the order of events does not depend on timing; they and the
 * counters are declared before the worker that refers to them.
 */
#include "engine/host/BackgroundProcessor.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/HeldWorkerGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <sched.h>
#endif

using Felu::Test::HeldWorkerGate;

namespace {

// Counts its runs in a counter that outlives it, and records the scheduling
// policy the work ran under.
class CountingWorker : public BackgroundProcessor {
public:
    // The counter is kept by reference, so it has to live until the worker has been joined.
    explicit CountingWorker(std::atomic<int>& counter, Options options = quietOptions())
        : BackgroundProcessor(std::move(options)), runs(counter)
    {
    }
    // The thread has to end here and not in the base destructor, because run() is virtual and uses
    // members of this class that are gone by then.
    ~CountingWorker() override { stop(); }

    // Keeps tests away from the machine's real-time settings unless they ask for them.
    static Options quietOptions()
    {
        Options options;
        // Answers as the system does when it denies the request, so the worker stays on its
        // default scheduling.
        options.scheduling.apply = [](std::thread::native_handle_type, int, int) { return EPERM; };
        return options;
    }

    // These fields are not atomic. The worker writes them in run(), and the owner may read or set
    // them only while no run is pending or active.
    int observedPolicy = -1;
    int producedValue = 0;
    bool throwNext = false;

protected:
    void run() override
    {
#if defined(__unix__) || defined(__APPLE__)
        sched_param param {};
        // Has to be asked inside run(), where pthread_self() is the worker's own thread.
        pthread_getschedparam(pthread_self(), &observedPolicy, &param);
#endif
        // Counted before the possible throw, so a failing run is included in both counts.
        ++producedValue;
        runs.fetch_add(1);
        if (throwNext) {
            // Cleared before the throw, so that only one run fails.
            throwNext = false;
            throw std::runtime_error("work failed");
        }
    }

private:
    std::atomic<int>& runs;
};

// The hook refers to the caller's gate. The test has to open it before the worker is destroyed, or
// the join would wait for a thread still held there.
BackgroundProcessor::Options gatedOptions(HeldWorkerGate& gate)
{
    auto options = CountingWorker::quietOptions();
    options.beforeLoop = [&gate] { gate.wait(); };
    return options;
}

} // namespace

TEST(BackgroundProcessor, WaitUntilDoneWithNothingTriggeredReturnsAtOnce)
{
    HeldWorkerGate gate;
    std::atomic<int> runs { 0 };
    CountingWorker worker(runs, gatedOptions(gate));
    // The worker is still held before its loop, so only the early return can end this wait.
    worker.waitUntilDone();
    // Lets the worker go so that its destructor can join it.
    gate.open();
    EXPECT_EQ(runs.load(), 0);
}

TEST(BackgroundProcessor, RunsTheWorkOncePerTriggerAndPublishesItsResults)
{
    std::atomic<int> runs { 0 };
    CountingWorker worker(runs);
    for (int round = 1; round <= 3; ++round) {
        worker.trigger();
        worker.waitUntilDone();
        EXPECT_EQ(worker.producedValue, round);
    }
    EXPECT_EQ(runs.load(), 3);
}

TEST(BackgroundProcessor, GoesOnAfterAThrowingRun)
{
    std::atomic<int> runs { 0 };
    CountingWorker worker(runs);
    worker.throwNext = true;
    worker.trigger();
    worker.waitUntilDone();
    // A second run is possible only if the exception was caught on the worker thread and the first
    // wait was still released.
    worker.trigger();
    worker.waitUntilDone();
    EXPECT_EQ(runs.load(), 2);
}

TEST(BackgroundProcessor, PriorityIsNineTenthsIntoTheRange)
{
    struct Case { int min; int max; int expected; };
    // The result is the minimum plus nine tenths of the span, with the fraction dropped: 1..99
    // gives 1 + 88.2, so 89, and 15..47 gives 15 + 28.8, so 43. A span of zero gives the minimum
    // itself.
    const Case cases[] = { { 1, 99, 89 }, { 0, 99, 89 }, { 1, 1, 1 }, { 15, 47, 43 }, { 0, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(BackgroundProcessor::priorityInRange(c.min, c.max), c.expected) << c.min << ".." << c.max;
}

#if defined(__unix__) || defined(__APPLE__)

TEST(BackgroundProcessor, AsksRoundRobinForPriorityFromItsOwnRange)
{
    std::atomic<int> runs { 0 };
    std::vector<int> rangePolicies;
    int appliedPolicy = -1;
    int appliedPriority = -1;
    BackgroundProcessor::Options options;
    // The default policy's 0..0 range must not be the one consulted.
    options.scheduling.priorityMin = [&](int policy) {
        rangePolicies.push_back(policy);
        return policy == SCHED_RR ? 1 : 0;
    };
    options.scheduling.priorityMax = [&](int policy) {
        rangePolicies.push_back(policy);
        return policy == SCHED_RR ? 99 : 0;
    };
    options.scheduling.apply = [&](std::thread::native_handle_type, int policy, int priority) {
        appliedPolicy = policy;
        appliedPriority = priority;
        return 0;
    };
    CountingWorker worker(runs, std::move(options));

    // Nothing is triggered or waited for before these checks, so the scheduling request has to be
    // complete when the constructor returns. The two entries are one query for the minimum and one
    // for the maximum.
    EXPECT_EQ(rangePolicies, (std::vector<int> { SCHED_RR, SCHED_RR }));
    EXPECT_EQ(appliedPolicy, SCHED_RR);
    EXPECT_EQ(appliedPriority, 89);
    EXPECT_EQ(worker.requestedPriority(), 89);
    EXPECT_TRUE(worker.realTimeScheduling());
}

TEST(BackgroundProcessor, KeepsDefaultSchedulingWhenTheRequestFails)
{
    struct Case { const char* what; int min; int error; bool applyCalled; };
    // In the first row the range is readable and the request itself is denied. In the second the
    // minimum is -1, the error answer of the system's range query, so apply must not be called
    // even though it would have succeeded.
    const Case cases[] = {
        { "refused request", 1, EPERM, true },
        { "unreadable range", -1, 0, false },
    };
    // The policy of the test's own thread is the reference: a worker whose request failed is
    // expected to run under the same one.
    int ownPolicy = -1;
    sched_param ownParam {};
    pthread_getschedparam(pthread_self(), &ownPolicy, &ownParam);

    for (const auto& c : cases) {
        std::atomic<int> runs { 0 };
        bool applyCalled = false;
        BackgroundProcessor::Options options;
        options.scheduling.priorityMin = [&](int) { return c.min; };
        options.scheduling.priorityMax = [&](int) { return 99; };
        options.scheduling.apply = [&](std::thread::native_handle_type, int, int) {
            applyCalled = true;
            return c.error;
        };
        CountingWorker worker(runs, std::move(options));
        worker.trigger();
        worker.waitUntilDone();

        EXPECT_EQ(applyCalled, c.applyCalled) << c.what;
        EXPECT_FALSE(worker.realTimeScheduling()) << c.what;
        EXPECT_EQ(runs.load(), 1) << c.what;
        EXPECT_EQ(worker.observedPolicy, ownPolicy) << c.what;
    }
}

#endif

TEST(BackgroundProcessor, RunsWithTheSystemSchedulingWhateverItGrants)
{
    std::atomic<int> runs { 0 };
    // Uses the real system calls, whose outcome depends on the machine and its privileges, so only
    // the run itself is checked.
    CountingWorker worker(runs, BackgroundProcessor::Options {});
    worker.trigger();
    worker.waitUntilDone();
    EXPECT_EQ(runs.load(), 1);
}

TEST(BackgroundProcessor, TriggerAndWaitAllocateNothing)
{
    std::atomic<int> runs { 0 };
    CountingWorker worker(runs);
    // Counting starts after the worker exists, which leaves out what building it and starting its
    // thread allocate.
    Felu::Test::CountingAllocator::Scope scope;
    for (int round = 0; round < 16; ++round) {
        worker.trigger();
        worker.waitUntilDone();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(runs.load(), 16);
}

TEST(BackgroundProcessorConcurrency, TwoTriggersBeforeTheWorkerWakesRunTheWorkOnce)
{
    HeldWorkerGate gate;
    std::atomic<int> runs { 0 };
    CountingWorker worker(runs, gatedOptions(gate));
    // The worker is held before its loop, so both requests are in place before it looks for one,
    // and they merge into a single run.
    worker.trigger();
    worker.trigger();
    gate.open();
    worker.waitUntilDone();
    EXPECT_EQ(runs.load(), 1);
}

TEST(BackgroundProcessorConcurrency, DestroyingWhileTheWorkerWaitsJoinsWithoutRunningTheWork)
{
    std::atomic<int> runs { 0 };
    HeldWorkerGate entered;
    auto options = CountingWorker::quietOptions();
    // Here the gate works the other way round: the worker opens it on reaching its loop and the
    // test waits for that before destroying it.
    options.beforeLoop = [&entered] { entered.open(); };
    {
        CountingWorker worker(runs, std::move(options));
        entered.wait();
    }
    EXPECT_EQ(runs.load(), 0);
}

TEST(BackgroundProcessorConcurrency, DestroyingRightAfterTriggerRunsTheWorkAtMostOnce)
{
    // Whether the work starts before the destructor stops the thread is a race, so both 0 and 1
    // runs are valid. Repeating it gives both orders a chance to occur.
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::atomic<int> runs { 0 };
        {
            CountingWorker worker(runs);
            worker.trigger();
        }
        EXPECT_LE(runs.load(), 1) << "attempt " << attempt;
    }
}

TEST(BackgroundProcessorConcurrency, OwnerThreadLoopingTriggerAndWaitRunsOncePerRound)
{
    constexpr int kRounds = 2000;
    std::atomic<int> runs { 0 };
    CountingWorker worker(runs);
    int mismatches = 0;
    // The thread that triggers and waits is not the one that built the worker. It alone writes
    // mismatches, and the join orders those writes before the check below.
    std::thread owner([&] {
        for (int round = 1; round <= kRounds; ++round) {
            worker.trigger();
            worker.waitUntilDone();
            // Written by the worker without atomics: the wait must publish it.
            if (worker.producedValue != round)
                ++mismatches;
        }
    });
    owner.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(runs.load(), kRounds);
}

namespace {

// Holds each run until the test opens its gate, so that the owner acts while a run is in flight.
class HeldWorker : public BackgroundProcessor {
public:
    HeldWorker(HeldWorkerGate& started, HeldWorkerGate& release)
        : BackgroundProcessor(CountingWorker::quietOptions()), started(started), release(release)
    {
    }
    // Ends the thread before the counter and the gate references used by run() go away.
    ~HeldWorker() override { stop(); }
    std::atomic<int> runs { 0 };

protected:
    void run() override
    {
        // Announces the run before blocking, so a test that waits for started knows the work is in
        // flight and not yet counted.
        started.open();
        release.wait();
        runs.fetch_add(1);
    }

private:
    HeldWorkerGate& started;
    HeldWorkerGate& release;
};

} // namespace

TEST(BackgroundProcessorConcurrency, TriggerAndBusyCheckReturnWhileARunHoldsTheWorker)
{
    HeldWorkerGate started, release;
    HeldWorker worker(started, release);
    EXPECT_FALSE(worker.isBusy());
    worker.trigger();
    started.wait();
    // The run holds the worker's mutex: these must neither lock nor wait.
    EXPECT_TRUE(worker.isBusy());
    // Blocking here would hang the test, since this same thread opens release further down.
    worker.trigger();
    EXPECT_TRUE(worker.isBusy());
    release.open();
    worker.waitUntilDone();
    EXPECT_FALSE(worker.isBusy());
    EXPECT_EQ(worker.runs.load(), 1) << "the request made during the run merged into it";
}

// A worker built with the default options while a job hold is installed keeps each job in flight
// at the hold (busy, the work not run) until the hold lets go; one built once the hold is removed
// runs its jobs straight through.
TEST(BackgroundProcessorConcurrency, WorkersBuiltWithTheDefaultsHoldEachJobAtTheJobHoldInstalledThen)
{
    const auto quietDefaults = [] {
        BackgroundProcessor::Options options = BackgroundProcessor::defaultOptions();
        options.scheduling = CountingWorker::quietOptions().scheduling;
        return options;
    };
    // Shared between the installed hold and the opener below, so the gate exists for as long as
    // either may use it.
    auto release = std::make_shared<HeldWorkerGate>();
    HeldWorkerGate entered;
    BackgroundProcessor::installDefaultJobHold([release, &entered] {
        entered.open();
        release->wait();
    });
    std::atomic<int> heldRuns { 0 };
    std::atomic<int> freeRuns { 0 };
    // The hold is picked up when the options are made, so removing it on the next line does not
    // free this worker.
    CountingWorker held(heldRuns, quietDefaults());
    BackgroundProcessor::installDefaultJobHold(nullptr);
    CountingWorker free(freeRuns, quietDefaults());
    // Let go before the workers are joined, on every way out.
    const Felu::Test::HeldWorkerGateOpener opener { release };

    held.trigger();
    entered.wait();
    EXPECT_TRUE(held.isBusy());
    EXPECT_EQ(heldRuns.load(), 0);
    // The second worker finishes while the first is still held, so the hold belongs to a worker
    // and not to all of them.
    free.trigger();
    free.waitUntilDone();
    EXPECT_EQ(freeRuns.load(), 1);
    release->open();
    held.waitUntilDone();
    EXPECT_EQ(heldRuns.load(), 1);
}
