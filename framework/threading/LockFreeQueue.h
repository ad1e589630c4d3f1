#pragma once
// Bounded ring for many writers and one reader. Writers claim slots with
// per-slot sequence numbers and never wait or lock; a full ring refuses.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace Vudarar {

template <typename T>
class LockFreeQueue {
public:
    static constexpr std::uint32_t kDefaultCapacity = 10240;

    // A ring of `capacity` keeps one slot free, so it holds capacity - 1 entries.
    // The sequence scheme needs two cells at least: with one, a full cell reads as
    // free to the next writer, which would overwrite the entry not yet taken.
    static constexpr std::uint32_t kMinimumCapacity = 3;

    explicit LockFreeQueue(std::uint32_t capacity = kDefaultCapacity)
        : capacity(capacity < kMinimumCapacity ? kMinimumCapacity : capacity), cellCount(this->capacity - 1),
          cells(std::make_unique<Cell[]>(cellCount))
    {
        for (std::uint32_t i = 0; i < cellCount; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // Any thread. Stores `value` and answers true, or counts a refusal when full.
    bool push(const T& value)
    {
        std::uint64_t position = writeIndex.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells[position % cellCount];
            const std::uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::int64_t>(sequence - position);
            if (difference == 0) {
                if (writeIndex.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                refused.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                position = writeIndex.load(std::memory_order_relaxed);
            }
        }
    }

    // The reader only. Moves the oldest complete entry out and leaves its slot
    // holding T{}, so a taken slot keeps no resource alive for a later push to drop.
    bool pop(T& out)
    {
        const std::uint64_t position = readIndex.load(std::memory_order_relaxed);
        Cell& cell = cells[position % cellCount];
        if (cell.sequence.load(std::memory_order_acquire) != position + 1)
            return false;
        out = std::move(cell.value);
        cell.value = T {};
        cell.sequence.store(position + cellCount, std::memory_order_release);
        readIndex.store(position + 1, std::memory_order_relaxed);
        return true;
    }

    // The reader only. Copies the oldest complete entry without taking it.
    bool peek(T& out) const
    {
        const std::uint64_t position = readIndex.load(std::memory_order_relaxed);
        const Cell& cell = cells[position % cellCount];
        if (cell.sequence.load(std::memory_order_acquire) != position + 1)
            return false;
        out = cell.value;
        return true;
    }

    // The reader only. Hands `consume` the entries claimed before the call, in
    // order, freeing each slot first; entries pushed meanwhile wait for the next drain.
    template <typename Consumer>
    std::size_t drain(Consumer&& consume)
    {
        const std::uint64_t end = writeIndex.load(std::memory_order_acquire);
        std::size_t taken = 0;
        T value;
        while (readIndex.load(std::memory_order_relaxed) < end && pop(value)) {
            ++taken;
            consume(value);
            value = T {};
        }
        return taken;
    }

    // Entries claimed and not yet taken; exact only when writers are idle.
    std::size_t sizeApprox() const
    {
        const std::uint64_t written = writeIndex.load(std::memory_order_acquire);
        const std::uint64_t read = readIndex.load(std::memory_order_acquire);
        return written > read ? static_cast<std::size_t>(written - read) : 0;
    }

    bool empty() const { return sizeApprox() == 0; }
    std::uint32_t getCapacity() const { return capacity; }
    std::uint32_t getMaxEntries() const { return cellCount; }
    std::uint64_t getRefusedCount() const { return refused.load(std::memory_order_relaxed); }

private:
    struct Cell {
        std::atomic<std::uint64_t> sequence { 0 };
        T value {};
    };

    const std::uint32_t capacity;
    const std::uint32_t cellCount;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<std::uint64_t> writeIndex { 0 };
    alignas(64) std::atomic<std::uint64_t> readIndex { 0 };
    std::atomic<std::uint64_t> refused { 0 };
};

} // namespace Vudarar
