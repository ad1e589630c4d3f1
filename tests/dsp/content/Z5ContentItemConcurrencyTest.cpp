#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kThreads = 8;
constexpr int kZ5ContentItemRounds = 2000;

} // namespace

// Eight threads retain and release one listed item while the cache's thread reads
// its release counter; every drop to zero is counted once.
TEST(Z5ContentItemConcurrency, ManyThreadsRetainAndReleaseAListedItem)
{
    content cache;
    auto* item = new Z5ContentItem("shared", nullptr, 0, &cache);
    item->release(); // the loader's reference: the item now idles in the cache
    const std::uint32_t idle = cache.getReleaseCount();

    std::atomic<bool> done { false };
    std::thread idleWork([&] {
        std::uint32_t last = 0;
        while (!done.load(std::memory_order_acquire)) {
            const std::uint32_t count = cache.getReleaseCount();
            EXPECT_GE(count, last);
            last = count;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> users;
    for (int t = 0; t < kThreads; ++t)
        users.emplace_back([item] {
            for (int round = 0; round < kZ5ContentItemRounds; ++round) {
                item->retain();
                item->release();
            }
        });
    for (std::thread& user : users)
        user.join();
    done.store(true, std::memory_order_release);
    idleWork.join();

    EXPECT_EQ(item->refCount.load(), 0);
    EXPECT_GE(cache.getReleaseCount(), idle);
    delete item;
}

// Threads share an unlisted item; the last of them deletes it exactly once.
TEST(Z5ContentItemConcurrency, TheLastOfManyThreadsDeletesAnUnlistedItem)
{
    for (int round = 0; round < 50; ++round) {
        auto* item = new Z5ContentItem("shared", new std::uint8_t[16](), 16, nullptr);
        for (int t = 1; t < kThreads; ++t)
            item->retain();
        std::vector<std::thread> users;
        for (int t = 0; t < kThreads; ++t)
            users.emplace_back([item] {
                item->retain();
                item->release();
                item->release();
            });
        for (std::thread& user : users)
            user.join();
    }
}
