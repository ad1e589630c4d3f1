#pragma once
// The stored audio of one sample: the stream on its data file (raw ".mvcr" frames,
// optionally scrambled, FLAC, or the user's own WAV file) read as interleaved floats, plus the imports that
// put a WAV or FLAC file into an expansion. One thread at a time (loader, streaming
// or UI thread), never the audio thread; reads allocate nothing once the stream is open.

#include "engine/content/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>

class VorExpansion;

namespace Vor {

class FlacDecoder;
class SampleMetaData;
class WavReader;

class SampleFile {
public:
    static constexpr std::uint32_t kImportBlockFrames = 512;
    static constexpr std::uint32_t kMaxChannels = 2;
    static constexpr double k24BitScale = 1.0 / 8388607.0;
    static constexpr float k16BitScale = 1.0f / 32767.0f;
    static constexpr float k8BitScale = 1.0f / 127.0f;
    static constexpr int k8BitZero = 128;
    static constexpr const char* kAlertTitle = "Error";
    static constexpr const char* kForeignSampleMessage = "File already used in another expansion";
    static constexpr int kCautionLevel = 1;

    SampleFile();
    SampleFile(const VorExpansion* expansion, const std::string& path);
    explicit SampleFile(SampleMetaData* metaData);
    virtual ~SampleFile();
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    // An empty path closes and unbinds; otherwise binds the record of the path.
    void setSamplePath(const VorExpansion* expansion, const std::string& path);
    // Null closes and unbinds. An open stream stays open either way.
    void setMetaData(SampleMetaData* metaData);
    SampleMetaData* getMetaData() const { return metaData; }

    // Opens the bound record's data: through `fileSystem` for content records, from
    // the local disk for records of a file the user chose; such a file, unless raw
    // (".mvcr") or FLAC, is a WAV file and is read from its data chunk. False (and closed) when
    // the record is refused, the file is missing, or its FLAC or WAV stream does not
    // open or has other channels than the record.
    bool openStream(FileSystem* fileSystem);
    bool isOpen() const { return stream != nullptr || wavReader != nullptr; }
    // Up to `frames` frames as interleaved floats; the rest of the buffer
    // (frames x channels floats) is zeroed. Allocates nothing.
    std::uint64_t readFrames(float* buffer, std::uint32_t frames);
    // whence 0: to `frame`; 1: by `frame` (may be negative).
    bool seekFrame(std::int64_t frame, int whence);
    void close();

    static float computePeak(const float* samples, std::uint64_t count);

    // Converts a WAV file into raw data (scrambled when the expansion has a master
    // key) with its descriptor under `folder`. On failure nothing is left behind.
    static bool importWavIntoExpansion(SampleFile& result, VorExpansion* expansion, const std::string& wavPath,
                                       const std::string& folder, bool ignoreLoops, bool rescan);
    // Copies a FLAC file unchanged into the expansion with its descriptor.
    static bool importFlacIntoExpansion(SampleFile& result, VorExpansion* expansion, const std::string& flacPath,
                                        const std::string& folder, bool rescan);

private:
    bool openHandle(FileSystem* fileSystem);
    bool rawWidthSupported() const;
    void convertRaw(float* buffer, std::uint64_t samples) const;

    SampleMetaData* metaData = nullptr;
    std::unique_ptr<FileSystem::Handle> stream;
    std::unique_ptr<FlacDecoder> flacDecoder;
    // Owns the stream when the data is a WAV file.
    std::unique_ptr<WavReader> wavReader;

    // The layout of the open data, taken from the record when the stream opened.
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    std::uint32_t format = 0;
    std::uint32_t key = 0;
};

} // namespace Vor
