#pragma once
// Little-endian reads and writes of stored sample words and chunk fields.
// Pure functions; any thread.

#include <cstdint>
#include <cstring>

namespace Vor::SampleBytes {

inline std::uint16_t readU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t readU24(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16);
}

inline std::uint32_t readU32(const std::uint8_t* bytes)
{
    return readU24(bytes) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline void writeU16(std::uint8_t* bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void writeU32(std::uint8_t* bytes, std::uint32_t value)
{
    writeU16(bytes, static_cast<std::uint16_t>(value));
    writeU16(bytes + 2, static_cast<std::uint16_t>(value >> 16));
}

// A 24-bit word sign-extended from bit 23.
inline std::int32_t signExtend24(std::uint32_t word)
{
    return static_cast<std::int32_t>(word << 8) >> 8;
}

// Four characters as the word they read as.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0]))
        | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8)
        | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16)
        | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24);
}

} // namespace Vor::SampleBytes
