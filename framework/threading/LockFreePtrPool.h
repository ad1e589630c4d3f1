#pragma once
// Fixed pool of preallocated objects handed out by pointer, most recently
// released first. One thread at a time (the voice pool runs on the audio thread).

#include "framework/threading/DummyMutex.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace Vudarar {

template <typename T, typename Mutex = DummyMutex>
class LockFreePtrPool {
public:
    explicit LockFreePtrPool(std::size_t size) : size(size), entries(new T*[size]()) {}

    virtual ~LockFreePtrPool()
    {
        for (std::size_t i = 0; i < size; ++i)
            delete entries[i];
    }

    LockFreePtrPool(const LockFreePtrPool&) = delete;
    LockFreePtrPool& operator=(const LockFreePtrPool&) = delete;

    // The most recently released idle object, or null when none is idle.
    T* acquire()
    {
        std::lock_guard<Mutex> lock(mutex);
        if (freeCount == 0)
            return nullptr;
        --freeCount;
        return entries[freeCount];
    }

    // Makes an in-use object idle again; objects not in use here are ignored.
    void release(T* object)
    {
        std::lock_guard<Mutex> lock(mutex);
        for (std::size_t p = freeCount; p < size; ++p) {
            if (entries[p] == object && object != nullptr) {
                entries[p] = entries[freeCount];
                entries[freeCount] = object;
                ++freeCount;
                return;
            }
        }
    }

    // Set-up: stores an object in slot `index` (the pool then owns it).
    void setEntry(std::size_t index, T* object) { entries[index] = object; }
    T* getEntry(std::size_t index) const { return entries[index]; }
    void setFreeCount(std::size_t count) { freeCount = count < size ? count : size; }
    void markAllIdle() { freeCount = size; }

    std::size_t getSize() const { return size; }
    std::size_t getFreeCount() const { return freeCount; }

private:
    const std::size_t size;
    std::unique_ptr<T*[]> entries;
    std::size_t freeCount = 0;
    Mutex mutex;
};

} // namespace Vudarar
