#include "framework/threading/LockFreePtrVectorPool.h"

#include <gtest/gtest.h>

#include <vector>

using Vudarar::DummyMutex;
using Vudarar::LockFreePtrVectorPool;

namespace {

struct Owner {
    int id = 0;
};

// An object that remembers what it was constructed with.
struct Item {
    Item() = default;
    explicit Item(Owner* owner) : owner(owner) {}
    virtual ~Item() = default;
    Owner* owner = nullptr;
    bool special = false;
};

// A kind of item the pool holds through its base.
struct SpecialItem : Item {
    explicit SpecialItem(Owner* owner) : Item(owner) { special = true; }
};

} // namespace

TEST(LockFreePtrVectorPool, AddCreatesADerivedTypeWhenAskedAndDeletesItThroughTheBase)
{
    Owner owner;
    LockFreePtrVectorPool<Item, DummyMutex> pool;
    pool.add<SpecialItem>(2, &owner);
    Item* item = pool.tryAcquire();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->special);
    EXPECT_EQ(item->owner, &owner);
    pool.release(item);
}

TEST(LockFreePtrVectorPool, AddConstructsEachObjectWithTheArgumentsAndReservesExactly)
{
    Owner first { 1 };
    Owner second { 2 };
    LockFreePtrVectorPool<Item, DummyMutex> pool;
    pool.add(2, &first);
    ASSERT_EQ(pool.getFreeCapacity(), 2u);

    pool.add(3, &second);
    EXPECT_EQ(pool.getNumFree(), 5u);
    EXPECT_EQ(pool.getFreeCapacity(), 5u);
    EXPECT_EQ(pool.getNumCreated(), 5u);

    std::vector<Item*> taken;
    while (Item* item = pool.tryAcquire())
        taken.push_back(item);
    ASSERT_EQ(taken.size(), 5u);
    // Last in, first out: the three added last come first.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(taken[i]->owner, &second) << i;
    for (std::size_t i = 3; i < 5; ++i)
        EXPECT_EQ(taken[i]->owner, &first) << i;
    for (Item* item : taken)
        pool.release(item);
}

TEST(LockFreePtrVectorPool, AFullPoolRefusesWithoutGrowingAndHandsOutTheLastReturnedFirst)
{
    Owner owner;
    LockFreePtrVectorPool<Item, DummyMutex> pool;
    pool.add(4, &owner);
    std::vector<Item*> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(pool.tryAcquire());
    EXPECT_EQ(pool.tryAcquire(), nullptr);
    EXPECT_EQ(pool.getNumInUse(), 4);
    EXPECT_EQ(pool.getNumCreated(), 4u);
    EXPECT_EQ(pool.getNumRefused(), 1u);

    pool.release(taken[1]);
    EXPECT_EQ(pool.tryAcquire(), taken[1]);
    for (Item* item : taken)
        pool.release(item);
    EXPECT_EQ(pool.getNumInUse(), 0);
    EXPECT_EQ(pool.getFreeCapacity(), 4u);
}
