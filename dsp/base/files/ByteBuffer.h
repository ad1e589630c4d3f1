#pragma once
// A growable byte buffer that serialises numbers and texts, with an optional byte
// swap, for the library's file writers, XML text and module data exchange.
// Storage comes from array new and is always zero-filled. Owner's thread; not shared.

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class ByteBuffer {
public:
    // Size of the work area a number's text is built in (15 characters and the terminator).
    static constexpr int kNumberTextCapacity = 16;

    explicit ByteBuffer(int capacity = 0);
    // Copies `size` bytes; a size of 0 with a source means a text (its terminator is
    // stored, not counted).
    ByteBuffer(const void* source, int size);
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // When set, numbers are stored and read with their bytes reversed.
    void setSwap(bool swapBytes) { swap = swapBytes; }
    void setLength(int newLength);
    std::int32_t getLength() const { return length; }
    std::int32_t getCapacity() const { return capacity; }
    const std::uint8_t* getData() const { return data; }

    void append(const void* source, int size);
    // Appends elementSize × count bytes, reversing each element when swap is set.
    void appendElements(const void* source, int elementSize, int count);
    void appendU16(int value);
    void appendU32(std::uint32_t value);
    void appendF32(float value);
    void appendIntText(int value);
    // "%.*e" outside 0.001 … 1e8 (zero included), else "%.*f" without trailing
    // zeros; always with a decimal point whatever the locale.
    void appendFloatText(int precision, float value);

    // Below: 0 and an unchanged position when too few bytes remain.
    std::int16_t readI16(int* position) const;
    std::int32_t readI32(int* position) const;
    float readF32(int* position) const;
    bool readElements(void* destination, int* position, int elementSize, int count) const;

    // Makes sure a 0 follows the data.
    void terminate();
    char* c_str();
    // Hands the storage (terminated) to the caller, who frees it with array delete,
    // and leaves the buffer empty.
    std::uint8_t* takeData(std::int32_t* lengthOut);
    // Takes `text` (from array new) as storage; a size of 0 means a text.
    void adopt(char* text, int size);

private:
    void reserveFor(std::int64_t extra);
    void reallocate(std::int64_t newCapacity);
    bool canRead(const int* position, std::int64_t count) const;

    std::int32_t length = 0;
    std::int32_t capacity = 0;
    std::uint8_t* data = nullptr;
    bool swap = false;
};

} // namespace Ysk::Z5M
