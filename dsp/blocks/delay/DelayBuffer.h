#pragma once
// A sample ring with guard positions after it that mirror its first positions, so an
// interpolating read may run past the end without a wrap test. Embedded by value in the
// modules that keep delay lines; resized in prepare, read and written on the audio thread.

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

struct DelayBuffer {
    std::unique_ptr<float[]> data; // length + guard floats
    std::int32_t length = 0;       // ring positions
    std::int32_t guard = 0;        // mirrored positions after the ring
    std::uint8_t flag = 0;         // the owner's own mark, cleared by resize

    // Sizes the ring to newLength positions plus newGuard guard positions (negative counts
    // act as 0). Reallocates only when the total differs from the current one, so a repeated
    // prepare at the same rate allocates nothing; always clears the whole array and the flag.
    // Answers true when it reallocated.
    bool resize(std::int32_t newLength, std::int32_t newGuard)
    {
        newLength = std::max<std::int32_t>(newLength, 0);
        newGuard = std::max<std::int32_t>(newGuard, 0);
        const std::int64_t newTotal = static_cast<std::int64_t>(newLength) + newGuard;
        const bool reallocate = newTotal != total() || (data == nullptr && newTotal > 0);
        if (reallocate) {
            data.reset();
            if (newTotal > 0)
                data.reset(new float[static_cast<std::size_t>(newTotal)]);
        }
        length = newLength;
        guard = newGuard;
        clear();
        flag = 0;
        return reallocate;
    }

    // Zeroes the whole array, guard included.
    void clear()
    {
        if (data != nullptr)
            std::fill(data.get(), data.get() + total(), 0.0f);
    }

    std::int64_t total() const { return static_cast<std::int64_t>(length) + guard; }
};

} // namespace Ysk::Z5M
