#pragma once
// Bounded ring of pointers for many writers and one reader. Writers take a
// short mutex among themselves; the reader (the UI thread) takes no lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Vudarar {

template <typename T>
class MultipleWritersQueue {
public:
    static constexpr std::uint32_t kDefaultCapacity = 10240;

    // One slot stays free: a queue of `capacity` holds capacity - 1 entries.
    explicit MultipleWritersQueue(std::uint32_t capacity = kDefaultCapacity)
        : capacity(capacity < 2 ? 2 : capacity), slots(std::make_unique<T[]>(this->capacity))
    {
    }

    MultipleWritersQueue(const MultipleWritersQueue&) = delete;
    MultipleWritersQueue& operator=(const MultipleWritersQueue&) = delete;

    // Any thread. Answers false at once when the ring is full; never waits for the reader.
    bool tryPush(T value)
    {
        std::lock_guard<std::mutex> lock(writerMutex);
        const std::uint32_t write = writeIndex.load(std::memory_order_relaxed);
        const std::uint32_t next = (write + 1) % capacity;
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        slots[write] = value;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // The reader only.
    bool tryPop(T& out)
    {
        const std::uint32_t read = readIndex.load(std::memory_order_relaxed);
        if (read == writeIndex.load(std::memory_order_acquire))
            return false;
        out = slots[read];
        readIndex.store((read + 1) % capacity, std::memory_order_release);
        return true;
    }

    std::uint32_t size() const
    {
        const std::uint32_t write = writeIndex.load(std::memory_order_acquire);
        const std::uint32_t read = readIndex.load(std::memory_order_acquire);
        return (write + capacity - read) % capacity;
    }

    bool empty() const { return size() == 0; }
    std::uint32_t getCapacity() const { return capacity; }

private:
    const std::uint32_t capacity;
    std::mutex writerMutex;
    std::atomic<std::uint32_t> writeIndex { 0 };
    std::unique_ptr<T[]> slots;
    std::atomic<std::uint32_t> readIndex { 0 };
};

} // namespace Vudarar
