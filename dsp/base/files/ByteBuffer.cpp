/*
 * Keeps a block of bytes with a used length and a larger capacity, growing by half when an append
 * does not fit. Numbers and texts funnel into appendElements and typed reads into readElements, so
 * the swap flag acts in those two places only. A text is stored with its terminator but counted
 * without it, so the next append overwrites the terminator and texts join up. The buffer owns its
 * storage until takeData hands it out; adopt does the reverse.
 */
#include "dsp/base/files/ByteBuffer.h"

#include "dsp/base/files/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ysk::Z5M {
namespace {

constexpr float kLargestFixedText = 1e8f;
constexpr float kSmallestFixedText = 0.001f;
constexpr int kIntTextCapacity = 16;

std::int32_t textSize(const void* source) { return static_cast<std::int32_t>(std::strlen(static_cast<const char*>(source))) + 1; }

} // namespace

ByteBuffer::ByteBuffer(int initialCapacity)
{
    // A negative capacity leaves the buffer without storage until something is added.
    if (initialCapacity >= 0)
        reallocate(initialCapacity);
}

ByteBuffer::ByteBuffer(const void* source, int size)
{
    const bool isText = size == 0 && source != nullptr;
    if (isText)
        size = textSize(source);
    if (source == nullptr || size < 0)
        size = 0;
    // Half as much again is reserved for later appends. The text "abc" takes 4 bytes with its
    // terminator, so capacity becomes 6 while length is 3.
    reallocate(static_cast<std::int64_t>(size) * 3 / 2);
    if (size > 0)
        std::memcpy(data, source, static_cast<std::size_t>(size));
    length = isText ? size - 1 : size;
}

ByteBuffer::~ByteBuffer() { delete[] data; }

// Moves the counted bytes into fresh zeroed storage. Bytes past length, such as an uncounted
// terminator, are not carried over, and earlier pointers into the data become invalid. The length
// is left to the caller.
void ByteBuffer::reallocate(std::int64_t newCapacity)
{
    auto* storage = new std::uint8_t[static_cast<std::size_t>(newCapacity)]();
    if (data != nullptr && length > 0)
        std::memcpy(storage, data, static_cast<std::size_t>(std::min<std::int64_t>(length, newCapacity)));
    delete[] data;
    data = storage;
    capacity = static_cast<std::int32_t>(newCapacity);
}

void ByteBuffer::reserveFor(std::int64_t extra)
{
    const std::int64_t needed = static_cast<std::int64_t>(length) + extra;
    // With 10 bytes used, room for 12 and 6 more to come, 16 are needed and 24 are allocated, so a
    // run of small appends reallocates rarely.
    if (needed > capacity)
        reallocate(needed * 3 / 2);
}

void ByteBuffer::setLength(int newLength)
{
    if (newLength < 0)
        newLength = 0;
    // Growth here is to the exact length, with no spare room. Shrinking only moves the end: the
    // old bytes stay in the storage and show again if the length grows back within capacity.
    if (capacity <= newLength)
        reallocate(newLength);
    length = newLength;
}

// The size is passed as one element, so with swap set the whole block is reversed end to end, and
// a size of 0 selects the text case.
void ByteBuffer::append(const void* source, int size) { appendElements(source, size, 1); }

void ByteBuffer::appendElements(const void* source, int elementSize, int count)
{
    if (source == nullptr)
        return;
    const bool isText = elementSize == 0;
    if (isText) {
        elementSize = textSize(source);
        count = 1;
    }
    if (elementSize <= 0 || count <= 0)
        return;
    const std::int64_t bytes = static_cast<std::int64_t>(elementSize) * count;
    reserveFor(bytes);
    std::uint8_t* destination = data + length;
    std::memcpy(destination, source, static_cast<std::size_t>(bytes));
    // Texts are exempt from the swap, since their character order does not depend on byte order.
    if (swap && !isText)
        for (int i = 0; i < count; ++i)
            reverseByteOrder(destination + static_cast<std::int64_t>(i) * elementSize, elementSize);
    length += static_cast<std::int32_t>(isText ? bytes - 1 : bytes);
}

void ByteBuffer::appendU16(int value)
{
    // Only the low 16 bits are kept: 70000 is stored as 4464.
    const auto field = static_cast<std::uint16_t>(value);
    appendElements(&field, sizeof field, 1);
}

void ByteBuffer::appendU32(std::uint32_t value) { appendElements(&value, sizeof value, 1); }

