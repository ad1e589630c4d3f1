#pragma once
// Four-character identifiers (data ids, parameter hints) packed into 32 bits with the
// first character in the most significant byte, so 'text' reads t, e, x, t from the top.

#include <cstdint>

namespace Ysk::Z5M {

constexpr std::uint32_t fourCharCode(const char (&text)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8)
        | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

} // namespace Ysk::Z5M
