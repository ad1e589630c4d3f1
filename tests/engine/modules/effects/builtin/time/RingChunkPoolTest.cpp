/*
 * Tests a pool that hands out zeroed ring chunks while a background worker refills the spares and
 * recycles what comes back. take() gives a spare, or null and a counted shortfall; give() returns
 * a chunk together with the chunks linked behind it. Both leave work to the worker, so the counts
 * are read after settle(), or while a gate holds the worker still. The last test runs a second
 * thread against the worker to check ownership and silence under real interleaving.
 */
#include "engine/modules/effects/builtin/time/RingChunkPool.h"

#include "tests/support/HeldWorkerGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

using Vor::RingChunkPool;

namespace {

// The hook makes the worker wait at the gate before its loop starts, so nothing is refilled until
// the test allows it. It holds its own share of the gate, which therefore lives as long as the
// options do.
RingChunkPool::Options heldRingChunkWorker(const std::shared_ptr<Felu::Test::HeldWorkerGate>& gate)
{
    RingChunkPool::Options options = RingChunkPool::ordinaryScheduling();
    options.beforeLoop = [gate] { gate->wait(); };
    return options;
}

bool ringChunkIsSilent(const RingChunkPool::Chunk& chunk)
{
    const auto zero = [](float value) { return value == 0.0f; };
    return std::all_of(std::begin(chunk.left), std::end(chunk.left), zero)
        && std::all_of(std::begin(chunk.right), std::end(chunk.right), zero);
}

// Both channels are overwritten so that a chunk recycled without being zeroed fails
// ringChunkIsSilent().
void fillRingChunk(RingChunkPool::Chunk& chunk, float value)
{
    std::fill(std::begin(chunk.left), std::end(chunk.left), value);
    std::fill(std::begin(chunk.right), std::end(chunk.right), value);
}

} // namespace

TEST(RingChunkPool, HandsOutItsSilentSparesThenCountsAShortfallUntilTheWorkerRefills)
{
    const auto gate = std::make_shared<Felu::Test::HeldWorkerGate>();
    RingChunkPool pool(3, heldRingChunkWorker(gate));
    // Declared after the pool, so it is destroyed before the pool, also when a failed ASSERT
    // leaves the test early.
    const Felu::Test::HeldWorkerGateOpener opener { gate };
    EXPECT_EQ(pool.getSpareCount(), 3u);
    EXPECT_EQ(pool.getChunksHeld(), 3u);
    std::vector<RingChunkPool::Chunk*> taken;
    for (int i = 0; i < 3; ++i) {
        RingChunkPool::Chunk* chunk = pool.take();
        ASSERT_NE(chunk, nullptr) << i;
        EXPECT_TRUE(ringChunkIsSilent(*chunk)) << i;
        EXPECT_EQ(chunk->next, nullptr) << i;
        taken.push_back(chunk);
    }
    EXPECT_EQ(pool.take(), nullptr);
    EXPECT_EQ(pool.getShortfalls(), 1u);
    EXPECT_EQ(pool.getSpareCount(), 0u);

    gate->open();
    pool.settle();
    EXPECT_EQ(pool.getSpareCount(), 3u);
    // Three spares plus the three chunks still out with the test: a chunk counts as held by the
    // pool until it is freed.
    EXPECT_EQ(pool.getChunksHeld(), 6u);
    for (RingChunkPool::Chunk* chunk : taken)
        pool.give(chunk);
    pool.settle();
    // Returned chunks are kept up to twice the target, the surplus is freed.
    EXPECT_EQ(pool.getSpareCount(), 6u);
    EXPECT_EQ(pool.getChunksHeld(), 6u);
    EXPECT_EQ(pool.getBytesHeld(), 6u * RingChunkPool::kChunkBytes);
}

TEST(RingChunkPool, ReturnedChunksComeBackSilentAndLinkedListsAreTakenWhole)
{
    RingChunkPool pool(2);
    RingChunkPool::Chunk* first = pool.take();
    RingChunkPool::Chunk* second = pool.take();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    fillRingChunk(*first, 0.5f);
    fillRingChunk(*second, -0.25f);
    // Only the first chunk is handed back explicitly; the second has to follow through its link.
    // If it were dropped, the count held would exceed the spares below.
    first->next = second;
    pool.give(first);
    pool.settle();
    EXPECT_EQ(pool.getChunksHeld(), pool.getSpareCount());
    std::vector<RingChunkPool::Chunk*> again;
    while (RingChunkPool::Chunk* chunk = pool.take()) {
        EXPECT_TRUE(ringChunkIsSilent(*chunk));
        again.push_back(chunk);
        // The worker may add spares while this loop drains them, so null is not the only way out:
        // it also stops once it has as many chunks as the pool counts.
        if (again.size() == pool.getChunksHeld())
            break;
    }
    EXPECT_GE(again.size(), 2u);
    for (RingChunkPool::Chunk* chunk : again)
        pool.give(chunk);
    pool.settle();
}

// The audio side takes and gives chunks while the worker refills and recycles them. Whatever
// the interleaving, every chunk handed out is silent and belongs to no one else, and once
// everything is back the count of chunks held is the count of spares.
TEST(RingChunkPoolConcurrency, TakingAndGivingWhileTheWorkerRefillsKeepsEveryChunkOnceAndSilent)
{
    constexpr int kRingChunkRounds = 2000;
    constexpr std::size_t kRingChunksPerRound = 5;
    RingChunkPool pool(8);
    std::thread audio([&pool] {
        std::vector<RingChunkPool::Chunk*> held;
        for (int round = 0; round < kRingChunkRounds; ++round) {
            for (std::size_t i = 0; i < kRingChunksPerRound; ++i) {
                // Null is allowed here, as the worker may lag behind. The round then goes on with
                // fewer chunks.
                if (RingChunkPool::Chunk* chunk = pool.take()) {
                    ASSERT_TRUE(ringChunkIsSilent(*chunk)) << round;
                    // The value is never zero, so a chunk handed out twice, or returned and not
                    // zeroed, fails the silence check above.
                    fillRingChunk(*chunk, static_cast<float>(round + 1));
                    held.push_back(chunk);
                }
            }
            for (RingChunkPool::Chunk* chunk : held)
                ASSERT_EQ(chunk->left[0], chunk->right[RingChunkPool::kChunkMask]) << round;
            // Half goes back one by one, the rest as one list.
            RingChunkPool::Chunk* list = nullptr;
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (i % 2 == 0) {
                    // give() takes the whole chain behind a chunk, so a stale link would return
                    // others along with it.
                    held[i]->next = nullptr;
                    pool.give(held[i]);
                } else {
                    held[i]->next = list;
                    list = held[i];
                }
            }
            pool.give(list);
            held.clear();
        }
    });
    // Joining first means that all chunks have been given back before the counts are compared.
    audio.join();
    pool.settle();
    EXPECT_EQ(pool.getChunksHeld(), pool.getSpareCount());
    EXPECT_GE(pool.getSpareCount(), 8u);
    EXPECT_EQ(pool.getRefusals(), 0u);
}
