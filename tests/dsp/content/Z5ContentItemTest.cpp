/*
 * Checks the reference counting of content items in a single thread. An item starts with one
 * reference for its creator, and what happens at zero depends on its owner: without one the item
 * deletes itself, while a listed item stays alive and the cache only counts the release. The tests
 * with a cache therefore delete the item themselves.
 */
#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

// An item that counts its destructions.
class CountedItem : public Z5ContentItem {
public:
    CountedItem(content* owner, int& destroyedCount)
        : Z5ContentItem("item", new std::uint8_t[4](), 4, owner)
        , destroyed(destroyedCount)
    {
    }
    ~CountedItem() override { ++destroyed; }

private:
    // Refers to a counter in the test, which can still be read after the item is gone.
    int& destroyed;
};

} // namespace

TEST(Z5ContentItem, TheLastReleaseDeletesAnUnlistedItem)
{
    int destroyed = 0;
    auto* item = new CountedItem(nullptr, destroyed);
    EXPECT_STREQ(item->name, "item");
    EXPECT_EQ(item->refCount.load(), 1);
    EXPECT_EQ(item->isSample, 0u);
    item->retain();
    item->release();
    EXPECT_EQ(destroyed, 0);
    item->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(Z5ContentItem, TheLastReleaseOfAListedItemOnlyCountsWithItsOwner)
{
    content cache;
    int destroyed = 0;
    auto* item = new CountedItem(&cache, destroyed);
    item->retain();
    item->release();
    // Going from 2 to 1 is not counted, only the drop to zero.
    EXPECT_EQ(cache.getReleaseCount(), 0u);
    item->release();
    EXPECT_EQ(cache.getReleaseCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(item->refCount.load(), 0);
    delete item; // the cache's unload
    EXPECT_EQ(destroyed, 1);
}

TEST(Z5ContentItem, RetainAndReleaseOfAListedItemAllocateNothing)
{
    content cache;
    int destroyed = 0;
    auto* item = new CountedItem(&cache, destroyed);
    {
        // Opened after the item is built, because construction allocates.
        CountingAllocator::Scope scope;
        for (int i = 0; i < 1000; ++i)
            item->retain();
        // One more than the retains, to include the creator's reference and so the drop to zero.
        for (int i = 0; i < 1001; ++i)
            item->release();
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.deallocations(), 0u);
    }
    EXPECT_EQ(cache.getReleaseCount(), 1u);
    delete item;
}

TEST(Z5ContentItem, RenamingKeepsACopy)
{
    int destroyed = 0;
    auto* item = new CountedItem(nullptr, destroyed);
    char name[] = "other";
    item->setName(name);
    name[0] = 'X';
    EXPECT_STREQ(item->name, "other");
    item->release();
}