void ByteBuffer::appendF32(float value) { appendElements(&value, sizeof value, 1); }

void ByteBuffer::appendIntText(int value)
{
    char text[kIntTextCapacity];
    std::snprintf(text, sizeof text, "%d", value);
    append(text, 0);
}

void ByteBuffer::appendFloatText(int precision, float value)
{
    char text[kNumberTextCapacity];
    const float magnitude = std::fabs(value);
    const bool scientific = magnitude > kLargestFixedText || magnitude < kSmallestFixedText;
    std::snprintf(text, sizeof text, scientific ? "%.*e" : "%.*f", precision, static_cast<double>(value));
    // The C library prints the decimal sign of the current locale, so a comma is turned into a
    // point before the text is stored.
    for (char* c = text; *c != 0; ++c)
        if (*c == ',')
            *c = '.';
    const std::size_t textLength = std::strlen(text);
    const char* point = std::strchr(text, '.');
    // Trimming stops at the first digit after the point: 2.500 becomes "2.5" and 3.000 becomes
    // "3.0". The scientific form is skipped because its closing zeros belong to the exponent.
    if (!scientific && textLength >= 2 && point != nullptr) {
        char* last = text + textLength - 1;
        while (last > point + 1 && *last == '0')
            *last-- = 0;
    }
    append(text, 0);
}

bool ByteBuffer::canRead(const int* position, std::int64_t count) const
{
    // The sum is formed in 64 bits so that a position near the int limit cannot wrap. With 10
    // bytes held, a 4-byte read at position 8 fails because 12 exceeds 10.
    return position != nullptr && *position >= 0 && count >= 0
        && static_cast<std::int64_t>(*position) + count <= length;
}

std::int16_t ByteBuffer::readI16(int* position) const
{
    std::int16_t value = 0;
    // A failed read and a stored zero both give 0; only the unchanged position tells them apart.
    return readElements(&value, position, sizeof value, 1) ? value : 0;
}

std::int32_t ByteBuffer::readI32(int* position) const
{
    std::int32_t value = 0;
    return readElements(&value, position, sizeof value, 1) ? value : 0;
}

float ByteBuffer::readF32(int* position) const
{
    float value = 0.0f;
    return readElements(&value, position, sizeof value, 1) ? value : 0.0f;
}

bool ByteBuffer::readElements(void* destination, int* position, int elementSize, int count) const
{
    const std::int64_t bytes = static_cast<std::int64_t>(elementSize) * count;
    if ((destination == nullptr && bytes > 0) || elementSize <= 0 || !canRead(position, bytes))
        return false;
    // An empty read succeeds before the copy, so it may come with a null destination or a buffer
    // without storage.
    if (bytes == 0)
        return true;
    auto* target = static_cast<std::uint8_t*>(destination);
    std::memcpy(target, data + *position, static_cast<std::size_t>(bytes));
    if (swap)
        for (int i = 0; i < count; ++i)
            reverseByteOrder(target + static_cast<std::int64_t>(i) * elementSize, elementSize);
    *position += static_cast<int>(bytes);
    return true;
}

void ByteBuffer::terminate()
{
    // The added 3 makes the formula yield at least 1 for an empty buffer, so there is room for the
    // zero. The length stays as it was.
    if (capacity <= length)
        reallocate((static_cast<std::int64_t>(length) * 3 + 3) / 2);
    data[length] = 0;
}

// The pointer stays valid only until the storage is next replaced, for example by a growing
// append.
char* ByteBuffer::c_str()
{
    terminate();
    return reinterpret_cast<char*>(data);
}

std::uint8_t* ByteBuffer::takeData(std::int32_t* lengthOut)
{
    // Terminating first also allocates when nothing was stored, so the caller gets a valid empty
    // text rather than null.
    terminate();
    if (lengthOut != nullptr)
        *lengthOut = length;
    std::uint8_t* taken = data;
    data = nullptr;
    length = 0;
    capacity = 0;
    return taken;
}

void ByteBuffer::adopt(char* text, int size)
{
    delete[] data;
    data = reinterpret_cast<std::uint8_t*>(text);
    if (text == nullptr) {
        length = capacity = 0;
    } else if (size == 0) {
        length = static_cast<std::int32_t>(std::strlen(text));
        // The terminator's byte counts as capacity, so a later terminate needs no reallocation.
        // With an explicit size no spare byte is assumed.
        capacity = length + 1;
    } else {
        length = capacity = size;
    }
}

} // namespace Ysk::Z5M
