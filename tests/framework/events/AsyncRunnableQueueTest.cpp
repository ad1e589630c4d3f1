/*
 * Tests a queue that carries runnables and events to the UI thread, where a main timer tick drains
 * it. Manual time drives the timer, and the fixture makes the test's own thread the UI thread, so
 * ticks and drains happen exactly where a test asks for them. Posting passes ownership to the
 * queue, which deletes a runnable after running it, on refusal, or at its own destruction.
 * Counting runs and deletions separately tells these paths apart. A full ring treats threads
 * differently: the UI thread can drain it and go on, while a worker is refused.
 */
#include "framework/events/AsyncRunnableQueue.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::ScopedManualTime;
using Felu::Test::ScopedUiThread;

namespace {

constexpr std::chrono::milliseconds kTick { 100 };

// The counts are atomic because a refused runnable is deleted on the worker that posted it,
// possibly while the UI thread runs others.
struct Counters {
    std::atomic<int> runs { 0 };
    std::atomic<int> deletions { 0 };
};

class CountingRunnable : public Runnable {
public:
    explicit CountingRunnable(Counters& c, bool throws = false) : counters(c), throwing(throws) {}
    ~CountingRunnable() override { ++counters.deletions; }
    void run() override
    {
        // The run is counted before the throw, so a failing runnable still shows up as run.
        ++counters.runs;
        if (throwing)
            throw std::runtime_error("runnable failed");
    }

private:
    Counters& counters;
    bool throwing;
};

// The ring accepts one entry less than its capacity, so this is the number that fills it.
const std::uint32_t kHeld = MultipleWritersQueue<Runnable*>::kDefaultCapacity - 1;

void fill(HostRunnableQueue& queue, Counters& counters)
{
    for (std::uint32_t i = 0; i < kHeld; ++i)
        ASSERT_TRUE(queue.post(new CountingRunnable(counters)));
    // Accepted posts alone would not prove that the ring is full, since a UI-thread post on a full
    // ring drains it and then succeeds. The size shows that nothing was drained. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_EQ(queue.size(), kHeld);
}

class AsyncRunnableQueueTest : public ::testing::Test {
protected:
    ScopedManualTime time;
    ScopedUiThread ui;
    // The timer is declared before the queue that registers with it, so it is still there when the
    // queue is destroyed.
    MainTimer timer;
    HostRunnableQueue queue { timer };
    Counters counters;
};

} // namespace

TEST_F(AsyncRunnableQueueTest, DrainsOnEveryMainTimerTick)
{
    queue.post(new CountingRunnable(counters));
    // Posting from the UI thread does not run the runnable at once; it waits for the tick. A
    // single tick then runs everything queued, as the two posts below show.
    EXPECT_EQ(counters.runs, 0);
    time.advanceAndTick(kTick);
    EXPECT_EQ(counters.runs, 1);
    queue.post(new CountingRunnable(counters));
    queue.post(new CountingRunnable(counters));
    time.advanceAndTick(kTick);
    EXPECT_EQ(counters.runs, 3);
}

TEST_F(AsyncRunnableQueueTest, DeletesEachRunnableAfterItRunsAlsoWhenItThrows)
{
    // The failing runnable goes first, to show that its exception neither leaves drain nor keeps
    // the next one from running. It also counts towards the number drained.
    queue.post(new CountingRunnable(counters, true));
    queue.post(new CountingRunnable(counters));
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(counters.runs, 2);
    EXPECT_EQ(counters.deletions, 2);
    EXPECT_EQ(queue.drain(), 0u);
}

// A worker can neither run the queued work itself nor wait for room. The refused runnable is
// deleted by post, so the caller must not touch or delete it after a false result.
TEST_F(AsyncRunnableQueueTest, WorkerPostOnAFullRingIsRefusedAtOnce)
{
    fill(queue, counters);
    bool accepted = true;
    std::thread worker([&] { accepted = queue.post(new CountingRunnable(counters)); });
    worker.join();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(counters.deletions, 1);
    EXPECT_EQ(counters.runs, 0);
    EXPECT_EQ(queue.getRefusedCount(), 1u);
    EXPECT_EQ(queue.size(), kHeld);
}

