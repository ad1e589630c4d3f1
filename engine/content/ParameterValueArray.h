#pragma once
// The engine's current value of every engine parameter, normalised to 0..1. Sized
// once when the project loads; read and written from any thread without a lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ParameterValueArray {
public:
    explicit ParameterValueArray(std::size_t count = 0)
        : values(count > 0 ? new std::atomic<float>[count]() : nullptr), count(count)
    {
    }

    std::size_t size() const { return count; }
    bool contains(std::int64_t index) const { return index >= 0 && static_cast<std::uint64_t>(index) < count; }
    // 0 outside the array.
    float get(std::int64_t index) const
    {
        return contains(index) ? values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed) : 0.0f;
    }
    // Ignored outside the array.
    void set(std::int64_t index, float value)
    {
        if (contains(index))
            values[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
    }

private:
    std::unique_ptr<std::atomic<float>[]> values;
    std::size_t count;
};
