#include "framework/threading/LockFreeQueue.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Felu::Test::CountingAllocator;
using Vudarar::LockFreeQueue;

namespace {

// Records the thread that drops the last reference of each entry.
struct DropLog {
    std::mutex mutex;
    std::vector<std::thread::id> threads;

    std::shared_ptr<int> make(int value)
    {
        return std::shared_ptr<int>(new int(value), [this](int* p) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                threads.push_back(std::this_thread::get_id());
            }
            delete p;
        });
    }
};

} // namespace

TEST(LockFreeQueue, TakenSharedEntriesLeaveNoReferenceInTheRing)
{
    LockFreeQueue<std::shared_ptr<int>> queue(4);
    std::shared_ptr<int> taken;

    ASSERT_TRUE(queue.push(std::make_shared<int>(1)));
    ASSERT_TRUE(queue.pop(taken));
    EXPECT_EQ(taken.use_count(), 1);

    ASSERT_TRUE(queue.push(std::make_shared<int>(2)));
    ASSERT_TRUE(queue.push(std::make_shared<int>(3)));
    std::vector<std::shared_ptr<int>> drained;
    queue.drain([&](std::shared_ptr<int>& entry) { drained.push_back(std::move(entry)); });
    ASSERT_EQ(drained.size(), 2u);
    for (const auto& entry : drained)
        EXPECT_EQ(entry.use_count(), 1) << *entry;
}

TEST(LockFreeQueue, TheSmallestRingsRefuseWhenFullInsteadOfOverwriting)
{
    for (std::uint32_t asked : { 0u, 1u, 2u, 3u }) {
        SCOPED_TRACE(asked);
        LockFreeQueue<int> queue(asked);
        EXPECT_EQ(queue.getCapacity(), LockFreeQueue<int>::kMinimumCapacity);
        EXPECT_TRUE(queue.push(1));
        EXPECT_TRUE(queue.push(2));
        EXPECT_FALSE(queue.push(3));
        int value = 0;
        ASSERT_TRUE(queue.pop(value));
        EXPECT_EQ(value, 1);
        ASSERT_TRUE(queue.pop(value));
        EXPECT_EQ(value, 2);
        EXPECT_FALSE(queue.pop(value));
    }
}

TEST(LockFreeQueue, TheReaderDropsTheLastReferenceOfWhatItTookEvenAfterTheSlotIsReused)
{
    DropLog log;
    LockFreeQueue<std::shared_ptr<int>> queue(3); // two slots: the third entry reuses the first's slot
    std::thread::id readerThread;

    std::thread reader([&] {
        readerThread = std::this_thread::get_id();
        std::shared_ptr<int> taken;
        while (!queue.pop(taken))
            std::this_thread::yield();
        // The writer refills both slots before the reader lets go of its entry.
        while (queue.sizeApprox() < 2)
            std::this_thread::yield();
        taken.reset();
    });
    for (int value = 1; value <= 3; ++value) {
        auto entry = log.make(value);
        while (!queue.push(entry))
            std::this_thread::yield();
    }
    reader.join();

    std::lock_guard<std::mutex> guard(log.mutex);
    ASSERT_EQ(log.threads.size(), 1u);
    EXPECT_EQ(log.threads[0], readerThread);
}

TEST(LockFreeQueue, SharedEntriesPassWithoutAllocating)
{
    LockFreeQueue<std::shared_ptr<int>> queue(8);
    const auto entry = std::make_shared<int>(7);
    std::shared_ptr<int> taken;
    CountingAllocator::Scope scope;
    for (int round = 0; round < 16; ++round) {
        ASSERT_TRUE(queue.push(entry));
        ASSERT_TRUE(queue.pop(taken));
    }
    taken.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
}
