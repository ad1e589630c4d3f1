#pragma once
// Fixed set of records allocated once and handed out from the top. Used by
// one thread at a time (the audio thread for MIDI records); never allocates after construction.

#include <cstddef>
#include <vector>

namespace Vudarar {

template <typename T>
class LockFreePool {
public:
    // `count` value-initialised (zeroed) records, all free.
    explicit LockFreePool(std::size_t count) : records(count), freeCount(count) {}

    LockFreePool(const LockFreePool&) = delete;
    LockFreePool& operator=(const LockFreePool&) = delete;
    LockFreePool(LockFreePool&&) noexcept = default;
    LockFreePool& operator=(LockFreePool&&) noexcept = default;

    // The record at freeCount - 1, or null when none is free.
    T* take() { return freeCount == 0 ? nullptr : &records[--freeCount]; }
    // Every record is free again (their contents are kept).
    void releaseAll() { freeCount = records.size(); }

    std::size_t getFreeCount() const { return freeCount; }
    std::size_t size() const { return records.size(); }

private:
    std::vector<T> records;
    std::size_t freeCount;
};

} // namespace Vudarar
