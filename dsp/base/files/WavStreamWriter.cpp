#include "dsp/base/files/WavStreamWriter.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/files/WavFormat.h"
#include "dsp/base/files/Z5File.h"

#include <algorithm>

namespace Ysk::Z5M {
namespace WavStreamWriterHelpers {

constexpr int kPackedBytes = 3;

} // namespace WavStreamWriterHelpers

WavStreamWriter::WavStreamWriter() = default;

WavStreamWriter::~WavStreamWriter() { close(); }

bool WavStreamWriter::open(const char* path, int sampleRate, int bits, int channels)
{
    close();
    file.reset(Z5File::open(path, true));
    if (!file)
        return false;
    std::uint8_t header[WavFormat::kHeaderUpToFmtEnd];
    WavFormat::writeHeader(header, static_cast<std::uint32_t>(std::max(0, sampleRate)), bits, channels, false);
    return file->write(header, sizeof header);
}

bool WavStreamWriter::writeDataHeader(std::int64_t byteCount)
{
    std::uint8_t header[WavFormat::kChunkHeaderSize];
    WavFormat::writeDataHeader(header, static_cast<std::uint32_t>(byteCount));
    return file && byteCount >= 0 && file->write(header, sizeof header);
}

bool WavStreamWriter::writePad(std::int64_t byteCount)
{
    const std::uint8_t pad = 0;
    return (byteCount & 1) == 0 || file->write(&pad, 1);
}

bool WavStreamWriter::writeChunk(const void* bytes, std::int64_t byteCount)
{
    if (!writeDataHeader(byteCount) || (byteCount > 0 && bytes == nullptr))
        return false;
    const bool written = file->write(bytes, byteCount);
    return writePad(byteCount) && written;
}

bool WavStreamWriter::write16(const std::int16_t* data, int count)
{
    return writeChunk(data, static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(std::int16_t)));
}

bool WavStreamWriter::writeFloat32(const float* data, int count)
{
    return writeChunk(data, static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(float)));
}

bool WavStreamWriter::writePacked24(const std::uint8_t* data, int count)
{
    return writeChunk(data, static_cast<std::int64_t>(count) * WavStreamWriterHelpers::kPackedBytes);
}

bool WavStreamWriter::writeFloatAs24(const float* data, int count)
{
    const std::int64_t byteCount = static_cast<std::int64_t>(count) * WavStreamWriterHelpers::kPackedBytes;
    if (!writeDataHeader(byteCount) || (count > 0 && data == nullptr))
        return false;
    const bool complete = writeFloatsAs24(*file, data, count);
    return writePad(byteCount) && complete;
}

bool WavStreamWriter::writeAcid(float tempo)
{
    if (!file)
        return false;
    std::uint8_t acid[WavFormat::kAcidChunkSize];
    WavFormat::writeAcid(acid, tempo);
    return file->write(acid, sizeof acid);
}

bool WavStreamWriter::close()
{
    if (!file)
        return false;
    std::uint8_t riffLength[4];
    WavFormat::putU32(riffLength, static_cast<std::uint32_t>(file->getPosition() - WavFormat::kChunkHeaderSize));
    const bool written = file->seek(WavFormat::kRiffLengthOffset) && file->write(riffLength, sizeof riffLength);
    file.reset();
    return written;
}

} // namespace Ysk::Z5M
