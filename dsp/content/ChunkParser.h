#pragma once
// Walks the chunk structure of RIFF/WAVE, RF64, Wave64, FORM AIFF/AIFC and CAF
// files and hands every chunk to onChunk. Every byte comes from an untrusted
// file, so every read is checked against the file length. Loading threads only;
// one parse at a time per parser.

#include "dsp/base/files/Z5File.h"

#include <cstdint>

namespace Ysk::Z5M {

using ChunkId = std::uint32_t;

class ChunkParser {
public:
    static constexpr int kErrorCapacity = 32;
    static constexpr std::int64_t kBytesPerMegabyte = 1048576;
    // LIST chunks nested deeper than this are passed on as ordinary chunks.
    static constexpr int kMaxListDepth = 8;

    ChunkParser();
    virtual ~ChunkParser();
    ChunkParser(const ChunkParser&) = delete;
    ChunkParser& operator=(const ChunkParser&) = delete;

    // Reads the container header and walks its chunks. `length` 0 asks the file
    // for its size. Files smaller than wholeFileLimitMB MiB are read in one call
    // and parsed from memory; larger ones are read chunk by chunk.
    virtual bool parse(Z5File* source, int wholeFileLimitMB, int length);
    // Called for every chunk with the current position at its first data byte;
    // false stops the walk. The default descends into LIST chunks.
    virtual bool onChunk(ChunkId container, ChunkId chunk, int size, int dataPosition);

    const char* errorText() const { return error; }

protected:
    // `size` bytes at `at` (-1: the current position); the position moves past
    // them. With ownedCopy the caller deletes the block with delete[]; without,
    // it stays valid until the next read without copy. Null with "File is corrupt"
    // when the bytes are not all inside the file.
    std::uint8_t* readBytes(int size, bool ownedCopy, int at = -1);
    // Bring a field read from the file into host order, in place.
    void fromBigEndian(std::uint8_t* field, int width) const;
    void fromLittleEndian(std::uint8_t* field, int width) const;
    static void reverseBytes(std::uint8_t* field, int width);

    bool walkChunks(ChunkId container, int length);
    // Copies at most kErrorCapacity - 1 characters.
    void setError(const char* text);

    char error[kErrorCapacity] = {};
    bool fileIsBigEndian = false;
    bool hostIsBigEndian = false;
    Z5File* file = nullptr;
    std::uint8_t* buffer = nullptr;
    int position = 0;
    int fileLength = 0;

private:
    bool readContainer();
    void releaseBuffer();

    bool memoryMode = false;
    int listDepth = 0;
};

} // namespace Ysk::Z5M
