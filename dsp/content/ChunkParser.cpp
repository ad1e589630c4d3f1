/*
 * Recognises a container by its first bytes, then steps through its chunks and offers each to
 * onChunk. parse resets the state and calls readContainer, which sets the byte order and passes
 * the usable length to walkChunks; the default onChunk calls walkChunks again for a LIST. Reads go
 * through readBytes, which checks the range and moves the shared position. Without ownedCopy it
 * returns memory held by the parser, so values must be taken out before the next read, and nothing
 * of it outlives parse.
 */
#include "dsp/content/ChunkParser.h"

#include "dsp/base/FourCharCode.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ysk::Z5M {

namespace ChunkParserHelpers {

constexpr int kPlainHeaderBytes = 8;
constexpr int kWave64HeaderBytes = 24;
constexpr int kCafHeaderBytes = 12;
// A 16-byte GUID, an 8-byte size and a second 16-byte GUID.
constexpr int kWave64ContainerBytes = 40;
constexpr int kWave64SecondGuidOffset = 24;
constexpr int kWave64Alignment = 8;
constexpr int kFormHeaderBytes = 12;
constexpr int kFormTypeBytes = 4;
constexpr int kCafFileHeaderBytes = 8;
constexpr int kTrailingBytesIgnored = 8;
constexpr std::uint32_t kRf64SizeInDs64 = 0xFFFFFFFFu;

constexpr ChunkId kRiff = fourCharCode("RIFF");
constexpr ChunkId kRf64 = fourCharCode("RF64");
constexpr ChunkId kForm = fourCharCode("FORM");
constexpr ChunkId kWave64Riff = fourCharCode("riff");
constexpr ChunkId kCaff = fourCharCode("caff");
constexpr ChunkId kWave64 = fourCharCode("wave");
constexpr ChunkId kWave = fourCharCode("WAVE");
constexpr ChunkId kAiff = fourCharCode("AIFF");
constexpr ChunkId kAifc = fourCharCode("AIFC");
constexpr ChunkId kList = fourCharCode("LIST");

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    // Widened before the shift, because a first byte of 0x80 or more would not fit a signed int.
    // The bytes 52 49 46 46 give 0x52494646, "RIFF".
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
        | (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16)
        | (static_cast<std::uint32_t>(p[1]) << 8) | static_cast<std::uint32_t>(p[0]);
}

} // namespace ChunkParserHelpers

ChunkParser::ChunkParser() = default;

ChunkParser::~ChunkParser()
{
    releaseBuffer();
}

void ChunkParser::releaseBuffer()
{
    delete[] buffer;
    buffer = nullptr;
}

void ChunkParser::setError(const char* text)
{
    if (text == nullptr) {
        error[0] = '\0';
        return;
    }
    // strncpy writes no terminator when the text fills the space, hence the line after it.
    std::strncpy(error, text, kErrorCapacity - 1);
    error[kErrorCapacity - 1] = '\0';
}

void ChunkParser::reverseBytes(std::uint8_t* field, int width)
{
    if (field != nullptr && width > 1)
        std::reverse(field, field + width);
}

void ChunkParser::fromBigEndian(std::uint8_t* field, int width) const
{
    if (!hostIsBigEndian)
        reverseBytes(field, width);
}

void ChunkParser::fromLittleEndian(std::uint8_t* field, int width) const
{
    if (hostIsBigEndian)
        reverseBytes(field, width);
}

std::uint8_t* ChunkParser::readBytes(int size, bool ownedCopy, int at)
{
    // Held in 64 bits so that start + size can't overflow. With 100 bytes in the file, 8 bytes
    // from 96 end at 104 and are refused, and the position stays put.
    const std::int64_t start = at < 0 ? static_cast<std::int64_t>(position) : static_cast<std::int64_t>(at);
    if (size < 0 || start + size > fileLength) {
        setError("File is corrupt");
        return nullptr;
    }
    const std::size_t count = static_cast<std::size_t>(size);
    std::uint8_t* result = nullptr;
    if (memoryMode) {
        if (ownedCopy) {
            // At least one byte is allocated, so even an empty read returns a pointer and null
            // means failure alone.
            result = new (std::nothrow) std::uint8_t[std::max<std::size_t>(count, 1)];
            if (result == nullptr) {
                setError("Out of memory");
                return nullptr;
            }
            if (count > 0)
                std::memcpy(result, buffer + start, count);
        } else {
            // Points into the whole-file image, which stays until parse ends.
            result = buffer + start;
        }
    } else {
        // Seeks each time, so the reads depend on position alone and not on where the file was
        // left.
        if (file == nullptr || !file->seek(start)) {
            setError("File is corrupt");
            return nullptr;
        }
        result = new (std::nothrow) std::uint8_t[std::max<std::size_t>(count, 1)];
        if (result == nullptr) {
            setError("Out of memory");
            return nullptr;
        }
        if (count > 0 && file->read(result, size) != size) {
            delete[] result;
            setError("File is corrupt");
            return nullptr;
        }
        // Frees the block of the previous uncopied read, so pointers from that read end here. This
        // comes after the new read succeeded; a failed one leaves the old block alone.
        if (!ownedCopy) {
            releaseBuffer();
            buffer = result;
        }
    }
    position = static_cast<int>(start + size);
    return result;
}

