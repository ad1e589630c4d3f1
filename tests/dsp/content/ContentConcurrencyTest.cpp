#include "dsp/content/Content.h"

#include "dsp/content/Z5ContentItem.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kItems = 3000;
constexpr int kQueueEvery = 2; // every second item goes back through the release queue
constexpr int kIdlesAfterRelease = 2 * (1 - content::kUnloadCount) + 2;

} // namespace

// A worker gives up its references to listed items, directly or through the cache's
// release queue, while the cache's own thread idles; every item is unloaded exactly once.
TEST(ContentConcurrency, ItemsReleasedOnAnotherThreadAreSweptByTheCacheThread)
{
    Felu::Test::RecordingContentListener listener; // outlives the cache, which tells it of its end
    content cache;
    std::vector<Z5ContentItem*> items;
    for (int i = 0; i < kItems; ++i) {
        const std::string name = "item" + std::to_string(i);
        items.push_back(cache.adopt(new Z5ContentItem(name.c_str(), new std::uint8_t[8](), 8, nullptr), true, false));
    }
    cache.setListener(&listener);

    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < kItems; ++i) {
            if (i % kQueueEvery == 0) {
                while (!cache.queueRelease(items[static_cast<std::size_t>(i)]))
                    std::this_thread::yield();
            } else {
                items[static_cast<std::size_t>(i)]->release();
            }
        }
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire))
        cache.idle();
    worker.join();
    for (int call = 0; call < kIdlesAfterRelease; ++call)
        cache.idle();

    EXPECT_EQ(cache.firstItem(), nullptr);
    EXPECT_EQ(cache.getTotalBytes(), 0);
    EXPECT_EQ(listener.notices.size(), static_cast<std::size_t>(kItems));
}
