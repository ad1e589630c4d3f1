#include "engine/modules/sampler/files/WavReader.h"

#include "engine/content/ContentConfig.h"
#include "engine/modules/sampler/files/LocalFileHandle.h"
#include "engine/modules/sampler/files/SampleBytes.h"
#include "engine/modules/sampler/SamplerLog.h"

#include <algorithm>
#include <cstring>

namespace Vor {

namespace {

using namespace SampleBytes;

constexpr std::uint32_t kRiff = fourCC("RIFF");
constexpr std::uint32_t kWave = fourCC("WAVE");
constexpr std::uint32_t kFmt = fourCC("fmt ");
constexpr std::uint32_t kData = fourCC("data");
constexpr std::uint32_t kSmpl = fourCC("smpl");
constexpr std::uint32_t kCue = fourCC("cue ");

constexpr std::uint64_t kRiffHeaderSize = 12;
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint64_t kFormatBodySize = 16;
constexpr std::uint64_t kExtensibleBodySize = 40;
constexpr std::size_t kSubFormatOffset = 24;
constexpr std::uint64_t kSamplerBodySize = 36;
constexpr std::uint64_t kCueBodySize = 4;
constexpr std::uint64_t kLoopRecordSize = 24;
namespace WavReaderHelpers {
constexpr std::uint64_t kCueRecordSize = 24;
} // namespace WavReaderHelpers

constexpr float k8BitScale = 1.0f / 127.0f;
constexpr int k8BitZero = 128;
constexpr float k16BitScale = 1.0f / 32767.0f;
constexpr float k24BitScale = 1.0f / 2147483648.0f; // of the left-justified word
constexpr float k24BitOffset = 0.5f;

std::uint64_t handleLength(FileSystem::Handle& handle)
{
    if (!handle.seek(0, FileSystem::kSeekEnd))
        return 0;
    const std::int64_t length = handle.tell();
    handle.rewind();
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

bool readExactly(FileSystem::Handle& handle, std::uint8_t* bytes, std::size_t count)
{
    return handle.read(bytes, 1, count) == count;
}

} // namespace

WavReader::WavReader(const std::string& path)
{
    auto handle = LocalFileHandle::openForReading(path);
    if (!handle) {
        logSampleProblem("cannot open WAV file %s", path.c_str());
        return;
    }
    openFile(std::move(handle));
    if (!file)
        logSampleProblem("refused WAV file %s", path.c_str());
}

WavReader::WavReader(std::unique_ptr<FileSystem::Handle> handle)
{
    if (!handle)
        return;
    openFile(std::move(handle));
    if (!file)
        logSampleProblem("refused WAV data");
}

WavReader::~WavReader() = default;

void WavReader::openFile(std::unique_ptr<FileSystem::Handle> handle)
{
    file = std::move(handle);
    const std::uint64_t length = handleLength(*file);
    std::uint8_t header[kRiffHeaderSize];
    if (length < kRiffHeaderSize || !readExactly(*file, header, sizeof(header)) || readU32(header) != kRiff
        || readU32(header + 8) != kWave) {
        file.reset();
        return;
    }
    walkChunks(length);

    // Only the bytes present count, whatever the data chunk declares.
    const std::uint64_t present = dataStart != 0 && dataStart <= length ? length - dataStart : 0;
    dataSize = std::min(dataSize, present);
    if (dataStart == 0 || !acceptFormat()) {
        file.reset();
        return;
    }
    if (format.sampleRate < ContentConfig::kMinSampleFileRate || format.sampleRate > ContentConfig::kMaxSampleFileRate) {
        logSampleProblem("WAV sample rate %u Hz is outside %u..%u Hz", static_cast<unsigned>(format.sampleRate),
                         static_cast<unsigned>(ContentConfig::kMinSampleFileRate),
                         static_cast<unsigned>(ContentConfig::kMaxSampleFileRate));
        file.reset();
        return;
    }
    const std::uint64_t frames = dataSize / getBytesPerFrame();
    if (frames * format.channels > ContentConfig::kMaxSampleValues) {
        file.reset();
        return;
    }
    dataSize = frames * getBytesPerFrame();
    if (!file->seek(static_cast<std::int64_t>(dataStart), FileSystem::kSeekStart))
        file.reset();
}

bool WavReader::walkChunks(std::uint64_t fileLength)
{
    std::uint64_t position = kRiffHeaderSize;
    while (position + kChunkHeaderSize <= fileLength) {
        std::uint8_t header[kChunkHeaderSize];
        if (!file->seek(static_cast<std::int64_t>(position), FileSystem::kSeekStart)
            || !readExactly(*file, header, sizeof(header)))
            return false;
        const std::uint32_t id = readU32(header);
        const std::uint64_t size = readU32(header + 4);
        const std::uint64_t bodyStart = position + kChunkHeaderSize;
        const std::uint64_t bodyEnd = std::min(bodyStart + size, fileLength);

        bool whole = true;
        if (id == kFmt)
            whole = readFormat(size);
        else if (id == kData) {
            dataStart = bodyStart;
            dataSize = size;
        } else if (id == kSmpl)
            whole = readSampler(bodyEnd);
        else if (id == kCue)
            whole = readCue(bodyEnd);
        if (!whole)
            return false;
        position = bodyStart + ((size + 1) & ~std::uint64_t { 1 });
    }
    return true;
}

bool WavReader::readFormat(std::uint64_t chunkSize)
{
    if (chunkSize < kFormatBodySize)
        return false;
    std::uint8_t body[kExtensibleBodySize];
    const std::size_t wanted = chunkSize >= kExtensibleBodySize ? kExtensibleBodySize : kFormatBodySize;
    if (!readExactly(*file, body, wanted))
        return false;
    format.size = static_cast<std::uint32_t>(chunkSize);
    format.audioFormat = readU16(body);
    format.channels = readU16(body + 2);
    format.sampleRate = readU32(body + 4);
    format.byteRate = readU32(body + 8);
    format.blockAlign = readU16(body + 12);
    format.bitsPerSample = readU16(body + 14);
    // The extensible form names its real format in the first word of its sub-format.
    if (format.audioFormat == kFormatExtensible && wanted == kExtensibleBodySize)
        format.audioFormat = readU16(body + kSubFormatOffset);
    return true;
}

bool WavReader::readSampler(std::uint64_t chunkEnd)
{
    std::uint8_t body[kSamplerBodySize];
    if (!readExactly(*file, body, sizeof(body)))
        return false;
    SamplerChunk chunk;
    chunk.manufacturer = readU32(body);
    chunk.product = readU32(body + 4);
    chunk.samplePeriod = readU32(body + 8);
    chunk.unityNote = readU32(body + 12);
    chunk.pitchFraction = readU32(body + 16);
    chunk.smpteFormat = readU32(body + 20);
    chunk.smpteOffset = readU32(body + 24);
    chunk.numLoops = readU32(body + 28);
    chunk.samplerDataSize = readU32(body + 32);
    const std::int64_t loopsStart = file->tell();
    // Loops the chunk cannot hold end the walk before anything is sized by the count.
    if (loopsStart < 0 || static_cast<std::uint64_t>(loopsStart) + chunk.numLoops * kLoopRecordSize > chunkEnd)
        return false;
    chunk.size = static_cast<std::uint32_t>(kSamplerBodySize + chunk.numLoops * kLoopRecordSize);
    chunk.loops.resize(chunk.numLoops);
    for (auto& loop : chunk.loops) {
        std::uint8_t record[kLoopRecordSize];
        if (!readExactly(*file, record, sizeof(record)))
            return false;
        loop = { readU32(record), readU32(record + 4), readU32(record + 8),
                 readU32(record + 12), readU32(record + 16), readU32(record + 20) };
    }
    sampler = std::move(chunk);
    samplerFound = true;
    return true;
}

bool WavReader::readCue(std::uint64_t chunkEnd)
{
    std::uint8_t body[kCueBodySize];
    if (!readExactly(*file, body, sizeof(body)))
        return false;
    const std::uint64_t count = readU32(body);
    const std::int64_t pointsStart = file->tell();
    if (pointsStart < 0 || static_cast<std::uint64_t>(pointsStart) + count * WavReaderHelpers::kCueRecordSize > chunkEnd)
        return false;
    std::vector<CuePoint> points(count);
    for (auto& point : points) {
        std::uint8_t record[WavReaderHelpers::kCueRecordSize];
        if (!readExactly(*file, record, sizeof(record)))
            return false;
        point = { readU32(record), readU32(record + 4), readU32(record + 8),
                  readU32(record + 12), readU32(record + 16), readU32(record + 20) };
    }
    cuePoints = std::move(points);
    cueFound = true;
    return true;
}

bool WavReader::acceptFormat() const
{
    if (format.channels < 1 || format.channels > kMaxChannels)
        return false;
    if (format.audioFormat == kFormatPcm)
        return format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 24;
    return format.audioFormat == kFormatFloat && format.bitsPerSample == 32;
}

std::int32_t WavReader::getNumFrames() const
{
    if (!file)
        return 0;
    return static_cast<std::int32_t>(dataSize / getBytesPerFrame());
}

std::uint64_t WavReader::readRawFrames(void* buffer, std::uint32_t frames)
{
    if (!file)
        return 0;
    const auto total = static_cast<std::uint32_t>(getNumFrames());
    const std::uint32_t wanted = currentFrame < total ? std::min(frames, total - currentFrame) : 0;
    if (wanted == 0)
        return 0;
    const auto got = static_cast<std::uint32_t>(file->read(buffer, getBytesPerFrame(), wanted));
    currentFrame += got;
    return got;
}

std::uint64_t WavReader::readFloatFrames(float* buffer, std::uint32_t frames)
{
    const std::uint64_t got = readRawFrames(buffer, frames);
    if (got == 0 || format.audioFormat != kFormatPcm)
        return got;

    // In place, from the last sample to the first: a float is at least as wide as
    // the stored sample, so no unread sample is overwritten.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    const std::uint64_t count = got * format.channels;
    switch (format.bitsPerSample) {
    case 8:
        for (std::uint64_t i = count; i-- > 0;)
            buffer[i] = static_cast<float>(static_cast<int>(bytes[i]) - k8BitZero) * k8BitScale;
        break;
    case 16:
        for (std::uint64_t i = count; i-- > 0;)
            buffer[i] = static_cast<float>(static_cast<std::int16_t>(readU16(bytes + 2 * i))) * k16BitScale;
        break;
    case 24:
        for (std::uint64_t i = count; i-- > 0;) {
            const auto leftJustified = static_cast<std::int32_t>(readU24(bytes + 3 * i) << 8);
            buffer[i] = (static_cast<float>(leftJustified) + k24BitOffset) * k24BitScale;
        }
        break;
    default:
        break;
    }
    return got;
}

bool WavReader::seekToFrame(std::uint32_t frame)
{
    if (!file || frame > static_cast<std::uint32_t>(getNumFrames()))
        return false;
    const std::uint64_t offset = dataStart + static_cast<std::uint64_t>(frame) * getBytesPerFrame();
    if (!file->seek(static_cast<std::int64_t>(offset), FileSystem::kSeekStart))
        return false;
    currentFrame = frame;
    return true;
}

bool WavReader::getFirstForwardLoop(std::uint32_t& start, std::uint32_t& end) const
{
    for (const auto& loop : sampler.loops) {
        if (loop.type == kLoopForward) {
            start = loop.start;
            end = loop.end;
            return true;
        }
    }
    return false;
}

std::uint32_t WavReader::getCuePointOffset(std::uint64_t index) const
{
    return index < cuePoints.size() ? cuePoints[index].sampleOffset : 0;
}

} // namespace Vor
