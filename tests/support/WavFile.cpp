/*
 * Parses RIFF/WAVE bytes so that tests can check rendered audio. One chunk walker serves two
 * readers: infoOf keeps the format, the frame count and the position of the samples, while
 * readWavHeader records the chunks and header fields as stored. readFloatWav continues from the
 * position infoOf found and splits the interleaved samples by channel, and largestDifferenceFrom
 * compares two such results.
 */
#include "tests/support/WavFile.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Felu::Test {
namespace {

constexpr int kFloatFormat = 3;
constexpr int kFloatBits = 32;

// Starts at the last byte, the most significant one: 44 AC 00 00 gives 0xAC44, which is 44100.
// Reading past the end throws std::out_of_range through at().
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Calls `chunk(id, offset of its data, size)` for each chunk of a RIFF/WAVE file.
template <typename Visit>
bool forEachChunk(const std::string& bytes, Visit&& chunk)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = littleEndian(bytes, at + 4, 4);
        // The size is passed on as declared and may reach past the end of the bytes, so a visitor
        // must check before it reads.
        chunk(bytes.substr(at, 4), at + 8, static_cast<std::size_t>(size));
        // Chunks start at even offsets: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    return true;
}

// The format must come before the data: a data chunk met while channels is still 0 is ignored and
// leaves frames at 0.
WavInfo infoOf(const std::string& bytes, std::size_t* dataOffset)
{
    WavInfo info;
    forEachChunk(bytes, [&](const std::string& id, std::size_t at, std::size_t size) {
        if (id == "fmt " && at + 16 <= bytes.size()) {
            info.format = static_cast<int>(littleEndian(bytes, at, 2));
            info.channels = static_cast<int>(littleEndian(bytes, at + 2, 2));
            info.rate = static_cast<int>(littleEndian(bytes, at + 4, 4));
            info.bits = static_cast<int>(littleEndian(bytes, at + 14, 2));
        } else if (id == "data" && info.channels > 0 && info.bits >= 8) {
            // A declared size beyond the file is cut to what is there: 1000 declared with 404
            // bytes left, in two 32-bit channels, gives 404 / 8 = 50 frames, and the partial frame
            // is dropped.
            const std::size_t available = std::min(size, bytes.size() - std::min(at, bytes.size()));
            info.frames = static_cast<std::int64_t>(available / static_cast<std::size_t>(info.channels * info.bits / 8));
            if (dataOffset != nullptr)
                *dataOffset = at;
        }
    });
    return info;
}

} // namespace

WavInfo readWavInfo(const std::filesystem::path& path) { return infoOf(readFileBytes(path), nullptr); }

WavAudio readFloatWav(const std::filesystem::path& path)
{
    const std::string bytes = readFileBytes(path);
    std::size_t offset = 0;
    WavAudio audio;
    audio.info = infoOf(bytes, &offset);
    // A rejected file still returns its info, but with no channels, so frames() is 0. A positive
    // frame count also means that offset was set.
    if (audio.info.format != kFloatFormat || audio.info.bits != kFloatBits || audio.info.frames <= 0)
        return audio;
    const auto channels = static_cast<std::size_t>(audio.info.channels);
    const auto frames = static_cast<std::size_t>(audio.info.frames);
    audio.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            float sample = 0.0f;
            // memcpy because the samples need not be aligned for float. With two channels, frame 3
            // of channel 1 lies (3 * 2 + 1) * 4 = 28 bytes past offset.
            std::memcpy(&sample, bytes.data() + offset + (frame * channels + channel) * sizeof(float), sizeof(float));
            audio.channels[channel][frame] = sample;
        }
    }
    return audio;
}

WavHeader readWavHeader(const std::string& bytes)
{
    WavHeader header;
    header.fileLength = bytes.size();
    header.isWav = forEachChunk(bytes, [&](const std::string& id, std::size_t at, std::size_t size) {
        header.chunks.push_back({ id, at, static_cast<std::uint32_t>(size) });
        if (id == "fmt " && at + 16 <= bytes.size()) {
            header.format = static_cast<int>(littleEndian(bytes, at, 2));
            header.channels = static_cast<int>(littleEndian(bytes, at + 2, 2));
            header.rate = static_cast<int>(littleEndian(bytes, at + 4, 4));
            header.bytesPerSecond = littleEndian(bytes, at + 8, 4);
            header.blockAlign = static_cast<int>(littleEndian(bytes, at + 12, 2));
            header.bits = static_cast<int>(littleEndian(bytes, at + 14, 2));
        }
    });
    // Read only after the walker has accepted the file, which guarantees the 12 bytes this needs.
    if (header.isWav)
        header.riffLength = littleEndian(bytes, 4, 4);
    return header;
}

// Returns the first match. The pointer refers into chunks, so it lasts only while the header lives
// and its list is unchanged.
const WavChunk* WavHeader::find(const std::string& id) const
{
    for (const WavChunk& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

std::uint32_t littleEndianAt(const std::string& bytes, std::size_t at, int count) { return littleEndian(bytes, at, count); }

double largestDifferenceFrom(const WavAudio& a, const WavAudio& b, std::size_t from)
{
    // Infinity fails any finite tolerance, so two files that could not be read, both with 0
    // frames, do not pass as equal.
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames() || a.frames() <= from)
        return INFINITY;
    double largest = 0.0;
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        for (std::size_t i = from; i < a.frames(); ++i)
            largest = std::max(largest, std::fabs(static_cast<double>(a.channels[c][i]) - b.channels[c][i]));
    return largest;
}

} // namespace Felu::Test