bool ChunkParser::parse(Z5File* source, int wholeFileLimitMB, int length)
{
    error[0] = '\0';
    hostIsBigEndian = false;
    fileIsBigEndian = false;
    releaseBuffer();
    file = source;
    position = 0;
    memoryMode = false;
    listDepth = 0;

    std::int64_t declaredLength = length;
    if (length == 0 && source != nullptr)
        declaredLength = source->getSize();
    // Positions and sizes are ints, so longer files are refused before the cast below.
    if (source == nullptr || declaredLength <= 0 || declaredLength > INT32_MAX) {
        setError("Invalid file length");
        file = nullptr;
        return false;
    }
    fileLength = static_cast<int>(declaredLength);

    bool result = true;
    // A limit of 1 takes files below 1048576 bytes into memory; a file of just that size is read
    // in pieces, and so is any file with a limit of 0.
    if (static_cast<std::int64_t>(wholeFileLimitMB) * kBytesPerMegabyte > fileLength) {
        // Read as an owned copy while memoryMode is still false, so the bytes come from the file.
        // The image then becomes buffer, and position goes back to 0 because the read left it at
        // the end.
        std::uint8_t* image = readBytes(fileLength, true, 0);
        if (image == nullptr)
            result = false;
        else {
            buffer = image;
            memoryMode = true;
            file = nullptr;
            position = 0;
        }
    }
    if (result)
        result = readContainer();
    // The error text is kept for the caller, while buffer and file are dropped on success and
    // failure alike.
    releaseBuffer();
    memoryMode = false;
    file = nullptr;
    return result;
}

// Returns false without an error text when the data is no known container, so a caller can tell a
// foreign file from a broken one.
bool ChunkParser::readContainer()
{
    using namespace ChunkParserHelpers;
    // Too short for any container's first header: no audio file (a short text, say), not a corrupt one.
    if (fileLength < kPlainHeaderBytes)
        return false;
    const std::uint8_t* head = readBytes(kPlainHeaderBytes, false, 0);
    if (head == nullptr)
        return false;
    // Ids are characters in file order, so they are read big-endian even in little-endian files.
    const ChunkId id = ChunkParserHelpers::bigEndian32(head);
    std::int64_t declared = 0;
    std::int64_t available = 0;
    ChunkId container = 0;

    if (id == kRiff || id == kRf64 || id == kForm) {
        fileIsBigEndian = id == kForm;
        // The size must be taken now: in file mode the next readBytes frees the block that head
        // points to.
        const std::uint32_t size = fileIsBigEndian ? ChunkParserHelpers::bigEndian32(head + 4) : littleEndian32(head + 4);
        if (id == kRf64 && size == kRf64SizeInDs64) {
            setError("Unsupported RF64 size");
            return false;
        }
        const std::uint8_t* formType = readBytes(kFormTypeBytes, false);
        if (formType == nullptr)
            return false;
        container = ChunkParserHelpers::bigEndian32(formType);
        if (container != ChunkParserHelpers::kWave && container != kAiff && container != kAifc)
            return false;
        // The size field counts the form type, which has been read already.
        declared = static_cast<std::int64_t>(size) - kFormTypeBytes;
        available = static_cast<std::int64_t>(fileLength) - kFormHeaderBytes;
    } else if (id == kWave64Riff) {
        fileIsBigEndian = false;
        // Reads again from offset 0, since this header is longer than the 8 bytes in head, and
        // leaves the position at the first chunk.
        const std::uint8_t* header = readBytes(kWave64ContainerBytes, false, 0);
        if (header == nullptr)
            return false;
        if (ChunkParserHelpers::bigEndian32(header + kWave64SecondGuidOffset) != kWave64)
            return false;
        // Here the size covers the whole file, header included.
        declared = static_cast<std::int64_t>(littleEndian32(header + 16)) - kWave64ContainerBytes;
        available = static_cast<std::int64_t>(fileLength) - kWave64ContainerBytes;
        container = kWave64;
    } else if (id == kCaff) {
        fileIsBigEndian = true;
        // CAF states no overall size, so the chunks run to the end of the file.
        declared = static_cast<std::int64_t>(fileLength) - kCafFileHeaderBytes;
        available = declared;
        container = kCaff;
    } else {
        return false;
    }

    if (declared <= 0)
        return false;
    // A declared size exactly 4 short is taken as one that left out the form type: in a 1000-byte
    // file with 988 in the size field, declared is 984, available 988, and 988 is walked.
    // Otherwise the smaller wins, so the walk stays inside the file.
    const std::int64_t walkLength = declared == available - 4 ? available : std::min(declared, available);
    return walkChunks(container, static_cast<int>(std::max<std::int64_t>(walkLength, 0)));
}