TEST_F(AsyncRunnableQueueTest, UiThreadPostOnAFullRingDrainsFirstThenQueues)
{
    fill(queue, counters);
    EXPECT_TRUE(queue.post(new CountingRunnable(counters)));
    // All earlier entries run inside the post call, in order to make room. The new one is only
    // queued, which leaves a size of 1.
    EXPECT_EQ(counters.runs, static_cast<int>(kHeld));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.getRefusedCount(), 0u);
}

TEST(AsyncRunnableQueue, RunnablesLeftAtDestructionAreDeletedWithoutRunning)
{
    ScopedManualTime time;
    MainTimer timer;
    Counters counters;
    {
        // The inner scope ends the queue before the counters and the timer, so both can be checked
        // afterwards.
        HostRunnableQueue queue(timer);
        queue.post(new CountingRunnable(counters));
        queue.post(new CountingRunnable(counters));
    }
    EXPECT_EQ(counters.runs, 0);
    EXPECT_EQ(counters.deletions, 2);
    time.advanceAndTick(kTick); // the drain call ended with the queue
    EXPECT_EQ(timer.getNumCalls(), 0u);
}

// After a flush, posts are still accepted but stay queued through ticks until the timer is started
// again.
TEST_F(AsyncRunnableQueueTest, FlushRunsTheQueueNowAndStopsTheTimerUntilStartTimer)
{
    queue.post(new CountingRunnable(counters));
    EXPECT_EQ(queue.flush(), 1u);
    EXPECT_EQ(counters.runs, 1);
    queue.post(new CountingRunnable(counters));
    time.advanceAndTick(kTick);
    EXPECT_EQ(counters.runs, 1);
    queue.startTimer();
    // A second start must not register a second timer call; the count checked below stays at 1.
    queue.startTimer();
    time.advanceAndTick(kTick);
    EXPECT_EQ(counters.runs, 2);
    EXPECT_EQ(timer.getNumCalls(), 1u);
}

TEST_F(AsyncRunnableQueueTest, PostEventFollowsTheEnabledFlagThreadAndForce)
{
    struct Case {
        const char* name;
        bool enabled;
        bool fromWorker;
        bool force;
        int callsAtOnce;
        int callsAfterDrain;
    };
    // Only an unforced post from the UI thread calls the event directly. Force or a worker thread
    // defers the call to the next drain, and a disabled event is not called at all.
    const Case cases[] = {
        { "disabled", false, false, false, 0, 0 },
        { "disabled, from a worker", false, true, false, 0, 0 },
        { "UI thread", true, false, false, 1, 1 },
        { "UI thread, forced", true, false, true, 0, 1 },
        { "worker", true, true, false, 0, 1 },
        { "worker, forced", true, true, true, 0, 1 },
    };
    for (const auto& c : cases) {
        // The event has to outlive the tick below, because a deferred post refers to it when it is
        // drained.
        picoevents::Event<float> event;
        std::vector<float> values;
        auto id = event.addCallback([&](float v) { values.push_back(v); });
        event.setEnabled(c.enabled);
        if (c.fromWorker) {
            std::thread worker([&] { queue.postEvent(event, 1.5f, c.force); });
            // Joining comes before the values are read, since the vector has no locking of its
            // own.
            worker.join();
        } else {
            queue.postEvent(event, 1.5f, c.force);
        }
        EXPECT_EQ(static_cast<int>(values.size()), c.callsAtOnce) << c.name;
        time.advanceAndTick(kTick);
        EXPECT_EQ(static_cast<int>(values.size()), c.callsAfterDrain) << c.name;
        if (!values.empty()) {
            EXPECT_EQ(values.back(), 1.5f) << c.name;
        }
    }
}

