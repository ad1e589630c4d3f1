#pragma once
// The RIFF/WAVE layout both WAV writers produce, and the little-endian field
// writers they build it with. Pure; any thread.

#include <cstdint>

namespace Ysk::Z5M::WavFormat {

constexpr int kRiffLengthOffset = 4;
constexpr int kHeaderUpToFmtEnd = 36;
constexpr int kChunkHeaderSize = 8;
constexpr int kAcidChunkSize = 32;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr int kFloatBits = 32;

inline void putU16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putU32(std::uint8_t* at, std::uint32_t value)
{
    putU16(at, value & 0xFFFFu);
    putU16(at + 2, value >> 16);
}

inline void putId(std::uint8_t* at, const char* id)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(id[i]);
}

// "RIFF" (length 0 until closed), "WAVE" and the 16-byte "fmt " chunk: 36 bytes.
// `wholeSampleForm` stores only the low byte of channels, block align and bits.
void writeHeader(std::uint8_t* out, std::uint32_t rate, int bits, int channels, bool wholeSampleForm);
// "data" and the byte count that follows.
void writeDataHeader(std::uint8_t* out, std::uint32_t byteCount);
// The 32-byte "acid" chunk with the tempo in beats per minute.
void writeAcid(std::uint8_t* out, float tempo);

} // namespace Ysk::Z5M::WavFormat