bool ChunkParser::walkChunks(ChunkId container, int length)
{
    using namespace ChunkParserHelpers;
    // Inside a LIST every level has plain 8-byte headers, whatever its list type.
    const bool wave64 = listDepth == 0 && container == kWave64;
    const bool caf = listDepth == 0 && container == kCaff;
    const int headerBytes = wave64 ? kWave64HeaderBytes : caf ? kCafHeaderBytes : kPlainHeaderBytes;
    // Signed and wide, because the padding of a last chunk may take it below zero, which ends the
    // loop.
    std::int64_t remaining = length;
    // Fewer bytes than a chunk header are trailing space, not a chunk.
    while (remaining > kTrailingBytesIgnored && remaining >= headerBytes) {
        const std::uint8_t* header = readBytes(headerBytes, false);
        if (header == nullptr)
            return false;
        // Id and size are copied out of the header before onChunk, whose own reads may free it.
        const ChunkId id = ChunkParserHelpers::bigEndian32(header);
        // Wave64 sizes include the chunk's 24-byte header, the others count the data alone.
        std::int64_t size = 0;
        if (wave64)
            size = static_cast<std::int64_t>(littleEndian32(header + 16)) - kWave64HeaderBytes;
        else if (caf)
            size = static_cast<std::int32_t>(ChunkParserHelpers::bigEndian32(header + 8));
        else
            size = fileIsBigEndian ? ChunkParserHelpers::bigEndian32(header + 4) : littleEndian32(header + 4);
        remaining -= headerBytes;
        if (size < 0 || size > remaining) {
            setError("File is corrupt");
            return false;
        }
        const int dataPosition = position;
        if (!onChunk(container, id, static_cast<int>(size), dataPosition))
            return false;
        // A 13-byte chunk takes 16 bytes in Wave64, 14 in RIFF or AIFF and 13 in CAF.
        std::int64_t padded = size;
        if (wave64)
            padded = (size + kWave64Alignment - 1) / kWave64Alignment * kWave64Alignment;
        else if (!caf)
            padded = size + (size & 1);
        remaining -= padded;
        // Set from dataPosition, so onChunk may read as much or as little as it likes. The limit
        // covers a last chunk whose pad byte is absent from the file.
        position = static_cast<int>(std::min<std::int64_t>(dataPosition + padded, fileLength));
    }
    return true;
}

bool ChunkParser::onChunk(ChunkId container, ChunkId chunk, int size, int /*dataPosition*/)
{
    using namespace ChunkParserHelpers;
    // Returning true without reading passes over the chunk, since walkChunks steps on by its size.
    if (chunk != kList || container == kCaff || container == kWave64 || size < kFormTypeBytes
        || listDepth >= kMaxListDepth)
        return true;
    const std::uint8_t* listType = readBytes(kFormTypeBytes, false);
    if (listType == nullptr)
        return false;
    // The depth makes walkChunks use plain headers and bounds the recursion. It is lowered again
    // before returning, also when the inner walk failed, so later chunks see the right level.
    ++listDepth;
    const bool result = walkChunks(ChunkParserHelpers::bigEndian32(listType), size - kFormTypeBytes);
    --listDepth;
    return result;
}

} // namespace Ysk::Z5M
