#pragma once
// The curve point count the equalisers take through setData, and the shape of a data answer.
// Called on whichever thread asks the module for its curve.

#include <cstdint>
#include <cstring>

namespace Ysk::Z5M::CurveCount {

constexpr std::int32_t kMaxPoints = 512;

// Takes the 32-bit count at data (a block of `size` bytes) when it lies in 1..kMaxPoints;
// false (count unchanged) for a shorter block or any other count.
inline bool accept(const void* data, std::int64_t size, std::int32_t& count)
{
    if (data == nullptr || size < static_cast<std::int64_t>(sizeof(std::int32_t)))
        return false;
    std::int32_t n = 0;
    std::memcpy(&n, data, sizeof n);
    if (n < 1 || n > kMaxPoints)
        return false;
    count = n;
    return true;
}

// The size a curve answer reports: 4 × (points − 1) bytes, while points values are written.
inline std::int64_t curveBytes(std::int32_t points)
{
    return 4 * (static_cast<std::int64_t>(points) - 1);
}

// Writes bytes to size (when given) and answers data.
inline void* answer(void* data, std::int64_t bytes, std::int64_t* size)
{
    if (size != nullptr)
        *size = bytes;
    return data;
}

} // namespace Ysk::Z5M::CurveCount
