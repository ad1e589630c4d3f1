/*
 * Converts between packed integer samples and floats scaled to ±1, finds an unused file name, and
 * writes a sample out as a WAV file. The writer emits the header, the data chunk and an optional
 * tempo chunk in sequence, then seeks back to fill in the RIFF length, which is known only once
 * the rest is out. Float data bound for 24 bits goes through writeFloatsAs24, which shares its
 * conversion step with floatToInt24 and carries one dither state over its passes. A failed write
 * does not stop the later ones; it only makes the final answer false.
 */
#include "dsp/base/files/AudioFileUtils.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/files/WavFormat.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/content/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace Ysk::Z5M {
namespace AudioFileUtilsHelpers {

constexpr float kInt16Scale = 0x1p-15f;
constexpr float kInt24Scale = 0x1p-23f;
constexpr float kInt24FullScale = 8388608.0f;
constexpr std::int32_t kInt24Max = 0x7FFFFF;
constexpr std::int32_t kInt24Min = -8388608;
constexpr float kTinySample = 1e-7f;
constexpr int kLargestSuffix = 999;
constexpr int kPackedBytes = 3;
// Values converted per pass when 24-bit data is written from floats.
constexpr int kConversionChunk = 4096;
constexpr float kRateRounding = 0.5f;

// Packs the three bytes into the low 24 bits, then shifts left and back right by 8 so that bit 23
// is copied into the top byte. Little-endian FF FF FF gives 0x00FFFFFF, then 0xFFFFFF00, then −1.
std::int32_t int24At(const std::uint8_t* bytes, bool bigEndian)
{
    const std::uint32_t raw = bigEndian
        ? (std::uint32_t(bytes[0]) << 16) | (std::uint32_t(bytes[1]) << 8) | bytes[2]
        : (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[1]) << 8) | bytes[0];
    return static_cast<std::int32_t>(raw << 8) >> 8;
}

// floatToInt24 with the dither's previous random value carried across calls.
void convertTo24(std::uint8_t* dst, const float* src, int count, bool dither, float& previousRandom)
{
    for (int i = 0; i < count; ++i) {
        float x = src[i] * kInt24FullScale;
        // Adding the new random value and subtracting the one before makes neighbouring dither
        // values partly cancel, which moves the noise towards high frequencies. This works only
        // while previousRandom survives from one value to the next, hence the reference parameter.
        if (dither) {
            const float r = randomUnipolar();
            x += r - previousRandom;
            previousRandom = r;
        }
        // The cast drops the fraction towards zero, so the negative branch below takes one more
        // off to keep rounding downwards: 0.25 becomes 0 and −0.25 becomes −1. The 64-bit type
        // leaves room for values beyond 24 bits until they are clamped.
        const auto k = static_cast<std::int64_t>(x);
        std::int32_t value;
        // Both limits are tested before narrowing. An input of 1.0 scales to 8388608, one above
        // the largest value, and is held at 8388607; on the negative side −8388608 is caught
        // first, because subtracting one from it would leave the 24-bit range.
        if (x >= 0.0f)
            value = k >= static_cast<std::int64_t>(kInt24FullScale) ? kInt24Max : static_cast<std::int32_t>(k);
        else
            value = k < -kInt24Max ? kInt24Min : static_cast<std::int32_t>(k - 1);
        dst[3 * i] = static_cast<std::uint8_t>(value);
        dst[3 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        dst[3 * i + 2] = static_cast<std::uint8_t>(value >> 16);
    }
}

// A name counts as taken when it can be opened without asking for write access; the handle is
// released on return.
bool exists(const char* path)
{
    std::unique_ptr<Z5File> file(Z5File::open(path, false));
    return file != nullptr;
}

// Index of the extension's '.' in the last path component (not its first
// character), or the name's length.
std::size_t extensionStart(const char* path, std::size_t length)
{
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (path[i] == '/' || path[i] == '\\')
            nameStart = i + 1;
    // The search runs backwards, so the last dot wins, and it stops before the name's first
    // character. "a/b.wav" gives 3, while "a/.wav" and "dir.x/take" give their full length because
    // they have no extension in this sense.
    for (std::size_t i = length; i > nameStart + 1; --i)
        if (path[i - 1] == '.')
            return i - 1;
    return length;
}

bool writeAll(Z5File& file, const void* bytes, std::int64_t count) { return file.write(bytes, count); }

// RIFF chunks start on even offsets, so an odd data length is followed by one zero byte that the
// chunk's own length does not count.
bool writePadFor(Z5File& file, std::int64_t byteCount)
{
    const std::uint8_t pad = 0;
    return (byteCount & 1) == 0 || file.write(&pad, 1);
}

} // namespace AudioFileUtilsHelpers

