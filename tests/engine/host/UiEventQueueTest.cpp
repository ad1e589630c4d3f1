/*
 * Posts hub events and runnables from a worker thread and checks that they run later, on the
 * thread that ticks the timer or drains the queue. The path is postEvent() or post() on the
 * worker, then a timer tick, flush() or dispatch() on the test's thread, which fires the event to
 * its subscribers. Time is moved by hand, so nothing is delivered until a test asks for it. The
 * tests also cover the pause after a flush, subscribers that throw, and entries still queued at
 * the end.
 */
#include "engine/host/PluginEvents.h"

#include "framework/events/AsyncRunnableQueue.h"
#include "framework/threading/MainTimer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Felu::Test::ScopedManualTime;
using Felu::Test::ScopedUiThread;

namespace {

// One full timer interval, so a single advance makes the timer due.
constexpr std::chrono::milliseconds kTick { Vudarar::MainTimer::kDefaultIntervalMs };

// Kept outside the runnable, because the queue deletes the runnable and its own fields go with it.
struct Counters {
    int runs = 0;
    int deletions = 0;
};

class CountingRunnable : public Vudarar::Runnable {
public:
    explicit CountingRunnable(Counters& c, bool throws = false) : counters(c), throwing(throws) {}
    // Counting in the destructor shows that the queue, which owns a posted runnable, has deleted
    // it.
    ~CountingRunnable() override { ++counters.deletions; }
    void run() override
    {
        // Counted before the throw, so a failing run is counted too.
        ++counters.runs;
        if (throwing)
            throw std::runtime_error("runnable failed");
    }

private:
    Counters& counters;
    bool throwing;
};

class UiEventQueueTest : public ::testing::Test {
protected:
    // Runs `post` on a thread that is not the UI thread and waits for it.
    template <typename Function>
    static void fromWorker(Function post)
    {
        std::thread worker(post);
        // After the join everything is in the queue, and the test can read shared variables
        // without a lock.
        worker.join();
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    PluginEvents hub;
    Vudarar::MainTimer timer;
    // Declared after the timer it is attached to, so it is destroyed before it.
    Vudarar::HostRunnableQueue queue { timer };
    picoevents::ScopedCallbacksHolder holder;
    Counters counters;
};

} // namespace

TEST_F(UiEventQueueTest, EachAdaptorTypePostedFromAnotherThreadReachesItsSubscribersAtTheNextTick)
{
    std::vector<std::string> seen;
    holder.subscribe(hub.evaluateScript, [&seen](std::string& text) {
        seen.push_back("script " + text);
        text = "result";
    });
    holder.subscribe(hub.pluginRemoved, [&seen](const std::string& uid) { seen.push_back("removed " + uid); });
    holder.subscribe(hub.patchFormatUpgrade, [&seen](int version) { seen.push_back("upgrade " + std::to_string(version)); });
    holder.subscribe(hub.tempoChanged, [&seen](float bpm) { seen.push_back("tempo " + std::to_string(bpm)); });
    // A made-up address that is only compared, never dereferenced.
    auto* const instrument = reinterpret_cast<VorInstrument*>(std::uintptr_t { 0x40 });
    holder.subscribe(hub.instrumentUpdated, [&seen, instrument](VorInstrument* updated) {
        seen.push_back(updated == instrument ? "instrument" : "other instrument");
    });

    std::string script = "plugin.reload()";
    fromWorker([&] {
        EXPECT_TRUE(queue.postEvent(hub.evaluateScript, script));
        // This temporary is gone long before the tick, so the queue must hold a copy of its own.
        EXPECT_TRUE(queue.postEvent(hub.pluginRemoved, std::string("layer1.osc")));
        EXPECT_TRUE(queue.postEvent(hub.patchFormatUpgrade, 3));
        EXPECT_TRUE(queue.postEvent(hub.tempoChanged, 121.5f));
        EXPECT_TRUE(queue.postEvent(hub.instrumentUpdated, instrument));
    });
    // Posting alone runs no subscriber, neither on the worker nor here.
    EXPECT_TRUE(seen.empty());

    time.advanceAndTick(kTick);
    EXPECT_EQ(seen, (std::vector<std::string> { "script plugin.reload()", "removed layer1.osc", "upgrade 3",
                                                "tempo 121.500000", "instrument" }));
    // The queued copy took the result; the poster's text is untouched.
    EXPECT_EQ(script, "plugin.reload()");
}

TEST_F(UiEventQueueTest, FlushDeliversQueuedEventsAtOnceAndNothingMoreUntilStartTimer)
{
    std::vector<std::string> presets;
    holder.subscribe(hub.presetRequiresUpdate, [&presets](const std::string& name) { presets.push_back(name); });

    fromWorker([&] {
        queue.postEvent(hub.presetRequiresUpdate, std::string("Perinth"));
        queue.postEvent(hub.presetRequiresUpdate, std::string("Ombra"));
        queue.post(new CountingRunnable(counters));
    });
    // Delivers without any time passing, in the order of posting.
    queue.flush();
    EXPECT_EQ(presets, (std::vector<std::string> { "Perinth", "Ombra" }));
    // The flush also deletes the plain runnable queued behind the two events.
    EXPECT_EQ(counters.deletions, 1);

    fromWorker([&] { queue.postEvent(hub.presetRequiresUpdate, std::string("Noise")); });
    time.advanceAndTick(kTick);
    // The interval has passed, but the flush stopped the timed delivery: "Noise" waits and the
    // count stays at 2.
    EXPECT_EQ(presets.size(), 2u);

    // Delivery resumes with what was held back, so "Noise" arrives ahead of "Wavetable".
    queue.startTimer();
    time.advanceAndTick(kTick);
    fromWorker([&] { queue.postEvent(hub.presetRequiresUpdate, std::string("Wavetable")); });
    time.advanceAndTick(kTick);
    EXPECT_EQ(presets, (std::vector<std::string> { "Perinth", "Ombra", "Noise", "Wavetable" }));
}

TEST(UiEventQueueSanitized, ThrowingRunnablesAndAdaptorsAreDeletedAndTheQueueGoesOn)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    PluginEvents hub;
    Vudarar::MainTimer timer;
    Vudarar::HostRunnableQueue queue { timer };
    picoevents::ScopedCallbacksHolder holder;
    std::vector<std::string> delivered;
    // Throws for one pad name only, so that entries before and after the failure can be told
    // apart.
    holder.subscribe(hub.padLearned, [&delivered](const std::string& pad) {
        if (pad == "bad")
            throw std::runtime_error("subscriber failed");
        delivered.push_back(pad);
    });
    Counters counters;

    std::thread worker([&] {
        queue.postEvent(hub.padLearned, std::string("a pad name long enough to live on the heap"));
        queue.postEvent(hub.padLearned, std::string("bad"));
        // A second kind of failure right behind the first: the runnable itself throws, not a
        // subscriber.
        queue.post(new CountingRunnable(counters, true));
        queue.postEvent(hub.padLearned, std::string("Snare"));
    });
    worker.join();

    // The timer keeps calling a dispatch that answers true.
    EXPECT_TRUE(queue.dispatch());
    // "Snare" was posted after both failures, so its arrival shows that an exception ends only its
    // own entry.
    EXPECT_EQ(delivered,
              (std::vector<std::string> { "a pad name long enough to live on the heap", "Snare" }));
    // Deleted although its run() threw.
    EXPECT_EQ(counters.deletions, 1);
    EXPECT_EQ(queue.size(), 0u);

    // Left in the queue at the end: deleted without running when the queue goes.
    queue.postEvent(hub.padLearned, std::string("left behind, long enough to live on the heap"), true);
    // Still 2: the last entry is queued, not delivered, even though it was posted from the thread
    // that dispatches.
    EXPECT_EQ(delivered.size(), 2u);
}
