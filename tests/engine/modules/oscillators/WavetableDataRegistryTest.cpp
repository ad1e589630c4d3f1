/*
 * Tests that the registry finds a wavetable list by key only while somebody else holds it. A live
 * entry refuses a second list under its key, and an expired one gives way to it. The second test
 * goes through the singleton and shows that destroying it leaves the caller's list intact.
 */
#include "engine/modules/oscillators/WavetableDataRegistry.h"

#include "framework/threading/Executionner.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <memory>

using Vor::Osc::WavetableDataRegistry;
using Vor::Osc::WavetableList;
using Vor::Osc::WavetableListPtr;

namespace {

WavetableListPtr makeList(std::size_t definitions)
{
    auto list = std::make_shared<WavetableList>();
    for (std::size_t i = 0; i < definitions; ++i)
        list->push_back(std::make_unique<Vudarar::Dsp::WavetableDefinition>(16, 8, 0));
    return list;
}

class WavetableRegistry : public Felu::Test::SingletonFixture {};

} // namespace

TEST_F(WavetableRegistry, LiveEntryStaysAndExpiredEntryIsReplaced)
{
    WavetableDataRegistry registry;
    WavetableListPtr first = makeList(1);
    EXPECT_TRUE(registry.addReplacingExpired("<MAIN>/a.mvcs", first));
    EXPECT_EQ(registry.findLive("<MAIN>/a.mvcs"), first);
    EXPECT_EQ(registry.findLive("<MAIN>/b.mvcs"), nullptr);

    WavetableListPtr second = makeList(2);
    EXPECT_FALSE(registry.addReplacingExpired("<MAIN>/a.mvcs", second));
    EXPECT_EQ(registry.findLive("<MAIN>/a.mvcs"), first);

    // This drops the last strong reference to the list, so the entry can expire only if the
    // registry holds none itself.
    first.reset();
    EXPECT_EQ(registry.findLive("<MAIN>/a.mvcs"), nullptr) << "an expired entry counts as absent";
    EXPECT_TRUE(registry.addReplacingExpired("<MAIN>/a.mvcs", second));
    EXPECT_EQ(registry.findLive("<MAIN>/a.mvcs"), second);
    // Still one entry, so the second list took over the expired one's place.
    EXPECT_EQ(registry.size(), 1u);
}

TEST_F(WavetableRegistry, DestroyingTheSingletonLeavesItsListsAlive)
{
    WavetableListPtr list = makeList(1);
    auto* registry = Vudarar::Executionner<WavetableDataRegistry>::getInstance();
    ASSERT_EQ(Vudarar::Executionner<WavetableDataRegistry>::getInstance(), registry);
    registry->addReplacingExpired("<MAIN>/a.mvcs", list);
    Vudarar::destroyExecutionners(nullptr);
    // With `true` the call reports the missing instance as null, where the plain call above gave
    // one.
    EXPECT_EQ(Vudarar::Executionner<WavetableDataRegistry>::getInstance(true), nullptr);
    // The test's own pointer is the only owner left.
    EXPECT_EQ(list.use_count(), 1);
    EXPECT_EQ(list->size(), 1u);
}
