/*
 * Streams interleaved 16-bit samples to disk behind a 44-byte header whose sizes are known only at
 * the end. open writes the header for zero frames, which reserves its place; writeFrames then adds
 * samples, and cue and loop chunks follow them. framesWritten and appendedBytes record what was
 * added, and close goes back to the start to write the header again from these totals. Cue points
 * and loops must come after the last frame, because the samples have to form one unbroken data
 * chunk.
 */
#include "engine/modules/sampler/files/WavWriter.h"

#include "engine/modules/sampler/files/SampleBytes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vor {

namespace {

using namespace SampleBytes;

constexpr std::size_t kHeaderSize = 44;
constexpr std::uint32_t kRiffOverhead = 36; // header bytes after the RIFF size field, before the samples
constexpr std::uint32_t kFormatSize = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint32_t kBytesPerSample = WavWriter::kBitsPerSample / 8;
constexpr std::uint32_t kCueHeaderSize = 12;
namespace WavWriterHelpers {
constexpr std::uint32_t kCueRecordSize = 24;
} // namespace WavWriterHelpers
// 36 bytes of sampler fields plus one 24-byte loop record.
constexpr std::uint32_t kSamplerChunkBodySize = 60;
constexpr std::uint32_t kSamplerChunkSize = 8 + kSamplerChunkBodySize;

std::int16_t toSample(float value)
{
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined. With the default rounding mode 0.5 gives 16383.5 and so 16384, while 1.5 gives
    // 49150.5 and is held at 32767.
    const float scaled = std::nearbyint(value * WavWriter::kFullScale);
    return static_cast<std::int16_t>(std::clamp(scaled, WavWriter::kLowest, WavWriter::kHighest));
}

} // namespace

WavWriter::~WavWriter()
{
    close();
}

bool WavWriter::open(const std::string& path, std::uint32_t rate, std::uint32_t channelCount)
{
    close();
    sampleRate = rate;
    // A count other than 2 becomes mono, and writeFrames then reads just the first channel
    // pointer.
    channels = channelCount == 2 ? 2 : 1;
    framesWritten = 0;
    appendedBytes = 0;
    failed = false;
    if (path.empty())
        return true;
    file = std::fopen(path.c_str(), "wb+");
    if (file == nullptr)
        return false;
    return writeHeader();
}

void WavWriter::setSampleRate(std::uint32_t rate)
{
    // Reaches the file when close rewrites the header, so it may follow the frames.
    sampleRate = rate;
}

bool WavWriter::writeBytes(const void* bytes, std::size_t count)
{
    // A failure sticks: later calls return false even if their own bytes are written, so close can
    // report on the whole file.
    if (file == nullptr || std::fwrite(bytes, 1, count, file) != count)
        failed = true;
    return !failed;
}

bool WavWriter::writeHeader()
{
    const std::uint64_t dataSize = framesWritten * channels * kBytesPerSample;
    std::uint8_t header[kHeaderSize];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes. 100 stereo frames are 400 bytes and give
    // 436; writeLoop adds 36 + 68, giving 540 for a file of 548 bytes.
    writeU32(header + 4, static_cast<std::uint32_t>(kRiffOverhead + dataSize + appendedBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    writeU32(header + 16, kFormatSize);
    writeU16(header + 20, kFormatPcm);
    writeU16(header + 22, static_cast<std::uint16_t>(channels));
    writeU32(header + 24, sampleRate);
    writeU32(header + 28, sampleRate * kBytesPerSample * channels);
    writeU16(header + 32, static_cast<std::uint16_t>(kBytesPerSample * channels));
    writeU16(header + 34, static_cast<std::uint16_t>(kBitsPerSample));
    std::memcpy(header + 36, "data", 4);
    writeU32(header + 40, static_cast<std::uint32_t>(dataSize));
    return writeBytes(header, sizeof(header));
}

bool WavWriter::writeFrames(const float* const* channelBuffers, std::uint32_t frames)
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(frames) * channels * kBytesPerSample);
    std::size_t at = 0;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            // In stereo, frame 1 of channel 1 lands at byte 6.
            writeU16(block.data() + at, static_cast<std::uint16_t>(toSample(channelBuffers[channel][frame])));
            at += kBytesPerSample;
        }
    }
    framesWritten += frames;
    return writeBytes(block.data(), block.size());
}

bool WavWriter::writeCuePoints(const std::uint64_t* offsets, std::uint32_t count)
{
    std::vector<std::uint8_t> chunk(kCueHeaderSize + static_cast<std::size_t>(count) * WavWriterHelpers::kCueRecordSize);
    std::memcpy(chunk.data(), "cue ", 4);
    // The size field leaves out the 8 bytes of chunk name and size: two points give 52 in a chunk
    // of 60 bytes.
    writeU32(chunk.data() + 4, 4 + count * WavWriterHelpers::kCueRecordSize);
    writeU32(chunk.data() + 8, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* record = chunk.data() + kCueHeaderSize + i * WavWriterHelpers::kCueRecordSize;
        writeU32(record, i + 1);
        writeU32(record + 4, 0);
        std::memcpy(record + 8, "data", 4);
        writeU32(record + 12, 0);
        writeU32(record + 16, 0);
        writeU32(record + 20, static_cast<std::uint32_t>(offsets[i]));
    }
    appendedBytes += chunk.size();
    return writeBytes(chunk.data(), chunk.size());
}

bool WavWriter::writeLoop(std::uint32_t start, std::uint32_t end)
{
    const std::uint64_t cue = start;
    const bool cueWritten = writeCuePoints(&cue, 1);
    std::uint8_t chunk[kSamplerChunkSize] = {};
    std::memcpy(chunk, "smpl", 4);
    writeU32(chunk + 4, kSamplerChunkBodySize);
    writeU32(chunk + 16, kSamplePeriod);
    writeU32(chunk + 36, 1);   // one loop
    writeU32(chunk + 44, 1);   // its cue point
    // The loop type at offset 48 stays zero from the initializer, which means a forward loop.
    writeU32(chunk + 52, start);
    writeU32(chunk + 56, end);
    appendedBytes += kSamplerChunkSize;
    return writeBytes(chunk, sizeof(chunk)) && cueWritten;
}

bool WavWriter::close()
{
    if (file == nullptr)
        return !failed;
    if (std::fseek(file, 0, SEEK_SET) != 0)
        failed = true;
    writeHeader();
    // Closing flushes buffered bytes, so a write error may first appear here.
    if (std::fclose(file) != 0)
        failed = true;
    file = nullptr;
    return !failed;
}

} // namespace Vor
