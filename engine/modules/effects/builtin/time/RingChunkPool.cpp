/*
 * Keeps silent stereo chunks ready on a lock-free stack, so that an audio thread can pop one
 * without allocating. Chunks travel in a circle: take pops a spare, give pushes used chunks onto a
 * second stack, and the worker's run empties that stack, then zeroes each chunk and makes it a
 * spare again or frees it. The threads share the two atomic list heads and the counters, and
 * trigger asks the worker for another run.
 */
#include "engine/modules/effects/builtin/time/RingChunkPool.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Vor {

RingChunkPool::Options RingChunkPool::ordinaryScheduling()
{
    Options options;
    options.scheduling = WorkerScheduling {};
    return options;
}

RingChunkPool::RingChunkPool(std::size_t spares) : RingChunkPool(spares, ordinaryScheduling()) {}

RingChunkPool::RingChunkPool(std::size_t spares, Options options)
    : BackgroundProcessor(std::move(options)), targetSpares(std::max<std::size_t>(spares, 1))
{
    for (std::size_t i = 0; i < targetSpares; ++i) {
        Chunk* chunk = allocate();
        if (chunk == nullptr)
            break;
        pushSpare(chunk);
    }
}

RingChunkPool::~RingChunkPool()
{
    // The worker must have stopped before the lists are walked, because run detaches and pushes
    // these same chunks.
    stop();
    for (Chunk* list : { spares.exchange(nullptr), returned.exchange(nullptr) }) {
        while (list != nullptr) {
            Chunk* next = list->next;
            release(list);
            list = next;
        }
    }
}

RingChunkPool::Chunk* RingChunkPool::allocate()
{
    // The parentheses value-initialise the chunk: both channels start at zero and next starts
    // null.
    Chunk* chunk = new (std::nothrow) Chunk();
    if (chunk == nullptr) {
        refusals.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    chunksHeld.fetch_add(1, std::memory_order_acq_rel);
    return chunk;
}

void RingChunkPool::release(Chunk* chunk)
{
    delete chunk;
    chunksHeld.fetch_sub(1, std::memory_order_acq_rel);
}

void RingChunkPool::pushSpare(Chunk* chunk)
{
    chunk->next = spares.load(std::memory_order_relaxed);
    // Release order publishes the samples and the link to the acquire in take. A failed exchange
    // reloads chunk->next with the current head, so the loop needs no body.
    while (!spares.compare_exchange_weak(chunk->next, chunk, std::memory_order_release, std::memory_order_relaxed)) {
    }
    spareCount.fetch_add(1, std::memory_order_acq_rel);
}

RingChunkPool::Chunk* RingChunkPool::take()
{
    // One taker at a time, so the head it reads cannot be taken and pushed back meanwhile.
    Chunk* chunk = spares.load(std::memory_order_acquire);
    while (chunk != nullptr
           && !spares.compare_exchange_weak(chunk, chunk->next, std::memory_order_acquire, std::memory_order_acquire)) {
    }
    if (chunk == nullptr) {
        shortfalls.fetch_add(1, std::memory_order_relaxed);
        trigger();
        return nullptr;
    }
    chunk->next = nullptr;
    // fetch_sub returns the count before this pop. With a target of 32 the worker is woken when
    // that count is 17 or less, that is, when 16 or fewer spares remain.
    if (spareCount.fetch_sub(1, std::memory_order_acq_rel) <= getTargetSpares() / 2 + 1)
        trigger();
    return chunk;
}

void RingChunkPool::give(Chunk* chunk)
{
    if (chunk == nullptr)
        return;
    // Finding the tail lets a whole list join in one exchange. A chunk handed back singly needs a
    // null next, which take and allocate provide.
    Chunk* last = chunk;
    while (last->next != nullptr)
        last = last->next;
    last->next = returned.load(std::memory_order_relaxed);
    while (!returned.compare_exchange_weak(last->next, chunk, std::memory_order_release, std::memory_order_relaxed)) {
    }
    trigger();
}

void RingChunkPool::ringEngaged()
{
    engagedRings.fetch_add(1, std::memory_order_acq_rel);
    trigger();
}

void RingChunkPool::ringReleased() { engagedRings.fetch_sub(1, std::memory_order_acq_rel); }

void RingChunkPool::run()
{
    const std::size_t target = getTargetSpares();
    // Detaches the whole list in one step, so give can keep pushing onto the emptied stack while
    // this run works.
    Chunk* list = returned.exchange(nullptr, std::memory_order_acquire);
    while (list != nullptr) {
        Chunk* next = list->next;
        // With a target of 32, returned chunks are kept until 64 spares are counted, and the rest
        // are freed.
        if (spareCount.load(std::memory_order_acquire) < 2 * target) {
            std::fill(std::begin(list->left), std::end(list->left), 0.0f);
            std::fill(std::begin(list->right), std::end(list->right), 0.0f);
            pushSpare(list);
        } else {
            release(list);
        }
        list = next;
    }
    while (spareCount.load(std::memory_order_acquire) < target) {
        Chunk* chunk = allocate();
        if (chunk == nullptr)
            break;
        pushSpare(chunk);
    }
}

void RingChunkPool::settle()
{
    // A request that arrives while a run is under way merges into it and may find its chunks
    // already passed over, so this asks again until nothing is left to do.
    for (;;) {
        const std::uint64_t refusedBefore = getRefusals();
        trigger();
        waitUntilDone();
        const bool pending = returned.load(std::memory_order_acquire) != nullptr;
        // A refusal during the run ends the wait, since otherwise a lack of memory would keep this
        // loop going forever.
        const bool low = getSpareCount() < getTargetSpares() && getRefusals() == refusedBefore;
        if (!pending && !low)
            return;
    }
}

} // namespace Vor
