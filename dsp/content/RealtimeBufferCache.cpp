/*
 * Keeps a pool of float buffers that the audio thread takes and gives back without allocating or
 * locking. allocate makes new ones on another thread and publishes them as one batch through
 * pending; get takes over that batch when its own list runs dry. freeList is not synchronised, so
 * get and release belong on one thread, which must be idle while configure changes the size.
 */
#include "dsp/content/RealtimeBufferCache.h"

#include "dsp/host/Z5Log.h"

#include <new>

namespace Ysk::Z5M {

RealtimeBufferCache::~RealtimeBufferCache() { freeAll(); }

// Walks the ownership list, which includes buffers handed out by get, so none may still be in use.
void RealtimeBufferCache::freeAll()
{
    while (all != nullptr) {
        RealtimeBuffer* buffer = all;
        all = buffer->next;
        delete[] buffer->data;
        delete buffer;
    }
    freeList = nullptr;
    pending.store(nullptr, std::memory_order_relaxed);
    freeCount.store(0, std::memory_order_relaxed);
    allocated = 0;
}

void RealtimeBufferCache::configure(int newBufferSize, int newWanted)
{
    if (newBufferSize != bufferSize) {
        freeAll();
        bufferSize = newBufferSize > 0 ? newBufferSize : 0;
    }
    wanted.store(newWanted, std::memory_order_relaxed);
    if (bufferSize > 0)
        allocate();
}

void RealtimeBufferCache::reserve(int n)
{
    int current = wanted.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so a larger target set meanwhile is kept.
    while (current < n && !wanted.compare_exchange_weak(current, n, std::memory_order_relaxed)) {
    }
}

int RealtimeBufferCache::allocate()
{
    // A waiting batch must be taken first: storing over it would drop its buffers from
    // circulation.
    if (pending.load(std::memory_order_acquire) != nullptr || bufferSize <= 0)
        return 0;
    const int target = wanted.load(std::memory_order_relaxed);
    if (allocated >= target)
        return 0;

    RealtimeBuffer* batch = nullptr;
    int made = 0;
    for (; made < target - allocated; ++made) {
        auto* buffer = new (std::nothrow) RealtimeBuffer;
        float* data = buffer != nullptr ? new (std::nothrow) float[static_cast<std::size_t>(bufferSize)]() : nullptr;
        // When memory runs out, the buffers made so far are still published.
        if (data == nullptr) {
            delete buffer;
            break;
        }
        buffer->data = data;
        buffer->size = bufferSize;
        buffer->next = all;
        all = buffer;
        buffer->nextFree = batch;
        batch = buffer;
    }
    if (made == 0)
        return 0;
    allocated += made;
    // Counted before the batch is visible, so the audio thread never counts below zero.
    freeCount.fetch_add(made, std::memory_order_relaxed);
    pending.store(batch, std::memory_order_release);
    Z5Log(kLogCategory, "RealtimeBufferCache assigned %d new buffers", made);
    return made;
}

RealtimeBuffer* RealtimeBufferCache::get()
{
    // Each call made while few are left raises the target by one, for a later allocate to meet.
    if (freeCount.load(std::memory_order_relaxed) < kSpareBuffers)
        wanted.fetch_add(1, std::memory_order_relaxed);
    if (freeList == nullptr)
        freeList = pending.exchange(nullptr, std::memory_order_acq_rel);
    RealtimeBuffer* buffer = freeList;
    if (buffer == nullptr)
        return nullptr;
    freeList = buffer->nextFree;
    buffer->nextFree = nullptr;
    freeCount.fetch_sub(1, std::memory_order_relaxed);
    return buffer;
}

// Give a buffer back only once per get; a second time could make the list loop.
void RealtimeBufferCache::release(RealtimeBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    buffer->nextFree = freeList;
    freeList = buffer;
    freeCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Ysk::Z5M
