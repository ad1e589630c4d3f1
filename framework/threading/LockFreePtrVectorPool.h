#pragma once
// Growable pool of ready-made objects, taken and returned last in, first out.
// Grown on the UI thread while no other thread uses it; taken without growth on the audio thread.

#include "framework/threading/LockFreePtrPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Vudarar {

template <typename T, typename Mutex = DummyMutex>
class LockFreePtrVectorPool {
public:
    // Objects added by a growing take from an empty pool.
    static constexpr std::size_t kGrowthStep = 16;

    LockFreePtrVectorPool() = default;
    // Destroys the idle objects only; objects handed out belong to their holders.
    virtual ~LockFreePtrVectorPool()
    {
        for (T* object : freeObjects)
            delete object;
    }

    LockFreePtrVectorPool(const LockFreePtrVectorPool&) = delete;
    LockFreePtrVectorPool& operator=(const LockFreePtrVectorPool&) = delete;

    // UI side: creates `count` zeroed objects. The free list keeps room for
    // every object ever created, so returning one never allocates.
    void grow(std::size_t count)
    {
        std::lock_guard<Mutex> lock(mutex);
        freeObjects.reserve(created + count);
        for (std::size_t i = 0; i < count; ++i) {
            freeObjects.push_back(new T());
            ++created;
        }
    }

    // UI side: creates `count` objects as `new U(args...)` (U is T or derives from it).
    // The free list is reallocated to exactly its size + count when it has less room.
    template <typename U = T, typename... Args>
    void add(std::size_t count, Args&&... args)
    {
        std::lock_guard<Mutex> lock(mutex);
        if (freeObjects.capacity() < freeObjects.size() + count)
            reserveExactly(freeObjects.size() + count);
        if (freeObjects.capacity() < created + count)
            reserveExactly(created + count);
        for (std::size_t i = 0; i < count; ++i) {
            freeObjects.push_back(new U(args...));
            ++created;
        }
    }

    // UI side: grows by kGrowthStep when empty, then takes.
    T* acquire()
    {
        if (getNumFree() == 0)
            grow(kGrowthStep);
        return take();
    }

    // Audio side: never grows; null (and one more refusal counted) when empty.
    T* tryAcquire()
    {
        T* object = take();
        if (object == nullptr)
            refused.fetch_add(1, std::memory_order_relaxed);
        return object;
    }

    // Returns an object; never allocates. Null and surplus objects are ignored.
    void release(T* object)
    {
        std::lock_guard<Mutex> lock(mutex);
        if (object == nullptr || freeObjects.size() >= created)
            return;
        freeObjects.push_back(object);
        --inUse;
    }

    std::size_t getNumFree() const { return freeObjects.size(); }
    std::int64_t getNumInUse() const { return inUse; }
    std::size_t getNumCreated() const { return created; }
    std::size_t getFreeCapacity() const { return freeObjects.capacity(); }
    std::uint64_t getNumRefused() const { return refused.load(std::memory_order_relaxed); }

private:
    void reserveExactly(std::size_t size)
    {
        std::vector<T*> larger;
        larger.reserve(size);
        larger.assign(freeObjects.begin(), freeObjects.end());
        freeObjects.swap(larger);
    }

    T* take()
    {
        std::lock_guard<Mutex> lock(mutex);
        if (freeObjects.empty())
            return nullptr;
        T* object = freeObjects.back();
        freeObjects.pop_back();
        ++inUse;
        return object;
    }

    std::vector<T*> freeObjects;
    std::int64_t inUse = 0;
    std::size_t created = 0;
    std::atomic<std::uint64_t> refused { 0 };
    Mutex mutex;
};

} // namespace Vudarar
