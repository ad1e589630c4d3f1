/*
 * Reads a sample's frames as floats, whatever its storage, and copies WAV and FLAC files into an
 * expansion. A SampleFile points at a metadata record; openStream checks the record, opens the
 * data and picks a WAV reader, a FLAC decoder or the raw stream, and readFrames and seekFrame
 * follow that choice. The imports point the record at its new place first, then write the data and
 * save the descriptor, and put the record back if a step fails.
 */
#include "engine/modules/sampler/files/SampleFile.h"

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/FlacDecoder.h"
#include "engine/modules/sampler/files/LocalFileHandle.h"
#include "engine/modules/sampler/files/SampleBytes.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "framework/platform/PlatformUtilities.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace Vor {

namespace {

using namespace SampleBytes;

// generic_string gives forward slashes on every platform, so the result can serve as a content
// path and registry key.
std::string joinPath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).generic_string();
}

// The key a record is listed under, or `fallback` when it is not listed.
std::string listedKeyOf(SampleMetaData* record, const std::string& fallback)
{
    std::string key = fallback;
    bool found = false;
    // The walk cannot be stopped from the callback, so the flag keeps the first key that matches.
    SampleMetaDataRegistry::instance().forEach([&](const std::string& listedKey, SampleMetaData* value) {
        if (!found && value == record) {
            key = listedKey;
            found = true;
        }
    });
    return key;
}

// Puts a record back as it was before a failed import, under its old key.
void restoreRecord(SampleMetaData& record, const SampleMetaData& saved, const std::string& key)
{
    // setPath takes the old key first; the assignment then brings back all the other fields,
    // including the scramble seed and key an import may have replaced.
    record.setPath(saved.dataPath, key);
    record = saved;
}

} // namespace

SampleFile::SampleFile() = default;

SampleFile::SampleFile(const VorExpansion* expansion, const std::string& path)
{
    setSamplePath(expansion, path);
}

SampleFile::SampleFile(SampleMetaData* record) : metaData(record) {}

SampleFile::~SampleFile()
{
    close();
}

void SampleFile::setSamplePath(const VorExpansion* expansion, const std::string& path)
{
    if (path.empty()) {
        close();
        metaData = nullptr;
        return;
    }
    metaData = SampleMetaData::getOrLoad(expansion, path, true);
}

void SampleFile::setMetaData(SampleMetaData* record)
{
    if (record == nullptr)
        close();
    metaData = record;
}

bool SampleFile::openHandle(FileSystem* fileSystem)
{
    // Local files bypass the file system, so a null fileSystem fails only for content samples.
    if (metaData->isLocalFile()) {
        stream = LocalFileHandle::openForReading(metaData->dataPath);
        return stream != nullptr;
    }
    std::string path = metaData->getContentDataPath();
    if (fileSystem == nullptr || path.empty() || !FileSystem::isContainedPath(path))
        return false;
    // A bare name stands for the samples folder, as the expansion resolves sample paths.
    const std::string inSamples = VorExpansion::kSamplePathPrefix + path;
    // The path as written wins; the samples folder is tried only when nothing exists there.
    if (!fileSystem->fileExists(path) && fileSystem->fileExists(inSamples))
        path = inSamples;
    stream = fileSystem->openHandle(path, FileSystem::kModeRead);
    return stream != nullptr;
}

