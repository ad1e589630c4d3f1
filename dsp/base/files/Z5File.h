#pragma once
// The DSP library's only way to files: an abstract file made by a replaceable,
// process-wide opener, so that a host or a test can serve files from elsewhere.
// Set the opener before any content is loaded; a file is used by one thread at a time.

#include <cstdint>

namespace Ysk::Z5M {

class Z5File {
public:
    using Opener = Z5File* (*)(const char* path, bool forWrite);

    virtual ~Z5File() = default;
    // Length of a file opened for reading.
    virtual std::int64_t getSize() = 0;
    virtual std::int64_t getPosition() = 0;
    // Absolute position from the start.
    virtual bool seek(std::int64_t position) = 0;
    // Answers the bytes read; 0 at or past the end.
    virtual std::int64_t read(void* buffer, std::int64_t count) = 0;
    // True when all `count` bytes were written.
    virtual bool write(const void* buffer, std::int64_t count) = 0;

    // Through the opener; null when the file cannot be opened. The caller deletes it.
    static Z5File* open(const char* path, bool forWrite);
    static void setOpener(Opener opener);
    static Opener getOpener();

    // Reads `*size` bytes (0 or less: up to the end) from `offset` (-1: the current
    // position) into a block from array new. Null with *size 0 when the bytes are
    // not all there; a size beyond what the file holds allocates nothing.
    static std::uint8_t* readBlock(Z5File* file, std::int64_t* size, std::int64_t offset);
};

} // namespace Ysk::Z5M
