/*
 * Follows the ownership of item references through the queue on a single thread. The tests take
 * references with retain, offer them to push, and let pop, releaseAll or the queue's destructor
 * give them up again. The reference count read after each step tells which side holds the
 * reference. Items from ListedItems start with a count of one, so a count back at one means that
 * the queue gave up its reference exactly once.
 */
#include "dsp/content/Z5ContentQueue.h"

#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Ysk::Z5M;

namespace {

// Items listed with a cache, so that a release to zero keeps them alive and counts.
struct ListedItems {
    explicit ListedItems(int count)
    {
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_unique<Z5ContentItem>("item", nullptr, 0, &cache));
    }
    Z5ContentItem* operator[](int i) { return items[static_cast<std::size_t>(i)].get(); }

    // Declared before the items so that it is destroyed after them: each item is built with a
    // pointer to this cache.
    content cache;
    std::vector<std::unique_ptr<Z5ContentItem>> items;
};

} // namespace

TEST(Z5ContentQueue, HandsItemsOverInOrderAndReleasesThem)
{
    ListedItems items(3);
    Z5ContentQueue queue(8);
    EXPECT_EQ(queue.front(), nullptr);
    EXPECT_FALSE(queue.pop(nullptr));
    EXPECT_TRUE(queue.push(nullptr)); // ignored
    EXPECT_EQ(queue.front(), nullptr);

    for (int i = 0; i < 3; ++i) {
        items[i]->retain();
        ASSERT_TRUE(queue.push(items[i]));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue.front(), items[i]);
        EXPECT_EQ(queue.front(), items[i]); // looking does not take
        EXPECT_TRUE(queue.pop(nullptr));
        EXPECT_EQ(items[i]->refCount.load(), 1);
    }
    EXPECT_EQ(queue.front(), nullptr);
}

TEST(Z5ContentQueue, PopMovesAnItemOnlyWhenTheOtherQueueTakesIt)
{
    ListedItems items(3);
    Z5ContentQueue from(8);
    Z5ContentQueue into(3); // holds two entries
    items[2]->retain();
    into.push(items[2]);
    items[0]->retain();
    items[1]->retain();
    from.push(items[0]);
    from.push(items[1]);

    // The move leaves into with items[2] and then items[0], which fills its two places. The moved
    // reference changes hands, so the count of items[0] stays at 2.
    EXPECT_TRUE(from.pop(&into));
    EXPECT_EQ(into.front(), items[2]);
    EXPECT_EQ(items[0]->refCount.load(), 2); // moved, not released

    EXPECT_FALSE(from.pop(&into)); // into is full
    EXPECT_EQ(into.getRefusedCount(), 1u);
    EXPECT_EQ(from.front(), items[1]);
    EXPECT_EQ(items[1]->refCount.load(), 2);

    // Only items[1], whose move was refused, is still in from, while into holds items[2] and
    // items[0]. Hence one release here and two on the next line.
    EXPECT_EQ(from.releaseAll(), 1u);
    EXPECT_EQ(into.releaseAll(), 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i]->refCount.load(), 1) << i;
}

TEST(Z5ContentQueue, TinyRingsRefuseInsteadOfOverwriting)
{
    // Even capacities 0 and 1 have to yield room for two entries. Four pushes are enough to reach
    // the limit of each ring, so the number accepted can be compared with getMaxEntries().
    for (std::uint32_t capacity : { 0u, 1u, 2u, 3u }) {
        ListedItems items(4);
        Z5ContentQueue queue(capacity);
        std::uint32_t accepted = 0;
        for (int i = 0; i < 4; ++i) {
            items[i]->retain();
            if (queue.push(items[i]))
                ++accepted;
            else
                items[i]->release();
        }
        EXPECT_EQ(accepted, queue.getMaxEntries()) << capacity;
        EXPECT_GE(accepted, 2u) << capacity;
        for (std::uint32_t i = 0; i < accepted; ++i) {
            EXPECT_EQ(queue.front(), items[static_cast<int>(i)]) << capacity;
            EXPECT_TRUE(queue.pop(nullptr));
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(items[i]->refCount.load(), 1) << capacity << " " << i;
    }
}

TEST(Z5ContentQueue, AFullRingRefusesAndTheCallerKeepsItsReference)
{
    ListedItems items(4);
    Z5ContentQueue queue(4); // holds three entries
    ASSERT_EQ(queue.getMaxEntries(), 3u);
    for (int i = 0; i < 4; ++i)
        items[i]->retain();
    EXPECT_TRUE(queue.push(items[0]));
    EXPECT_TRUE(queue.push(items[1]));
    EXPECT_TRUE(queue.push(items[2]));
    EXPECT_FALSE(queue.push(items[3]));
    EXPECT_EQ(queue.getRefusedCount(), 1u);
    EXPECT_EQ(items[3]->refCount.load(), 2);

    ASSERT_TRUE(queue.pop(nullptr));
    EXPECT_TRUE(queue.push(items[3])); // the later push goes through
    queue.releaseAll();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->refCount.load(), 1) << i;
}

TEST(Z5ContentQueue, TheDestructorReleasesEveryQueuedItem)
{
    ListedItems items(2);
    const std::uint32_t before = items.cache.getReleaseCount();
    {
        Z5ContentQueue queue(8);
        queue.push(items[0]); // hands over the only reference
        items[1]->retain();
        queue.push(items[1]);
    }
    EXPECT_EQ(items[0]->refCount.load(), 0);
    EXPECT_EQ(items[1]->refCount.load(), 1);
    // Only items[0] falls to zero and reaches the cache. items[1] goes from 2 to 1, which the
    // cache does not count.
    EXPECT_EQ(items.cache.getReleaseCount(), before + 1);

    // An unlisted item whose last reference was queued is deleted with the queue.
    auto* unlisted = new Z5ContentItem("loose", nullptr, 0, nullptr);
    // Opened after the item is created, so its allocations stay out of the tally while its
    // deletion is counted. The inner block ends the queue's life before the deallocations are
    // read.
    Felu::Test::CountingAllocator::Scope scope;
    {
        Z5ContentQueue queue(8);
        const std::size_t afterConstruction = scope.allocations();
        EXPECT_TRUE(queue.push(unlisted));
        EXPECT_EQ(scope.allocations(), afterConstruction); // push never allocates
    }
    EXPECT_EQ(scope.deallocations(), 3u); // the ring, the item and its name
}
