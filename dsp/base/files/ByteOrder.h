#pragma once
// Byte-order reversal of fields and arrays, and the text answer that modules give
// to text-valued data requests. Pure functions; any thread, no allocation.

#include <cstdint>

namespace Ysk::Z5M {

// Reverses `count` bytes in place; nothing for a count of 1 or less.
void reverseByteOrder(std::uint8_t* bytes, std::int64_t count);

// Swap the bytes of each of `count` values in place; nothing for a count of 0 or less.
void swapBytes16(std::uint16_t* values, int count);
void swapBytes16(std::uint16_t* values, std::int64_t count);
void swapBytes32(std::uint32_t* values, int count);
void swapBytes32(std::uint32_t* values, std::int64_t count);

// Swap one value in place and answer it (the 16-bit one as a signed value).
std::int16_t swap16(std::uint16_t* value);
std::uint32_t swap32(std::uint32_t* value);

// Answers `text` and sets `size` to its length plus the terminator, or 0 for null.
const char* stringData(const char* text, std::int64_t* size);

} // namespace Ysk::Z5M