bool SampleFile::openStream(FileSystem* fileSystem)
{
    close();
    if (metaData == nullptr || metaData->dataPath.empty())
        return false;
    if (metaData->numChannels < 1 || metaData->numChannels > kMaxChannels || metaData->numFrames <= 0) {
        logSampleProblem("sample %s has no frames to read", metaData->dataPath.c_str());
        return false;
    }
    // Said once when the record was loaded.
    if (metaData->isDataRefused())
        return false;
    if (!openHandle(fileSystem)) {
        logSampleProblem("sample data %s cannot be opened", metaData->dataPath.c_str());
        return false;
    }
    // readFrames works from these copies, so the layout of an open stream stays the one that was
    // checked here.
    channels = metaData->numChannels;
    bits = metaData->bitsPerSample;
    format = metaData->format;
    key = SampleScrambler::effectiveKey(metaData->scrambleKey, metaData->masterKey);
    if (format == SampleMetaData::kFormatFlac) {
        flacDecoder = std::make_unique<FlacDecoder>();
        // A differing channel count is refused because callers size their buffers from the
        // metadata, while the decoder would write its own number of channels per frame.
        if (!flacDecoder->open(*stream) || flacDecoder->getNumChannels() != channels) {
            close();
            return false;
        }
    } else if (metaData->isLocalFile() && !metaData->hasRawData()) {
        // A WAV file the user chose: its header is no sample data.
        wavReader = std::make_unique<WavReader>(std::move(stream));
        if (!wavReader->hasFile() || wavReader->getNumChannels() != channels) {
            logSampleProblem("sample data %s is no WAV file with the %u channels of its description",
                             metaData->dataPath.c_str(), channels);
            close();
            return false;
        }
    }
    return true;
}

bool SampleFile::rawWidthSupported() const
{
    if (format == SampleMetaData::kFormatPcm)
        return bits == 8 || bits == 16 || bits == 24;
    return format == SampleMetaData::kFormatFloat && bits == 32;
}

// Expects the stored samples packed at the start of the buffer, with room for the same number of
// floats. Stored floats need no conversion.
void SampleFile::convertRaw(float* buffer, std::uint64_t samples) const
{
    if (format != SampleMetaData::kFormatPcm)
        return;
    // In place, last sample first: no stored sample is overwritten before it is read.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    switch (bits) {
    case 8:
        for (std::uint64_t i = samples; i-- > 0;)
            buffer[i] = static_cast<float>(static_cast<int>(bytes[i]) - k8BitZero) * k8BitScale;
        break;
    // For example, sample 3 is read from bytes 6 and 7 and written to bytes 12 to 15, while the
    // samples still to be read lie in bytes 0 to 5.
    case 16:
        for (std::uint64_t i = samples; i-- > 0;)
            buffer[i] = static_cast<float>(static_cast<std::int16_t>(readU16(bytes + 2 * i))) * k16BitScale;
        break;
    case 24:
        for (std::uint64_t i = samples; i-- > 0;)
            buffer[i] = static_cast<float>(signExtend24(readU24(bytes + 3 * i)) * k24BitScale);
        break;
    default:
        break;
    }
}

// The buffer must hold frames times channels floats. When nothing is open it returns 0 and leaves
// the buffer untouched; otherwise whatever was not read is filled with silence, which for an
// unsupported raw width is the whole buffer.
std::uint64_t SampleFile::readFrames(float* buffer, std::uint32_t frames)
{
    if (!isOpen())
        return 0;
    std::uint64_t got = 0;
    if (wavReader) {
        got = wavReader->readFloatFrames(buffer, frames);
    } else if (flacDecoder) {
        got = flacDecoder->readFrames(buffer, frames);
    } else if (rawWidthSupported()) {
        // Raw data is read straight into the float buffer, which is large enough because a stored
        // sample takes at most 4 bytes. A 24-bit stereo frame takes 6 bytes.
        const std::uint32_t bytesPerFrame = channels * (bits / 8);
        got = stream->read(buffer, bytesPerFrame, frames);
        // The key applies to the stored words, so this has to come before the conversion to
        // floats.
        SampleScrambler::apply(buffer, got * channels, bits, key);
        convertRaw(buffer, got * channels);
    }
    // With two channels, 512 frames asked for and 300 read, values 600 to 1023 become zero.
    std::fill(buffer + got * channels, buffer + static_cast<std::uint64_t>(frames) * channels, 0.0f);
    return got;
}

