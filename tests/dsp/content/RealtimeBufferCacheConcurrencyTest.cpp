/*
 * Runs one thread that takes, fills and returns buffers against another that keeps allocating. The
 * taking thread must cause no heap traffic, and at the end all buffers must be free again. Its
 * plain counters are read only after the join, which makes their values visible.
 */
#include "dsp/content/RealtimeBufferCache.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kRounds = 20000;
constexpr int kHeldAtMost = 24;
constexpr int kBufferSize = 64;

} // namespace

// An audio-like thread takes and returns buffers, writing into them, while the owner's thread
// keeps allocating the batches it asks for. Every buffer is handed out to one holder at a time.
TEST(RealtimeBufferCacheConcurrency, AudioThreadGetsWhileTheOwnerAllocates)
{
    RealtimeBufferCache cache;
    cache.configure(kBufferSize, 4);

    std::atomic<bool> done { false };
    std::size_t audioAllocations = 0;
    int got = 0;
    std::thread audio([&] {
        std::vector<RealtimeBuffer*> held;
        // Reserved before counting starts, so that push_back never allocates inside the measured
        // scope.
        held.reserve(kHeldAtMost);
        Felu::Test::CountingAllocator::Scope scope;
        for (int round = 0; round < kRounds; ++round) {
            // Two rounds take and the third returns, so the holding grows towards 24; at that
            // limit, taking rounds return a buffer instead.
            if (static_cast<int>(held.size()) < kHeldAtMost && (round % 3) != 2) {
                if (RealtimeBuffer* buffer = cache.get()) {
                    for (int i = 0; i < buffer->size; ++i)
                        buffer->data[i] = static_cast<float>(round);
                    held.push_back(buffer);
                    ++got;
                }
            } else if (!held.empty()) {
                RealtimeBuffer* buffer = held.back();
                held.pop_back();
                EXPECT_EQ(buffer->data[buffer->size - 1], buffer->data[0]);
                cache.release(buffer);
            }
        }
        for (auto* buffer : held)
            cache.release(buffer);
        // Read before held is destroyed, so the vector's own deallocation is not counted.
        audioAllocations = scope.allocations() + scope.deallocations();
        done.store(true);
    });

    while (!done.load())
        cache.allocate();
    audio.join();

    EXPECT_EQ(audioAllocations, 0u);
    EXPECT_GT(got, 0);
    EXPECT_EQ(cache.getFreeCount(), cache.getAllocated());
}
