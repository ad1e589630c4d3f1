#pragma once
// Fixed-size float buffers for the audio thread. The owner's non-audio thread configures the
// cache and makes batches in allocate(); the audio thread takes and returns buffers with get()
// and release(), which never allocate, free or wait.

#include <atomic>

namespace Ysk::Z5M {

// One buffer. Users receive the node and work on its data.
struct RealtimeBuffer {
    RealtimeBuffer* next = nullptr;     // in the list of every buffer made
    RealtimeBuffer* nextFree = nullptr; // in the free list or a pending batch
    float* data = nullptr;
    int size = 0;
};

class RealtimeBufferCache {
public:
    // Free buffers below which get() asks the next allocate() for one more.
    static constexpr int kSpareBuffers = 8;
    // Log category of the allocation message.
    static constexpr int kLogCategory = 1;

    RealtimeBufferCache() = default;
    ~RealtimeBufferCache();
    RealtimeBufferCache(const RealtimeBufferCache&) = delete;
    RealtimeBufferCache& operator=(const RealtimeBufferCache&) = delete;

    // Owner's thread, while no buffer is held and no get/release can run. A new size frees
    // every buffer; buffers are then made up to `wanted`.
    void configure(int bufferSize, int wanted);
    // Owner's thread: the cache should own at least n buffers.
    void reserve(int n);
    // Owner's thread: makes the buffers still wanted as one batch for the audio thread.
    // Answers the number made (0 while the previous batch is still pending).
    int allocate();

    // Audio thread.
    RealtimeBuffer* get();
    void release(RealtimeBuffer* buffer);

    int getBufferSize() const { return bufferSize; }
    int getAllocated() const { return allocated; }
    int getFreeCount() const { return freeCount.load(std::memory_order_relaxed); }
    int getWanted() const { return wanted.load(std::memory_order_relaxed); }

private:
    void freeAll();

    int bufferSize = 0;
    int allocated = 0;
    RealtimeBuffer* all = nullptr;
    RealtimeBuffer* freeList = nullptr; // audio thread only (and configure)
    std::atomic<RealtimeBuffer*> pending { nullptr };
    std::atomic<int> freeCount { 0 };
    std::atomic<int> wanted { 0 };
};

} // namespace Ysk::Z5M