bool SampleFile::seekFrame(std::int64_t frame, int whence)
{
    if (!isOpen() || metaData == nullptr)
        return false;
    if (wavReader) {
        // The reader seeks to absolute frames only, so a relative move is added to its current
        // position here.
        const std::int64_t target =
            frame + (whence == FileSystem::kSeekCurrent ? static_cast<std::int64_t>(wavReader->tellFrame()) : 0);
        // The range is checked before narrowing; otherwise frame 4294967296 would wrap to frame 0.
        return target >= 0 && target <= std::numeric_limits<std::uint32_t>::max()
            && wavReader->seekToFrame(static_cast<std::uint32_t>(target));
    }
    if (flacDecoder) {
        const std::int64_t target =
            frame + (whence == FileSystem::kSeekCurrent ? static_cast<std::int64_t>(flacDecoder->getCurrentFrame()) : 0);
        return target >= 0 && flacDecoder->seekToFrame(static_cast<std::uint64_t>(target));
    }
    // Raw data has no header, so a frame offset is simply a byte offset: frame 100 of 16-bit
    // stereo is byte 400.
    const std::int64_t bytesPerFrame = static_cast<std::int64_t>(channels) * (bits / 8);
    return stream->seek(frame * bytesPerFrame, whence);
}

void SampleFile::close()
{
    // The FLAC decoder was opened on the stream, so it is released before the stream.
    wavReader.reset();
    flacDecoder.reset();
    stream.reset();
}

float SampleFile::computePeak(const float* samples, std::uint64_t count)
{
    float peak = 0.0f;
    // No samples give a peak of 0. A NaN sample is passed over, because std::max keeps its first
    // argument when the comparison fails.
    for (std::uint64_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// ---- Imports

bool SampleFile::importWavIntoExpansion(SampleFile& result, VorExpansion* expansion, const std::string& wavPath,
                                        const std::string& folder, bool ignoreLoops, bool rescan)
{
    if (expansion == nullptr)
        return false;
    const std::string stem = std::filesystem::path(wavPath).stem().string();
    const std::string dataName = stem + SampleMetaData::kRawDataExtension;
    const std::string descriptorPath = joinPath(folder, stem + SampleMetaData::kMetaDataExtension);
    const auto fileSystem = expansion->getFileSystem();

    // An existing descriptor of the same stem is adopted as it is, so true does not imply that any
    // data was copied.
    if (fileSystem && fileSystem->fileExists(descriptorPath)) {
        result.setMetaData(SampleMetaData::getOrLoad(expansion, descriptorPath, true));
        return true;
    }
    std::error_code error;
    if (!std::filesystem::exists(wavPath, error))
        return false;
    WavReader reader(wavPath);
    if (!reader.hasFile())
        return false;
    // The open reader is lent to the metadata call and used again below to copy the data.
    SampleMetaData* record = SampleMetaData::getMetadataFromWavFile(expansion, wavPath, ignoreLoops, &reader);
    result.setMetaData(record);
    if (record == nullptr)
        return false;
    // The record may belong to another expansion. It has not been changed yet, so there is nothing
    // to restore.
    if (record->expansionId != expansion->getExpansionId()) {
        Vudarar::displayAlertCString(kAlertTitle, kForeignSampleMessage, kCautionLevel, false);
        return false;
    }
    if (!fileSystem)
        return false;

    // Record and key must be saved before setPath, which changes both.
    const SampleMetaData saved = *record;
    const std::string savedKey = listedKeyOf(record, wavPath);
    const std::string dataPath = joinPath(folder, dataName);
    record->setPath(dataPath, dataPath);
    record->setMetaDataFilePath(descriptorPath);

    // For failures after the data file has been created: the handle is closed before the file is
    // removed, and the record goes back to its old path and key.
    auto fail = [&](const char* what) {
        result.close();
        fileSystem->remove(dataPath);
        restoreRecord(*record, saved, savedKey);
        logSampleProblem("import of %s failed: %s", wavPath.c_str(), what);
        return false;
    };

    fileSystem->createDirectories(folder);
    result.close();
    result.stream = fileSystem->openHandle(dataPath, FileSystem::kModeAddFile);
    // No data file was opened here, so the record is restored without removing anything.
    if (!result.stream) {
        restoreRecord(*record, saved, savedKey);
        logSampleProblem("import of %s failed: %s cannot be created", wavPath.c_str(), dataPath.c_str());
        return false;
    }

    std::uint32_t writeKey = 0;
    if (record->masterKey != 0) {
        const auto drawn = SampleScrambler::draw();
        record->scrambleSeed = drawn.seed;
        record->scrambleKey = drawn.key;
        // openStream derives its key from the same two values, so readFrames can undo what is
        // applied to the blocks below.
        writeKey = SampleScrambler::effectiveKey(drawn.key, record->masterKey);
    } else {
        record->scrambleSeed = 0;
        record->scrambleKey = 0;
    }
    record->modified = true;

    const std::uint32_t bytesPerFrame = reader.getBytesPerFrame();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kImportBlockFrames) * bytesPerFrame);
    std::uint64_t copied = 0;
    // The metadata call had the use of this reader, so the position is set explicitly before
    // copying.
    if (!reader.seekToFrame(0))
        return fail("the WAV data cannot be read");
    for (;;) {
        const std::uint64_t got = reader.readRawFrames(block.data(), kImportBlockFrames);
        if (got == 0)
            break;
        SampleScrambler::apply(block.data(), got * reader.getNumChannels(), reader.getBitsPerSample(), writeKey);
        const std::size_t bytes = static_cast<std::size_t>(got) * bytesPerFrame;
        // An element size of 1 makes write answer in bytes, so a partly written block is noticed.
        if (result.stream->write(block.data(), 1, bytes) != bytes)
            return fail("short write");
        copied += got;
    }
    // A read of 0 frames ends the loop both at the end and on a read error; only the total tells
    // them apart.
    if (copied != static_cast<std::uint64_t>(reader.getNumFrames()))
        return fail("the WAV data ended early");
    result.close();

    // The descriptor is saved last, once the data is complete, and a failed save removes the data
    // file as well.
    if (!record->save(fileSystem.get()))
        return fail("the descriptor cannot be saved");
    if (rescan)
        expansion->scanContent(false, false, true);
    return true;
}

