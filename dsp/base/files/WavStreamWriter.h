#pragma once
// Streams a recording into a WAV file through Z5File: the header at open, one
// "data" chunk per write call, an optional "acid" chunk, and the RIFF length at
// close. Used by one non-audio thread at a time.

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Z5File;

class WavStreamWriter {
public:
    WavStreamWriter();
    ~WavStreamWriter();
    WavStreamWriter(const WavStreamWriter&) = delete;
    WavStreamWriter& operator=(const WavStreamWriter&) = delete;

    // Opens `path` for writing and writes the header up to the end of "fmt ".
    bool open(const char* path, int sampleRate, int bits, int channels);
    bool isOpen() const { return file != nullptr; }

    // Each writes one "data" chunk of `count` values; false when not open or not
    // written completely.
    bool write16(const std::int16_t* data, int count);
    bool writeFloat32(const float* data, int count);
    bool writePacked24(const std::uint8_t* data, int count);
    bool writeFloatAs24(const float* data, int count);
    bool writeAcid(float tempo);
    // Writes the RIFF length and closes the file.
    bool close();

private:
    bool writeChunk(const void* bytes, std::int64_t byteCount);
    bool writeDataHeader(std::int64_t byteCount);
    bool writePad(std::int64_t byteCount);

    std::unique_ptr<Z5File> file;
};

} // namespace Ysk::Z5M