TEST_F(AsyncRunnableQueueTest, PostedEventsCarryCopiesOfTheirArguments)
{
    picoevents::Event<const std::string&> named;
    picoevents::Event<std::string&> filled;
    picoevents::Event<> bare;
    picoevents::Event<const std::string&, int> pair;
    std::vector<std::string> seen;
    auto a = named.addCallback([&](const std::string& text) { seen.push_back(text); });
    auto b = filled.addCallback([&](std::string& text) {
        seen.push_back(text);
        // The callback receives the queued copy, so this write is harmless even though the
        // caller's string no longer exists by then.
        text = "written";
    });
    auto c = bare.addCallback([&] { seen.push_back("bare"); });
    auto d = pair.addCallback([&](const std::string& text, int n) { seen.push_back(text + std::to_string(n)); });
    {
        std::string text = "tempo";
        // The post is forced because an unforced one on the UI thread would call the event at once
        // and copying would not be tested.
        queue.postEvent(named, text, true);
        std::string out = "query";
        queue.postEvent(filled, out, true);
        queue.postEvent(bare, true);
        queue.post(new PicoeventRunnableAdaptor<const std::string&, int>(pair, text, 3));
        // Changing both strings before the drain, and then leaving their scope, proves that the
        // queue kept its own values: the callbacks still see "tempo" and "query".
        text = "changed";
        out.clear();
    }
    time.advanceAndTick(kTick);
    EXPECT_EQ(seen, (std::vector<std::string> { "tempo", "query", "bare", "tempo3" }));
}

// The enabled flag is checked again at the drain, so disabling an event also cancels calls that
// are already queued.
TEST_F(AsyncRunnableQueueTest, PostedEventIsSkippedWhenDisabledBeforeTheDrain)
{
    picoevents::Event<int> event;
    int calls = 0;
    auto id = event.addCallback([&](int) { ++calls; });
    queue.postEvent(event, 1, true);
    event.setEnabled(false);
    time.advanceAndTick(kTick);
    EXPECT_EQ(calls, 0);
}

TEST_F(AsyncRunnableQueueTest, WorkerPostEventOnAFullRingIsRefused)
{
    fill(queue, counters);
    picoevents::Event<int> event;
    int calls = 0;
    auto id = event.addCallback([&](int) { ++calls; });
    bool accepted = true;
    std::thread worker([&] { accepted = queue.postEvent(event, 1); });
    worker.join();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(queue.getRefusedCount(), 1u);
    // Draining afterwards shows that the refused event was not queued behind the others.
    queue.drain();
    EXPECT_EQ(calls, 0);
}

// Three workers post 9000 runnables while this thread ticks. Some may meet a full ring, so the
// test does not fix how many are accepted, only that the totals add up.
TEST(AsyncRunnableQueueConcurrency, WorkersPostWhileTheUiThreadTicks)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    MainTimer timer;
    Counters counters;
    constexpr int kWorkers = 3;
    constexpr int kPosts = 3000;
    {
        HostRunnableQueue queue(timer);
        std::atomic<int> done { 0 };
        std::atomic<int> accepted { 0 };
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&] {
                for (int i = 0; i < kPosts; ++i)
                    if (queue.post(new CountingRunnable(counters)))
                        ++accepted;
                ++done;
            });
        // Ticking continues until the workers have made their last post, so the ring is emptied
        // while they write to it.
        while (done.load() < kWorkers)
            time.advanceAndTick(kTick);
        for (auto& t : workers)
            t.join();
        // Posts made after the last tick of the loop may still be queued. The run count equals the
        // accepted count only after the joins and this final drain, because a runnable can run
        // before its worker has counted it.
        time.advanceAndTick(kTick);
        EXPECT_EQ(counters.runs, accepted.load());
        EXPECT_EQ(static_cast<std::uint64_t>(accepted.load()) + queue.getRefusedCount(),
                  static_cast<std::uint64_t>(kWorkers * kPosts));
    }
    // Accepted and refused runnables alike must be deleted exactly once, which makes 9000 in all.
    EXPECT_EQ(counters.deletions, kWorkers * kPosts);
}