// Works like the WAV import, except that the file goes into the expansion whole, still FLAC
// encoded, and no scramble key is drawn.
bool SampleFile::importFlacIntoExpansion(SampleFile& result, VorExpansion* expansion, const std::string& flacPath,
                                         const std::string& folder, bool rescan)
{
    if (expansion == nullptr)
        return false;
    const std::string stem = std::filesystem::path(flacPath).stem().string();
    const std::string dataName = stem + SampleMetaData::kRawDataExtension;
    const std::string descriptorPath = joinPath(folder, stem + SampleMetaData::kMetaDataExtension);
    const auto fileSystem = expansion->getFileSystem();

    if (fileSystem && fileSystem->fileExists(descriptorPath)) {
        result.setMetaData(SampleMetaData::getOrLoad(expansion, descriptorPath, true));
        return true;
    }
    SampleMetaData* record = SampleMetaData::getMetadataFromFlacFile(expansion, flacPath);
    result.setMetaData(record);
    if (record == nullptr || !fileSystem)
        return false;

    const SampleMetaData saved = *record;
    const std::string savedKey = listedKeyOf(record, flacPath);
    // The file is stored and the record listed under this key, while the record's data path may be
    // spelled differently. In a folder "loops", the key "loops/kick" plus the extension gives a
    // data path with a leading slash.
    const std::string key = joinPath(folder, dataName);
    // In the samples folder the bare name resolves; elsewhere the path starts at the root.
    const std::string dataPath = folder == VorExpansion::kSamplePathPrefix ? dataName : "/" + key;
    record->setPath(dataPath, key);
    record->setMetaDataFilePath(descriptorPath);

    fileSystem->createDirectories(folder);
    auto source = LocalFileHandle::openForReading(flacPath);
    // A source that cannot be opened skips addFile and takes the same failure path as a failed
    // copy.
    const bool copied = source && fileSystem->addFile(*source, key, 0, nullptr);
    if (!copied || !record->save(fileSystem.get())) {
        fileSystem->remove(key);
        restoreRecord(*record, saved, savedKey);
        logSampleProblem("import of %s failed", flacPath.c_str());
        return false;
    }
    // The scan comes after both the data and the descriptor are in place, so it can find the pair.
    if (rescan)
        expansion->scanContent(false, false, true);
    return true;
}

} // namespace Vor