bool writeFloatsAs24(Z5File& file, const float* values, std::int64_t count)
{
    using namespace AudioFileUtilsHelpers;
    std::uint8_t packed[kConversionChunk * kPackedBytes];
    float previousRandom = 0.0f;
    bool complete = true;
    for (std::int64_t done = 0; done < count;) {
        const int pass = static_cast<int>(std::min<std::int64_t>(kConversionChunk, count - done));
        convertTo24(packed, values + done, pass, true, previousRandom);
        // The write stands left of && so that it still runs after an earlier pass has failed.
        complete = writeAll(file, packed, static_cast<std::int64_t>(pass) * kPackedBytes) && complete;
        done += pass;
    }
    return complete;
}

void int16ToFloat(float* dst, const std::int16_t* src, int count, int stride)
{
    using namespace AudioFileUtilsHelpers;
    // The index is widened before multiplying so that a long buffer with a large stride does not
    // overflow int. A stride of 2 fills one channel of an interleaved stereo buffer; −32768 maps
    // to exactly −1.0.
    for (int i = 0; i < count; ++i)
        dst[static_cast<std::int64_t>(i) * stride] = static_cast<float>(src[i]) * kInt16Scale;
}

void int16AddToFloat(float* dst, const std::int16_t* src, int count, int stride)
{
    using namespace AudioFileUtilsHelpers;
    for (int i = 0; i < count; ++i)
        dst[static_cast<std::int64_t>(i) * stride] += static_cast<float>(src[i]) * kInt16Scale;
}

void int24ToFloat(float* dst, const std::uint8_t* src, int count, bool bigEndian, int stride)
{
    using namespace AudioFileUtilsHelpers;
    for (int i = 0; i < count; ++i)
        dst[static_cast<std::int64_t>(i) * stride] = static_cast<float>(int24At(src + 3 * i, bigEndian)) * kInt24Scale;
}

void int24AddToFloat(float* dst, const std::uint8_t* src, int count, bool bigEndian, int stride)
{
    using namespace AudioFileUtilsHelpers;
    for (int i = 0; i < count; ++i)
        dst[static_cast<std::int64_t>(i) * stride] += static_cast<float>(int24At(src + 3 * i, bigEndian)) * kInt24Scale;
}

// The dither history starts at zero on each call, so data converted in several calls gets a
// separate sequence per call; writeFloatsAs24 avoids that by keeping the history itself.
void floatToInt24(std::uint8_t* dst, const float* src, int count, bool dither)
{
    float previousRandom = 0.0f;
    AudioFileUtilsHelpers::convertTo24(dst, src, count, dither, previousRandom);
}

bool hasNoTinySamples(const float* samples, int count)
{
    // Exact zeros pass, so digital silence does not count as tiny.
    for (int i = 0; i < count; ++i)
        if (samples[i] != 0.0f && std::fabs(samples[i]) < AudioFileUtilsHelpers::kTinySample)
            return false;
    return true;
}

