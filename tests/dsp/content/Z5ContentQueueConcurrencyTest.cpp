#include "dsp/content/Z5ContentQueue.h"

#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kZ5ContentQueueItems = 1000000;
constexpr int kPoolSize = 64;
constexpr std::uint32_t kRingCapacity = 16;
// A side that finds the ring full or empty tries again this many times before it gives its core
// away: when other work shares the cores, a yield can cost a whole time slice.
constexpr int kZ5ContentQueueTriesBeforeYield = 4096;

} // namespace

// One producer passes a million references through a small ring to one consumer that
// releases them; refused pushes are retried. Every reference is released exactly once. The
// consumer starts once the producer has found the ring full, so a refusal happens however the
// threads are scheduled.
TEST(Z5ContentQueueConcurrency, AMillionItemsPassThroughASmallRing)
{
    content cache;
    std::vector<std::unique_ptr<Z5ContentItem>> pool;
    for (int i = 0; i < kPoolSize; ++i)
        pool.push_back(std::make_unique<Z5ContentItem>("pooled", nullptr, 0, &cache));

    Z5ContentQueue queue(kRingCapacity);
    std::size_t producerAllocations = 0;
    std::thread producer([&] {
        Felu::Test::CountingAllocator::Scope scope;
        for (int i = 0; i < kZ5ContentQueueItems; ++i) {
            Z5ContentItem* item = pool[static_cast<std::size_t>(i % kPoolSize)].get();
            item->retain();
            for (int tries = 1; !queue.push(item); ++tries)
                if (tries % kZ5ContentQueueTriesBeforeYield == 0)
                    std::this_thread::yield();
        }
        producerAllocations = scope.allocations();
    });

    int taken = 0;
    // Should the guard give up, it has reported the failure; the items are taken all the same.
    Felu::Test::waitUntil([&] { return queue.getRefusedCount() > 0; }, "the producer to find the ring full");
    for (int tries = 1; taken < kZ5ContentQueueItems; ++tries) {
        if (queue.pop(nullptr)) {
            ++taken;
            tries = 0;
        } else if (tries % kZ5ContentQueueTriesBeforeYield == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();

    EXPECT_EQ(producerAllocations, 0u);
    EXPECT_EQ(queue.front(), nullptr);
    EXPECT_GT(queue.getRefusedCount(), 0u);
    for (const auto& item : pool)
        EXPECT_EQ(item->refCount.load(), 1); // each retain matched by one release
}
