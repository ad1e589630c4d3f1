#pragma once
// Spare fixed-size stereo chunks for long rings that take memory only as far as they are
// written: the audio thread takes and gives chunks without waiting or allocating, and a
// worker thread keeps the spares topped up and frees what comes back beyond them. Owned
// jointly (shared pointer) by an effect module and its voices; created on the UI thread.

#include "engine/host/BackgroundProcessor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vor {

class RingChunkPool : public BackgroundProcessor {
public:
    static constexpr std::size_t kChunkShift = 12;
    static constexpr std::size_t kChunkFrames = std::size_t { 1 } << kChunkShift;
    static constexpr std::size_t kChunkMask = kChunkFrames - 1;
    // Spare chunks kept ready; the worker is woken when fewer than the low mark remain
    // and frees returned chunks above the high mark.
    static constexpr std::size_t kDefaultSpares = 32;

    struct Chunk {
        float left[kChunkFrames];
        float right[kChunkFrames];
        Chunk* next;
    };
    static constexpr std::size_t kChunkBytes = sizeof(Chunk);

    // UI thread: fills `spares` chunks before it returns (a failed allocation leaves fewer).
    // The worker keeps the ordinary scheduling: it allocates, so it has no place among the
    // real-time threads.
    explicit RingChunkPool(std::size_t spares = kDefaultSpares);
    RingChunkPool(std::size_t spares, Options options);

    static Options ordinaryScheduling();
    ~RingChunkPool() override;

    // Audio thread (one taker at a time): a silent chunk, or null, counted as a shortfall,
    // when no spare is left. Wakes the worker when the spares run low.
    Chunk* take();
    // Any thread: hands chunks back (a list linked through `next`); never waits.
    void give(Chunk* chunk);
    // UI thread: a new chunk straight from the allocator, or null when memory is refused.
    Chunk* allocate();
    // Audio thread: a ring starts or stops taking chunks. Rings engaged together cross their
    // chunk ends together, so the worker keeps one more spare per engaged ring.
    void ringEngaged();
    void ringReleased();

    // The spares the worker keeps: the base count plus one per engaged ring.
    std::size_t getTargetSpares() const { return targetSpares + engagedRings.load(std::memory_order_acquire); }
    // Counters for reports and tests; any thread.
    std::size_t getSpareCount() const { return spareCount.load(std::memory_order_acquire); }
    std::size_t getChunksHeld() const { return chunksHeld.load(std::memory_order_acquire); }
    std::size_t getBytesHeld() const { return getChunksHeld() * kChunkBytes; }
    std::uint64_t getShortfalls() const { return shortfalls.load(std::memory_order_relaxed); }
    std::uint64_t getRefusals() const { return refusals.load(std::memory_order_relaxed); }
    // Waits until the worker has topped the spares up (UI thread and tests).
    void settle();

protected:
    // Worker: silences the returned chunks and keeps them as spares up to the high mark, frees
    // the rest, then allocates until the spares reach their target.
    void run() override;

private:
    void pushSpare(Chunk* chunk);
    void release(Chunk* chunk);

    const std::size_t targetSpares;
    std::atomic<Chunk*> spares { nullptr };
    std::atomic<Chunk*> returned { nullptr };
    std::atomic<std::size_t> spareCount { 0 };
    std::atomic<std::size_t> chunksHeld { 0 };
    std::atomic<std::size_t> engagedRings { 0 };
    std::atomic<std::uint64_t> shortfalls { 0 };
    std::atomic<std::uint64_t> refusals { 0 };
};

} // namespace Vor
