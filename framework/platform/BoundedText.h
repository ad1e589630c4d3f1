#pragma once
// Copies a text into a caller's fixed buffer: at most capacity - 1 bytes and the
// terminator, cut so that no UTF-8 character is split. Any thread; never allocates.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace Vudarar {

// True for the second and later bytes of a UTF-8 character.
constexpr bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
inline std::size_t utf8PrefixLength(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t length = limit;
    while (length > 0 && isUtf8Continuation(text[length]))
        --length;
    return length;
}

// Writes the cut text and a terminator into `destination`, which holds `capacity`
// bytes; nothing for a null destination or no capacity. Answers the bytes written
// before the terminator.
inline std::size_t copyBoundedText(char* destination, std::string_view text, std::size_t capacity)
{
    if (destination == nullptr || capacity == 0)
        return 0;
    const std::size_t length = utf8PrefixLength(text, capacity - 1);
    if (length > 0) // an empty view may carry a null pointer, which memcpy must not see
        std::memcpy(destination, text.data(), length);
    destination[length] = 0;
    return length;
}

} // namespace Vudarar
