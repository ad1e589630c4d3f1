#include "framework/events/HostQueues.h"
#include "framework/threading/MessageRing.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeHostQueues.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::CountingAllocator;
using Felu::Test::FakeHostQueues;
using Felu::Test::ScopedManualTime;
using Felu::Test::ScopedUiThread;

namespace {

void* asPointer(std::uintptr_t value) { return reinterpret_cast<void*>(value); }
std::uintptr_t asValue(void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Appends b to the vector at a.
void record(void* log, void* value) { static_cast<std::vector<std::uintptr_t>*>(log)->push_back(asValue(value)); }
void fail(void*, void*) { throw std::runtime_error("message failed"); }
void count(void* counter, void*) { ++*static_cast<int*>(counter); }

template <typename Ring>
void expectHoldsAllButOneSlotInOrder()
{
    Ring ring;
    std::vector<std::uintptr_t> log;
    const std::uint32_t held = LockFreeQueue<SimpleAsyncRunnableQueueMessage>::kDefaultCapacity - 1;
    ASSERT_EQ(held, 10239u);
    for (std::uint32_t i = 0; i < held; ++i)
        ASSERT_TRUE(ring.push(record, &log, asPointer(i)));
    EXPECT_FALSE(ring.push(record, &log, asPointer(held)));
    EXPECT_EQ(ring.getRefusedCount(), 1u);
    EXPECT_EQ(ring.drain(), held);
    ASSERT_EQ(log.size(), held);
    for (std::uint32_t i = 0; i < held; ++i)
        ASSERT_EQ(log[i], i);
    EXPECT_TRUE(ring.push(record, &log, asPointer(7))); // room again after the drain
}

} // namespace

TEST(MessageRing, Holds10239MessagesInOrderAndRefusesAndCountsThe10240th)
{
    forgetUiThread();
    expectHoldsAllButOneSlotInOrder<UiCallbackQueue>();
    expectHoldsAllButOneSlotInOrder<AudioCallbackQueue>();
}

TEST(MessageRing, UiRingRunsAPushFromTheUiThreadAtOnce)
{
    ScopedUiThread ui;
    UiCallbackQueue ring;
    int calls = 0;
    EXPECT_TRUE(ring.push(count, &calls, nullptr));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ring.sizeApprox(), 0u);
}

TEST(MessageRing, AudioRingQueuesEveryPushWhateverTheThread)
{
    ScopedUiThread ui;
    AudioCallbackQueue ring;
    int calls = 0;
    ring.push(count, &calls, nullptr);
    std::thread worker([&] { ring.push(count, &calls, nullptr); });
    worker.join();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ring.drain(), 2u);
    EXPECT_EQ(calls, 2);
}

TEST(MessageRing, DrainSkipsNullFunctionsAndGoesOnAfterAThrowingMessage)
{
    AudioCallbackQueue ring;
    std::vector<std::uintptr_t> log;
    ring.push(record, &log, asPointer(1));
    ring.push(nullptr, &log, asPointer(2));
    ring.push(fail, nullptr, nullptr);
    ring.push(record, &log, asPointer(3));
    EXPECT_EQ(ring.drain(), 4u);
    EXPECT_EQ(log, (std::vector<std::uintptr_t> { 1, 3 }));
    EXPECT_EQ(ring.sizeApprox(), 0u);
}

TEST(MessageRing, MessagesPushedDuringADrainWaitForTheNextOne)
{
    static AudioCallbackQueue* ring = nullptr;
    AudioCallbackQueue queue;
    ring = &queue;
    int calls = 0;
    auto repost = [](void* counter, void*) {
        ++*static_cast<int*>(counter);
        ring->push(count, counter, nullptr);
    };
    queue.push(repost, &calls, nullptr);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(calls, 2);
    ring = nullptr;
}

TEST(MessageRing, StoppedRingKeepsItsMessages)
{
    AudioCallbackQueue ring;
    int calls = 0;
    ring.push(count, &calls, nullptr);
    ring.setStopped(true);
    EXPECT_EQ(ring.drain(), 0u);
    ring.setStopped(false);
    EXPECT_EQ(ring.drain(), 1u);
    EXPECT_EQ(calls, 1);
}

