#include "dsp/base/files/WavFormat.h"

#include <cstring>

namespace Ysk::Z5M::WavFormat {
namespace {

constexpr std::uint32_t kFmtSize = 16;
constexpr std::uint32_t kAcidDataSize = 24;
constexpr std::uint32_t kAcidFlags = 5;
constexpr std::uint16_t kAcidMeter = 4;
constexpr std::uint32_t kLowByte = 0xFFu;

} // namespace

void writeHeader(std::uint8_t* out, std::uint32_t rate, int bits, int channels, bool wholeSampleForm)
{
    const auto blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    const auto narrow = [wholeSampleForm](std::uint32_t value) { return wholeSampleForm ? value & kLowByte : value; };
    putId(out, "RIFF");
    putU32(out + 4, 0);
    putId(out + 8, "WAVE");
    putId(out + 12, "fmt ");
    putU32(out + 16, kFmtSize);
    putU16(out + 20, bits == kFloatBits ? kFormatFloat : kFormatPcm);
    putU16(out + 22, narrow(static_cast<std::uint32_t>(channels)));
    putU32(out + 24, rate);
    putU32(out + 28, static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * static_cast<std::uint32_t>(channels)
                                                * static_cast<std::uint32_t>(bits) / 8));
    putU16(out + 32, narrow(blockAlign));
    putU16(out + 34, narrow(static_cast<std::uint32_t>(bits)));
}

void writeDataHeader(std::uint8_t* out, std::uint32_t byteCount)
{
    putId(out, "data");
    putU32(out + 4, byteCount);
}

void writeAcid(std::uint8_t* out, float tempo)
{
    std::memset(out, 0, kAcidChunkSize);
    putId(out, "acid");
    putU32(out + 4, kAcidDataSize);
    putU32(out + 8, kAcidFlags);
    // root note, a zero word, a zero float and a zero beat count stay 0
    putU16(out + 24, kAcidMeter);
    putU16(out + 26, kAcidMeter);
    std::uint32_t tempoBits = 0;
    std::memcpy(&tempoBits, &tempo, sizeof tempoBits);
    putU32(out + 28, tempoBits);
}

} // namespace Ysk::Z5M::WavFormat
