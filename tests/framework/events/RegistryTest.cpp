/*
 * Checks a registry that maps keys to values and deals with a taken key through an optional
 * renamer. Without one, a second add under the same key is refused. With one, the renamer is
 * applied again to its own result until a free key turns up or the registry gives up, and the
 * caller's string receives the name actually used. The tests vary the container and the mutex
 * type, and the last one adds from several threads at once.
 */
#include "framework/events/Registry.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Vudarar::DummyMutex;
using Vudarar::Registry;

namespace {

using NameRegistry = Registry<int, std::string, std::map<std::string, int>, DummyMutex>;

// Doesn't look at the map, so its result may be taken as well and need another round.
std::string appendUnderscore(const std::string& key, const std::map<std::string, int>&) { return key + "_"; }

} // namespace

TEST(Registry, KeepsTheOldEntryWhenTheKeyIsTakenAndThereIsNoRenamer)
{
    NameRegistry registry;
    std::string key = "osc";
    EXPECT_TRUE(registry.add(key, 1));
    EXPECT_FALSE(registry.add(key, 2));
    EXPECT_EQ(key, "osc");
    EXPECT_EQ(registry.find("osc"), 1);
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.find("OSC"), std::nullopt);
}

TEST(Registry, RenamesATakenKeyInTheCallersKey)
{
    NameRegistry registry(appendUnderscore);
    std::string first = "osc", second = "osc", third = "osc";
    EXPECT_TRUE(registry.add(first, 1));
    EXPECT_TRUE(registry.add(second, 2));
    EXPECT_TRUE(registry.add(third, 3));
    EXPECT_EQ(first, "osc");
    EXPECT_EQ(second, "osc_");
    // Two rounds: "osc" is taken, "osc_" is taken too, and "osc__" is free.
    EXPECT_EQ(third, "osc__");
    EXPECT_EQ(registry.find("osc"), 1);
    EXPECT_EQ(registry.find("osc_"), 2);
    EXPECT_EQ(registry.find("osc__"), 3);
}

TEST(Registry, GivesUpWhenTheRenamerFindsNoFreeKey)
{
    struct Case {
        const char* name;
        NameRegistry::Renamer renamer;
    };
    // One renamer hands back the taken key and the other swaps between two taken keys. Retrying
    // until a key is free would never end for either, so add has to stop by itself and leave the
    // entries as they were.
    const Case cases[] = {
        { "same key", [](const std::string& key, const std::map<std::string, int>&) { return key; } },
        { "cycle", [](const std::string& key, const std::map<std::string, int>&) {
              return std::string(key == "a" ? "b" : "a");
          } },
    };
    for (const auto& c : cases) {
        NameRegistry registry(c.renamer);
        EXPECT_TRUE(registry.add("a", 1)) << c.name;
        EXPECT_TRUE(registry.add("b", 2)) << c.name;
        std::string key = "a";
        EXPECT_FALSE(registry.add(key, 3)) << c.name;
        EXPECT_EQ(registry.find("a"), 1) << c.name;
        EXPECT_EQ(registry.find("b"), 2) << c.name;
        EXPECT_EQ(registry.size(), 2u) << c.name;
    }
}

// Inserting into a multimap succeeds even for an existing key, so the registry has to look for the
// key itself before it inserts.
TEST(Registry, AMultimapInstanceStillRefusesATakenKey)
{
    Registry<int, std::string, std::multimap<std::string, int>> registry;
    EXPECT_TRUE(registry.add("k", 1));
    EXPECT_FALSE(registry.add("k", 2));
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_TRUE(registry.remove("k"));
    EXPECT_FALSE(registry.contains("k"));
}

TEST(RegistryConcurrency, ThreadsAddingTheSameKeyEachGetTheirOwnEntry)
{
    using Shared = Registry<int, std::string, std::map<std::string, int>, std::mutex>;
    // Looking up, renaming and inserting must happen under one lock; otherwise two threads could
    // settle on the same free name.
    Shared registry([](const std::string& key, const std::map<std::string, int>&) { return key + "_"; });
    constexpr int kThreads = 4;
    constexpr int kAddsPerThread = 25;
    // Sized before the threads start, so each thread appends only to its own element and needs no
    // lock for it.
    std::vector<std::vector<std::string>> keys(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kAddsPerThread; ++i) {
                // A fresh string each round, because add may have changed the last one.
                std::string key = "voice";
                if (registry.add(key, t))
                    keys[t].push_back(key);
            }
        });
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t)
        for (const auto& key : keys[t]) {
            distinct.insert(key);
            EXPECT_EQ(registry.find(key), t) << key;
        }
    // All 4 * 25 = 100 adds must succeed with different names; a failed add or a shared key would
    // make the set smaller.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kAddsPerThread));
    EXPECT_EQ(registry.size(), distinct.size());
}
