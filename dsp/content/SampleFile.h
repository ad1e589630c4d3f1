#pragma once
// Reads a WAV (RIFF/WAVE, RF64, Wave64), AIFF, AIFC or CAF file into a Sample:
// format, data, loop, tuning, tempo, transients and the library's own records.
// Every field is checked against its chunk's size before it is read. Loading
// threads only; one load at a time per reader.

#include "dsp/content/ChunkParser.h"
#include "dsp/content/Sample.h"

#include <cstdint>

namespace Ysk::Z5M {

class SampleFile : public ChunkParser {
public:
    ~SampleFile() override;

    // True when the sample holds usable data; errorText() holds the message of a
    // failure, or a warning after success.
    bool load(Sample* target, Z5File* source, int wholeFileLimitMB, int length, bool floatAllowed, float maxLengthSeconds);

    bool onChunk(ChunkId container, ChunkId chunk, int size, int dataPosition) override;
    // Reads and converts `dataBytes` bytes of sample data at the current position.
    virtual bool readData(int dataBytes);

protected:
    Sample* sample = nullptr;
    std::uint8_t* markers = nullptr;
    int markersSize = 0;
    std::uint16_t loopStartMarker = 0;
    std::uint16_t loopEndMarker = 0;
    float beats = 0.0f;
    bool allowFloat = false;
    float maxSeconds = 0.0f;
    // The data's frame count came from a header, not from the data itself.
    bool framesDeclared = false;
    // 8-bit data is signed (AIFF) rather than unsigned (WAV).
    bool signedBytes = false;

private:
    bool onWaveFormat(const std::uint8_t* field, int size);
    bool onSampler(const std::uint8_t* field, int size);
    bool onAcid(const std::uint8_t* field, int size);
    bool onCommon(const std::uint8_t* field, int size, bool aifc);
    bool onSoundData(int size, int dataPosition);
    bool onInstrument(const std::uint8_t* field, int size);
    bool onAppleBeats(const std::uint8_t* field, int size);
    bool onTransients(const std::uint8_t* field, int size);
    bool onCafDescription(const std::uint8_t* field, int size);
    bool onCafInstrument(const std::uint8_t* field, int size);
    bool onCafMarkers(const std::uint8_t* field, int size);
    bool onLibraryChunk(int size);
    void applyMarkers();
    void finishLoop();
};

// Records where the sample data lies and reads none of it.
class SampleFileReadDataLater : public SampleFile {
public:
    bool readData(int dataBytes) override;

    int dataPosition = 0;
    int dataSize = 0;
    // 24-bit data: the file is big-endian; other depths: the values need swapping.
    bool dataOrder = false;
};

} // namespace Ysk::Z5M
