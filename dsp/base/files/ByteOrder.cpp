/*
 * Reverses byte order in place, for one field of arbitrary size or for arrays of 16-bit and 32-bit
 * values, and reports a text together with its stored size. The int overloads and the single-value
 * forms lead to the 64-bit loops, which do nothing for a null array.
 */
#include "dsp/base/files/ByteOrder.h"

#include <cstring>
#include <utility>

namespace Ysk::Z5M {

void reverseByteOrder(std::uint8_t* bytes, std::int64_t count)
{
    if (bytes == nullptr || count <= 1)
        return;
    // The two ends move inwards until they meet, so the middle byte of an odd count stays put.
    for (std::int64_t low = 0, high = count - 1; low < high; ++low, --high)
        std::swap(bytes[low], bytes[high]);
}

void swapBytes16(std::uint16_t* values, int count) { swapBytes16(values, static_cast<std::int64_t>(count)); }

void swapBytes16(std::uint16_t* values, std::int64_t count)
{
    // The shift works in int, so 0x1234 gives 0x123412 and the cast keeps 0x3412.
    for (std::int64_t i = 0; values != nullptr && i < count; ++i)
        values[i] = static_cast<std::uint16_t>((values[i] >> 8) | (values[i] << 8));
}

void swapBytes32(std::uint32_t* values, int count) { swapBytes32(values, static_cast<std::int64_t>(count)); }

void swapBytes32(std::uint32_t* values, std::int64_t count)
{
    for (std::int64_t i = 0; values != nullptr && i < count; ++i)
        values[i] = __builtin_bswap32(values[i]);
}

std::int16_t swap16(std::uint16_t* value)
{
    swapBytes16(value, 1);
    return static_cast<std::int16_t>(*value);
}

std::uint32_t swap32(std::uint32_t* value)
{
    swapBytes32(value, 1);
    return *value;
}

const char* stringData(const char* text, std::int64_t* size)
{
    // An empty text has size 1, which sets it apart from null with 0.
    if (size != nullptr)
        *size = text == nullptr ? 0 : static_cast<std::int64_t>(std::strlen(text)) + 1;
    return text;
}

} // namespace Ysk::Z5M
