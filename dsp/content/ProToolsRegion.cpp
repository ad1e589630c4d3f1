/*
 * Turns a text description of audio regions into one mixed float sample. The constructor parses
 * the lines into entries, settles mono or stereo and the total length, allocates a zeroed buffer
 * and has renderRegionFile add each file's frames at its place. The buffer and format fields are
 * set only after the checks have passed, so a refused description leaves the object without
 * frames, though the region name may already be set. renderRegionFile keeps no state and relies on
 * its caller to have sized the output.
 */
#include "dsp/content/ProToolsRegion.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/files/ByteOrder.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/content/SampleFile.h"
#include "dsp/host/Z5Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace Ysk::Z5M {
namespace ProToolsRegionHelpers {

constexpr int kBitsPerByte = 8;
constexpr char kShortFileWarning[] =
    "The number of frames given to us by ProTools exceeds the length of the file\nReading as much as possible\n";

struct Entry {
    std::int64_t destination = 0;
    std::int32_t sourceStart = 0;
    std::int32_t sourceEnd = 0;
    std::string path;
    int channel = 0;
};

bool hostIsBigEndian()
{
    const std::uint16_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, count
// as a control character and cut the name short.
bool isControl(char c) { return static_cast<unsigned char>(c) < ' '; }

// A decimal integer at *at (leading spaces skipped); false when none, or out of range.
bool readNumber(const char** at, const char* end, std::int64_t& out)
{
    const char* p = *at;
    while (p < end && *p == ' ')
        ++p;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    if (p == end || *p < '0' || *p > '9')
        return false;
    std::int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so value is at most 2147483647 before the next multiply and
        // cannot overflow 64 bits. 2147483648 is refused, and so is its negative.
        if (value > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    out = negative ? -value : value;
    *at = p;
    return true;
}

// +1 for a left mark, +2 for a right mark, 0 for none.
int channelMark(const std::string& path)
{
    // Looks for the mark at a fixed distance from the end, which presumes a three-letter
    // extension: the last 6 characters of Kick.L.wav are .L.wav, and they begin with .L., giving
    // 1.
    const auto marked = [&](std::size_t tail, const char* mark) {
        return path.size() >= tail && path.compare(path.size() - tail, std::strlen(mark), mark) == 0;
    };
    if (marked(7, ".Ls.") || marked(6, ".L."))
        return 1;
    if (marked(7, ".Rs.") || marked(6, ".R."))
        return 2;
    return 0;
}

} // namespace ProToolsRegionHelpers

ProToolsRegion::ProToolsRegion(const char* description)
    : Sample(nullptr, nullptr, 0, nullptr)
{
    using namespace ProToolsRegionHelpers;
    if (description == nullptr || static_cast<unsigned char>(description[0]) != kDescriptionMark)
        return;
    const char* end = description + std::strlen(description);
    const char* p = description + 1;
    std::int64_t rate = 0;
    if (!ProToolsRegionHelpers::readNumber(&p, end, rate) || rate < kLowestRate)
        return;
    if (p < end && *p == ' ')
        ++p;
    const char* nameEnd = p;
    while (nameEnd < end && !isControl(*nameEnd))
        ++nameEnd;
    regionName.assign(p, nameEnd);
    p = std::find(nameEnd, end, '\n');

    std::vector<Entry> entries;
    bool seenLeft = false;
    bool seenRight = false;
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    // Points into entries, so a push_back may invalidate it; it is set again after each one and
    // not read in between.
    const Entry* before = nullptr;
    while (p < end) {
        ++p; // past the line feed
        const char* lineEnd = std::find(p, end, '\n');
        const char* at = p;
        std::int64_t numbers[3] = {};
        bool complete = true;
        for (auto& number : numbers)
            complete = complete && ProToolsRegionHelpers::readNumber(&at, lineEnd, number);
        const char* tab = std::find(at, lineEnd, '\t');
        // Moves on before the checks, because a rejected line would otherwise be parsed again from
        // its second character.
        p = lineEnd;
        if (!complete || tab == lineEnd)
            continue;
        Entry entry;
        entry.destination = numbers[0];
        entry.sourceStart = static_cast<std::int32_t>(numbers[1]);
        entry.sourceEnd = static_cast<std::int32_t>(numbers[2]);
        const char* pathEnd = lineEnd;
        while (pathEnd > tab + 1 && pathEnd[-1] == '\r')
            --pathEnd;
        entry.path.assign(tab + 1, pathEnd);
        // Without frames, or starting before the file, a line adds nothing.
        if (entry.sourceStart < 0 || entry.sourceEnd <= entry.sourceStart)
            continue;

        // Unmarked lines are paired by their numbers: if the first two lines both read 0 0 48000,
        // the first goes to channel 0 and the second to channel 1, making the result stereo. Once
        // both sides have been seen, pairing stops and an unmarked line goes to channel 0.
        const int mark = channelMark(entry.path);
        if (mark == 1) {
            entry.channel = 0;
            seenLeft = true;
        } else if (mark == 2) {
            entry.channel = 1;
            seenRight = true;
        } else if (before != nullptr && !(seenLeft && seenRight) && before->destination == entry.destination
                   && before->sourceStart == entry.sourceStart && before->sourceEnd == entry.sourceEnd) {
            entry.channel = 1 - before->channel;
            seenLeft = seenRight = true;
        } else {
            entry.channel = 0;
            seenLeft = true;
        }
        smallest = std::min(smallest, entry.destination);
        entries.push_back(std::move(entry));
        before = &entries.back();
    }
    if (entries.empty())
        return;

    const int channels = seenLeft && seenRight ? 2 : 1;
    std::int64_t frames = 0;
    for (auto& entry : entries) {
        // Shifts the earliest region to frame 0: destinations 96000 and 98000 become 0 and 2000.
        // With 1000 source frames each, the total length is then 3000.
        entry.destination -= smallest;
        if (channels == 1)
            entry.channel = 0; // right-marked lines alone make a mono region

        frames = std::max(frames, entry.destination + entry.sourceEnd - entry.sourceStart);
    }
    // At a rate of 48000 the limit is 48,000,000 frames, which as stereo floats take 384,000,000
    // bytes. At higher rates the integer limits here and below keep both counts within the fields
    // that store them.
    if (frames <= 0 || frames > kLongestSeconds * rate || frames > std::numeric_limits<std::int32_t>::max())
        return;
    const std::int64_t bytes = frames * channels * static_cast<std::int64_t>(sizeof(float));
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        return;
    // One spare frame for readers that interpolate past the end.
    auto* values = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes + channels * sizeof(float))]();
    if (values == nullptr)
        return;