bool makeUniqueFileName(char* path, int capacity)
{
    using namespace AudioFileUtilsHelpers;
    if (path == nullptr || capacity <= 0)
        return false;
    // The length is measured within capacity, so a buffer without a terminator is refused rather
    // than read past its end.
    const std::size_t length = strnlen(path, static_cast<std::size_t>(capacity));
    if (length >= static_cast<std::size_t>(capacity))
        return false; // no terminator inside the buffer
    if (!exists(path))
        return true;
    const std::size_t dot = extensionStart(path, length);
    const std::string stem(path, dot);
    const std::string extension(path + dot, length - dot);
    for (int number = 1; number <= kLargestSuffix; ++number) {
        const std::string candidate = stem + "." + std::to_string(number) + extension;
        // Candidates never get shorter as the number grows, so the first one that does not fit
        // ends the search. "take.wav" becomes "take.1.wav", which needs 11 bytes with its
        // terminator. The caller's buffer is written only once a free name is found.
        if (candidate.size() + 1 > static_cast<std::size_t>(capacity))
            return false;
        if (!exists(candidate.c_str())) {
            std::memcpy(path, candidate.c_str(), candidate.size() + 1);
            return true;
        }
    }
    return false;
}

bool writeSampleAsWav(Sample* sample, const char* path, bool setName, bool floatAs24)
{
    using namespace AudioFileUtilsHelpers;
    if (sample == nullptr || path == nullptr)
        return false;
    if (setName)
        sample->setName(path);
    // Only float samples are reduced to 24 bits; other depths keep their own value even when
    // floatAs24 is set.
    const int bits = sample->bits == Sample::kFloatBits && floatAs24 ? Sample::kInt24Bits : sample->bits;
    std::unique_ptr<Z5File> file(Z5File::open(path, true));
    if (!file)
        return false;

    const int channels = sample->numChannels;
    // Adding a half before the cast rounds to the nearest whole rate: 44099.9 is stored as 44100,
    // not 44099.
    const auto rate = static_cast<std::uint32_t>(sample->sampleRate + kRateRounding);
    std::uint8_t header[WavFormat::kHeaderUpToFmtEnd];
    WavFormat::writeHeader(header, rate, bits, channels, true);
    bool complete = writeAll(*file, header, sizeof header);

    // Negative counts are treated as zero, and the product is formed in 64 bits. Three mono frames
    // give 3 values, so 9 data bytes at 24 bits, followed by one pad byte.
    const std::int64_t values = static_cast<std::int64_t>(std::max(0, sample->numFrames)) * std::max(0, channels);
    // 24 bits are written only from float data; packed 24-bit data has no writer.
    const bool knownDepth = bits == Sample::kInt16Bits || bits == Sample::kFloatBits
        || (bits == Sample::kInt24Bits && sample->bits == Sample::kFloatBits);
    // An unsupported depth gets no data chunk and makes the result false, but the remaining steps
    // still run.
    if (!knownDepth) {
        complete = false;
    } else {
        const std::int64_t byteCount = values * (bits / 8);
        std::uint8_t dataHeader[WavFormat::kChunkHeaderSize];
        WavFormat::writeDataHeader(dataHeader, static_cast<std::uint32_t>(byteCount));
        complete = writeAll(*file, dataHeader, sizeof dataHeader) && complete;
        if (values > 0 && sample->data == nullptr)
            complete = false;
        else if (bits == Sample::kInt24Bits)
            complete = writeFloatsAs24(*file, static_cast<const float*>(sample->data), values) && complete;
        else
            complete = writeAll(*file, sample->data, byteCount) && complete;
        complete = writePadFor(*file, byteCount) && complete;
    }

    if (sample->numTransients != 0) {
        std::uint8_t acid[WavFormat::kAcidChunkSize];
        WavFormat::writeAcid(acid, sample->tempo);
        complete = writeAll(*file, acid, sizeof acid) && complete;
    }

    std::uint8_t riffLength[4];
    // The position must be read before the seek, while it still marks the end of the file. The
    // RIFF length leaves out the 8 bytes of its own chunk header.
    WavFormat::putU32(riffLength, static_cast<std::uint32_t>(file->getPosition() - WavFormat::kChunkHeaderSize));
    complete = file->seek(WavFormat::kRiffLengthOffset) && writeAll(*file, riffLength, sizeof riffLength) && complete;
    return complete;
}

} // namespace Ysk::Z5M