TEST(MessageRing, RunOnUiThreadWithANullFunctionDoesNothingOnTheUiThreadAndStillPostsFromAnother)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    FakeHostQueues host;
    EXPECT_TRUE(runOnUiThread(&host, nullptr, nullptr, nullptr));
    EXPECT_EQ(host.getUiCallbackQueue().sizeApprox(), 0u);

    bool posted = false;
    std::thread worker([&] { posted = runOnUiThread(&host, nullptr, nullptr, nullptr); });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(host.getUiCallbackQueue().sizeApprox(), 1u);
    EXPECT_EQ(host.getUiCallbackQueue().drain(), 1u);
}

TEST(MessageRing, RunOnUiThreadFromAWorkerRunsAtTheNextTick)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    FakeHostQueues host;
    int calls = 0;
    std::thread worker([&] { runOnUiThread(&host, count, &calls, nullptr); });
    worker.join();
    EXPECT_EQ(calls, 0);
    time.advanceAndTick(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 1);
}

TEST(MessageRing, HandOffWithoutAHostIsRefused)
{
    forgetUiThread();
    int calls = 0;
    EXPECT_FALSE(runOnUiThread(static_cast<IHostQueues*>(nullptr), count, &calls, nullptr));
    EXPECT_FALSE(runOnAudioThread(static_cast<IHostQueues*>(nullptr), count, &calls, nullptr));
    EXPECT_EQ(calls, 0);
}

TEST(MessageRing, AudioRolePathsAllocateNothing)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    FakeHostQueues host;
    int calls = 0;
    std::size_t allocations = ~std::size_t(0);
    std::thread audio([&] {
        CountingAllocator::Scope scope;
        for (int i = 0; i < 100; ++i) {
            runOnAudioThread(&host, count, &calls, nullptr);
            runOnUiThread(&host, count, &calls, nullptr);
        }
        host.getAudioCallbackQueue().drain();
        allocations = scope.allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(calls, 100);
}

namespace {

struct StressCase {
    std::uint32_t capacity;
    std::uint32_t pushesPerWriter;
};

} // namespace

TEST(MessageRingConcurrency, FourWritersDeliverEachAcceptedMessageOnceInOrder)
{
    constexpr int kWriters = 4;
    constexpr int kAudioWriter = 0;
    const StressCase cases[] = { { 64, 20000 }, { LockFreeQueue<SimpleAsyncRunnableQueueMessage>::kDefaultCapacity, 20000 } };
    forgetUiThread();
    for (const auto& c : cases) {
        UiCallbackQueue ring(c.capacity);
        std::vector<std::uintptr_t> delivered[kWriters];   // written by the reader only
        std::vector<std::uintptr_t> accepted[kWriters];    // written by each writer only
        std::size_t audioAllocations = ~std::size_t(0);
        std::atomic<int> writersDone { 0 };

        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            accepted[w].reserve(c.pushesPerWriter);
            writers.emplace_back([&, w] {
                std::vector<std::uintptr_t>& mine = accepted[w];
                auto pushAll = [&] {
                    for (std::uintptr_t seq = 0; seq < c.pushesPerWriter; ++seq)
                        if (ring.push(record, &delivered[w], asPointer(seq)))
                            mine.push_back(seq);
                };
                if (w == kAudioWriter) {
                    CountingAllocator::Scope scope;
                    pushAll();
                    audioAllocations = scope.allocations();
                } else {
                    pushAll();
                }
                writersDone.fetch_add(1);
            });
        }
        for (auto& d : delivered)
            d.reserve(c.pushesPerWriter);
        for (;;) {
            const bool finished = writersDone.load() == kWriters;
            if (ring.drain() == 0 && finished)
                break;
        }
        for (auto& t : writers)
            t.join();
        ring.drain();

        std::uint64_t acceptedTotal = 0;
        for (int w = 0; w < kWriters; ++w) {
            EXPECT_EQ(delivered[w], accepted[w]) << "writer " << w << ", capacity " << c.capacity;
            acceptedTotal += accepted[w].size();
        }
        EXPECT_EQ(acceptedTotal + ring.getRefusedCount(), std::uint64_t(kWriters) * c.pushesPerWriter);
        EXPECT_EQ(audioAllocations, 0u);
    }
}