    sampleRate = static_cast<float>(rate);
    numChannels = channels;
    numFrames = static_cast<std::int32_t>(frames);
    bits = fileBits = kFloatBits;
    data = values;
    size = static_cast<std::uint32_t>(bytes);
    // Channels are interleaved: in stereo, a right-hand entry at destination 2000 starts at
    // out[4001] and steps by 2. The buffer has to start zeroed because each file is added to what
    // is already there.
    auto* out = reinterpret_cast<float*>(values);
    // Rendered in reverse line order, as the lines were kept.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        renderRegionFile(entry->path.c_str(), entry->sourceStart, entry->sourceEnd,
                         out + entry->destination * channels + entry->channel, channels);
}

// The output needs room for (sourceEnd - sourceStart - 1) * stride + 1 floats; the constructor
// ensures this by taking the largest end over its entries.
void ProToolsRegion::renderRegionFile(const char* path, std::int32_t sourceStart, std::int32_t sourceEnd, float* out, int stride)
{
    using namespace ProToolsRegionHelpers;
    if (path == nullptr || out == nullptr || sourceStart < 0 || sourceEnd <= sourceStart)
        return;
    std::unique_ptr<Z5File> file(Z5File::open(path, false));
    if (file == nullptr)
        return;
    const std::int64_t fileSize = file->getSize();

    int valueBits = 0;
    bool swap = false;
    bool bigEndian24 = true;
    std::int64_t offset = 0;
    std::int64_t available = 0;
    {
        Sample probe(nullptr, nullptr, 0, nullptr);
        SampleFileReadDataLater reader;
        reader.load(&probe, file.get(), kWholeFileLimitMB, 0, true, 0.0f);
        const int probeBits = probe.bits < 0 ? -probe.bits : probe.bits;
        // The reader saw an audio container (a header, a format or a broken chunk): its bytes
        // are read from its data chunk or not at all, never as headerless data.
        const bool container = probe.numChannels > 0 || probe.bits != 0 || reader.dataSize > 0 || reader.errorText()[0] != '\0';
        if (reader.dataSize > 0 && probeBits == kFloatBits) {
            valueBits = kFloatBits;
            offset = reader.dataPosition + static_cast<std::int64_t>(sourceStart) * (valueBits / kBitsPerByte);
            available = reader.dataSize - static_cast<std::int64_t>(sourceStart) * (valueBits / kBitsPerByte);
            swap = reader.dataOrder;
        } else if (reader.dataSize > 0 && (probeBits == kInt16Bits || probeBits == kInt24Bits)) {
            valueBits = probeBits;
            // For 24-bit data and a sourceStart of 1000, offset lies 3000 bytes past the start of
            // the data and available shrinks by the same 3000.
            offset = reader.dataPosition + static_cast<std::int64_t>(sourceStart) * (valueBits / kBitsPerByte);
            available = reader.dataSize - static_cast<std::int64_t>(sourceStart) * (valueBits / kBitsPerByte);
            swap = reader.dataOrder;
            bigEndian24 = reader.dataOrder;
        } else if (container) {
            Z5Log(LogLevel::kError, "Render PT regions: %s holds no 16-bit, 24-bit or float data to read; it adds nothing",
                  path);
            return;
        } else {
            // With a sourceEnd of 1000, a file of 2999 bytes is taken as 16-bit and one of 3000 as
            // 24-bit. Headerless values are read as big-endian, hence the swap on a little-endian
            // host.
            valueBits = fileSize < kRawWideBytesPerFrame * sourceEnd ? kRawShortBits : kRawLongBits;
            offset = static_cast<std::int64_t>(sourceStart) * (valueBits / kBitsPerByte);
            available = fileSize - offset;
            swap = !hostIsBigEndian();
            bigEndian24 = true;
        }
    }
    const int bytesPerFrame = valueBits / kBitsPerByte;
    // Also catches a start beyond the data, where available is negative.
    if (available < bytesPerFrame)
        return;
    std::int64_t frames = static_cast<std::int64_t>(sourceEnd) - sourceStart;
    if (frames * bytesPerFrame > available) {
        std::fputs(kShortFileWarning, stderr);
        // Rounds down to whole frames: 2500 bytes of 24-bit data give 833 frames.
        frames = available / bytesPerFrame;
    }
    std::int64_t byteCount = frames * bytesPerFrame;
    std::unique_ptr<std::uint8_t[]> block(Z5File::readBlock(file.get(), &byteCount, offset));
    // A short read adds nothing at all, rather than part of the region.
    if (block == nullptr || byteCount != frames * bytesPerFrame)
        return;
    const auto count = static_cast<int>(frames);
    if (valueBits == kFloatBits) {
        auto* values = reinterpret_cast<std::uint32_t*>(block.get());
        if (swap)
            swapBytes32(values, count);
        for (int i = 0; i < count; ++i) {
            float v = 0.0f;
            std::memcpy(&v, &values[i], sizeof v);
            out[static_cast<std::int64_t>(i) * stride] += v;
        }
    } else if (valueBits == kInt16Bits) {
        auto* values = reinterpret_cast<std::uint16_t*>(block.get());
        if (swap)
            swapBytes16(values, count);
        int16AddToFloat(out, reinterpret_cast<const std::int16_t*>(values), count, stride);
    } else {
        // These values have not been swapped; their byte order is passed along for the conversion
        // to handle.
        int24AddToFloat(out, block.get(), count, bigEndian24, stride);
    }
}

} // namespace Ysk::Z5M
