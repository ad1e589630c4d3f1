#pragma once
// The time-stamped event rings of the template instruments: the owner pushes a block's
// messages before the block (handleMidi), the instrument hands them to its consumer at their
// sample inside process. One producer and one consumer, never at the same time; fixed storage.

#include <atomic>
#include <cstdint>
#include <functional>

namespace Ysk::Z5M {

class QueueInterface {
public:
    // The time nextEventTime answers when nothing is pending.
    static constexpr std::int32_t kNoEvent = 1 << 24;

    virtual ~QueueInterface() = default;
    virtual bool hasEvents() const = 0;
    virtual std::int32_t nextEventTime() const = 0;
    // Hands the oldest pending entry to the consumer; only after nextEventTime reported one.
    virtual void dispatchNext() = 0;
    // Moves every pending time numFrames earlier (times that pass below 0 read negative).
    virtual void advanceTime(std::uint32_t numFrames) = 0;
    virtual void clear() = 0;
};

// At most Size − 1 entries pend; a full or disabled ring drops what is pushed.
template <typename T, int Size>
class TimeStampedQueue : public QueueInterface {
public:
    static_assert((Size & (Size - 1)) == 0, "the ring size is a power of two");
    static constexpr std::uint64_t kMask = static_cast<std::uint64_t>(Size - 1);

    struct Entry {
        std::uint32_t time = 0xFFFFFFFFu;
        T record{};
    };
    using Consumer = std::function<void(const T&)>;

    void setConsumer(Consumer c) { consumer = std::move(c); }
    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }

    // False when the entry was dropped (disabled or full).
    bool push(std::uint32_t time, const T& record)
    {
        if (!enabled)
            return false;
        staging.time = time;
        staging.record = record;
        const std::uint64_t write = writeIndex.load(std::memory_order_relaxed);
        const std::uint64_t next = (write + 1) & kMask;
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        entries[write] = staging;
        writeIndex.exchange(next, std::memory_order_acq_rel);
        return true;
    }
    // The last entry offered to an enabled ring, pushed or dropped as full.
    const Entry& getStaging() const { return staging; }
    void resetStaging(const T& record)
    {
        staging.time = 0;
        staging.record = record;
    }

    std::uint32_t pendingCount() const
    {
        return static_cast<std::uint32_t>(writeIndex.load(std::memory_order_acquire) -
                                          readIndex.load(std::memory_order_acquire)) &
               static_cast<std::uint32_t>(kMask);
    }
    bool hasEvents() const override { return pendingCount() != 0; }
    std::int32_t nextEventTime() const override
    {
        if (!enabled || !hasEvents())
            return kNoEvent;
        return static_cast<std::int32_t>(entries[readIndex.load(std::memory_order_acquire)].time);
    }
    void dispatchNext() override
    {
        if (!enabled || !hasEvents())
            return;
        // The record leaves the ring before its slot is given back to the producer.
        const std::uint64_t read = readIndex.load(std::memory_order_relaxed);
        const T record = entries[read].record;
        readIndex.exchange((read + 1) & kMask, std::memory_order_acq_rel);
        consumer(record);
    }
    void advanceTime(std::uint32_t numFrames) override
    {
        if (!enabled)
            return;
        const std::uint64_t write = writeIndex.load(std::memory_order_acquire);
        for (std::uint64_t i = readIndex.load(std::memory_order_relaxed); i != write; i = (i + 1) & kMask)
            entries[i].time -= numFrames;
    }
    void clear() override
    {
        writeIndex.store(0, std::memory_order_release);
        readIndex.store(0, std::memory_order_release);
    }

private:
    std::atomic<std::uint64_t> writeIndex{0};
    Entry entries[Size];
    std::atomic<std::uint64_t> readIndex{0};
    Consumer consumer;
    bool enabled = true;
    Entry staging;
};

} // namespace Ysk::Z5M
