/*
 * Holds private copies of a byte block or a text, each freed when replaced or when its holder is
 * destroyed. The new copy is made before the old one is deleted, so a source that lies inside the
 * current storage is still readable.
 */
#include "dsp/base/files/DataBlock.h"

#include "dsp/base/files/ByteOrder.h"

#include <cstring>

namespace Ysk::Z5M {
namespace {

constexpr std::int64_t kSmallestText = 2; // one character and its terminator

} // namespace

DataBlock::~DataBlock() { delete[] bytes; }

bool DataBlock::assign(const void* source, int newSize)
{
    // A null source leaves the present block untouched, whereas a negative size with a valid
    // source empties it.
    if (source == nullptr)
        return false;
    // The terminator is counted here: "hi" is stored as 3 bytes.
    if (newSize == 0)
        newSize = static_cast<int>(std::strlen(static_cast<const char*>(source))) + 1;
    std::uint8_t* copy = nullptr;
    if (newSize > 0) {
        copy = new std::uint8_t[static_cast<std::size_t>(newSize)];
        std::memcpy(copy, source, static_cast<std::size_t>(newSize));
    }
    delete[] bytes;
    bytes = copy;
    size = newSize > 0 ? newSize : 0;
    return true;
}

void* DataBlock::data(std::int32_t* sizeOut) const
{
    if (sizeOut != nullptr)
        *sizeOut = size;
    return bytes;
}

TextHolder::~TextHolder() { delete[] chars; }

void TextHolder::assign(const void* source, std::int64_t size) { assignText(source, size); }

bool TextHolder::assignText(const void* source, std::int64_t size)
{
    char* copy = nullptr;
    // A null source or a size below 2 leaves the holder with null instead of an empty text, and
    // text then reports size 0.
    if (source != nullptr && size >= kSmallestText) {
        copy = new char[static_cast<std::size_t>(size)];
        std::memcpy(copy, source, static_cast<std::size_t>(size));
        copy[size - 1] = 0; // a block that lost its terminator still reads as a text
    }
    delete[] chars;
    chars = copy;
    return true;
}

const char* TextHolder::text(std::int64_t* size) const { return stringData(chars, size); }

} // namespace Ysk::Z5M
