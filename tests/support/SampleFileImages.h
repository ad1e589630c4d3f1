/*
 * Returns chunk bodies as byte strings and runs one image through the reader. The builders in
 * ChunkData write neither the chunk id nor its size, which the image around them has to supply;
 * waveFormat stores its numbers low byte first, the others high byte first. loadImage makes a new
 * file and reader per call, so loads share no state.
 */
#pragma once
// Chunk payloads for the audio-file reader tests ("fmt ", "COMM", "desc" and the
// rest), written with the byte helpers of AudioChunkImage, and a loader that reads
// one image in memory mode and in streaming mode. Test threads only.

#include "dsp/content/SampleFile.h"
#include "tests/support/AudioChunkImage.h"
#include "tests/support/MemoryZ5File.h"
#include "tests/support/Z5SampleFixtures.h"

#include <cstring>
#include <string>

namespace Felu::Test {

namespace ChunkData {
    inline std::string waveFormat(int tag, int channels, int rate, int bits, int blockAlign = 0)
    {
        // Rounds a sample up to whole bytes, so 12-bit stereo gives 4. A nonzero blockAlign
        // replaces this and also changes the byte rate.
        const int align = blockAlign != 0 ? blockAlign : channels * ((bits + 7) / 8);
        return Bytes::le16(tag) + Bytes::le16(channels) + Bytes::le32(rate) + Bytes::le32(rate * align)
            + Bytes::le16(align) + Bytes::le16(bits);
    }
    // The 80-bit extended form of a whole-number rate.
    inline std::string extendedRate(unsigned rate)
    {
        int exponent = 16383 + 31;
        // The highest set bit has to reach bit 63, and each shift costs one exponent step: 44100
        // shifts 16 times, giving exponent 16398 and a mantissa that starts with 0xAC44. The zero
        // test stops a rate of 0 from looping forever.
        std::uint64_t mantissa = static_cast<std::uint64_t>(rate) << 32;
        while ((mantissa & 0x8000000000000000ull) == 0 && mantissa != 0) {
            mantissa <<= 1;
            --exponent;
        }
        return Bytes::be16(static_cast<unsigned>(exponent)) + Bytes::be(mantissa, 8);
    }
    inline std::string common(int channels, unsigned frames, int bits, unsigned rate, const std::string& compression = "")
    {
        return Bytes::be16(static_cast<std::uint16_t>(channels)) + Bytes::be32(frames) + Bytes::be16(bits)
            + extendedRate(rate) + compression;
    }
    inline std::string soundData(const std::string& bytes, unsigned offset = 0)
    {
        return Bytes::be32(offset) + Bytes::be32(0) + std::string(offset, '\0') + bytes;
    }
    inline std::string cafDescription(double rate, const char* format, unsigned flags, unsigned channels, unsigned bits)
    {
        std::uint64_t rateBits;
        std::memcpy(&rateBits, &rate, sizeof rateBits);
        // Multiplies before dividing: 2 channels of 24 bits give 6.
        const unsigned bytesPerFrame = channels * bits / 8;
        return Bytes::be(rateBits, 8) + std::string(format, 4) + Bytes::be32(flags) + Bytes::be32(bytesPerFrame)
            + Bytes::be32(1) + Bytes::be32(channels) + Bytes::be32(bits);
    }
    inline std::string cafData(const std::string& bytes) { return Bytes::be32(0) + bytes; }
} // namespace ChunkData

struct SampleLoad {
    bool result = false;
    std::string error;
    SamplePtr sample;
};

inline SampleLoad loadImage(const std::string& image, int wholeFileLimitMB, bool allowFloat = true, float maxSeconds = 0.0f)
{
    MemoryZ5File file(image);
    Ysk::Z5M::SampleFile reader;
    SampleLoad load;
    // The sample exists before the load because the reader gets a raw pointer to it; it is
    // returned even when loading fails.
    load.sample.reset(new Ysk::Z5M::Sample("test", nullptr, 0, nullptr));
    load.result = reader.load(load.sample.get(), &file, wholeFileLimitMB, 0, allowFloat, maxSeconds);
    load.error = reader.errorText();
    return load;
}

} // namespace Felu::Test
