#pragma once
// Owned copies of a byte block and of a text block, allocated with array new, as
// modules keep the data they are handed by setData. Owner's thread; not shared.

#include <cstdint>

namespace Ysk::Z5M {

class DataBlock {
public:
    DataBlock() = default;
    ~DataBlock();
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;

    // False for a null source (the old block stays). A size of 0 means a text:
    // its length plus the terminator is copied.
    bool assign(const void* source, int size);

    void* data() const { return bytes; }
    void* data(std::int32_t* sizeOut) const;
    std::int32_t getSize() const { return size; }

private:
    std::uint8_t* bytes = nullptr;
    std::int32_t size = 0;
};

class TextHolder {
public:
    TextHolder() = default;
    ~TextHolder();
    TextHolder(const TextHolder&) = delete;
    TextHolder& operator=(const TextHolder&) = delete;

    // Copies `size` bytes (a text and its terminator); a size below 2 leaves no text.
    void assign(const void* source, std::int64_t size);
    bool assignText(const void* source, std::int64_t size);

    const char* text() const { return chars; }
    // The text, with its length plus the terminator in `size` (0 without text).
    const char* text(std::int64_t* size) const;

private:
    char* chars = nullptr;
};

} // namespace Ysk::Z5M
