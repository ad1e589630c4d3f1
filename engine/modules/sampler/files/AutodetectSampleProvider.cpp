/*
 * Loads a whole WAV or FLAC file into one interleaved float buffer, picking the reader by the
 * path's extension alone. Both loadFile overloads, one for disk paths and one for content paths,
 * end in loadWav or loadFlac, which set the channel count, the value count and the buffer
 * together. A path of neither kind, or a file that does not open, returns false before any of
 * these change.
 */
#include "engine/modules/sampler/files/AutodetectSampleProvider.h"

#include "engine/content/FileSystem.h"
#include "engine/modules/sampler/files/FlacDecoder.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "engine/modules/sampler/files/WavReader.h"

#include <algorithm>

namespace Vor {

namespace {
namespace AutodetectSampleProviderHelpers {
bool endsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    // The size test comes first, so the subtraction cannot wrap when the text is shorter than the
    // suffix.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace AutodetectSampleProviderHelpers

} // namespace

AutodetectSampleProvider::AutodetectSampleProvider(const std::string& path)
{
    loadFile(path);
}

AutodetectSampleProvider::~AutodetectSampleProvider() = default;

AutodetectSampleProvider::Kind AutodetectSampleProvider::kindOf(const std::string& path)
{
    using namespace AutodetectSampleProviderHelpers;
    if (endsWith(path, ".wav") || endsWith(path, ".WAV"))
        return Kind::Wav;
    if (endsWith(path, ".flac") || endsWith(path, ".FLAC"))
        return Kind::Flac;
    return Kind::None;
}

bool AutodetectSampleProvider::loadFile(const std::string& path)
{
    switch (kindOf(path)) {
    case Kind::Wav: {
        WavReader reader(path);
        return loadWav(reader);
    }
    case Kind::Flac: {
        FlacDecoder decoder;
        const bool opened = decoder.openFile(path);
        return loadFlac(decoder, opened, path);
    }
    case Kind::None:
        break;
    }
    return false;
}

bool AutodetectSampleProvider::loadFile(FileSystem& fileSystem, const std::string& path)
{
    const Kind kind = kindOf(path);
    if (kind == Kind::None || !FileSystem::isContainedPath(path))
        return false;
    auto handle = fileSystem.openHandle(path, FileSystem::kModeRead);
    if (handle == nullptr)
        return false;
    if (kind == Kind::Wav) {
        WavReader reader(std::move(handle));
        return loadWav(reader);
    }
    // The WAV reader took the handle over, but this decoder only borrows it. Declared after the
    // handle, the decoder is destroyed first.
    FlacDecoder decoder;
    const bool opened = decoder.open(*handle);
    return loadFlac(decoder, opened, path);
}

bool AutodetectSampleProvider::loadWav(WavReader& reader)
{
    if (!reader.hasFile())
        return false;
    const auto frames = static_cast<std::uint32_t>(std::max<std::int32_t>(reader.getNumFrames(), 0));
    numChannels = reader.getNumChannels();
    // Counts values over all channels, so 1000 stereo frames give 2000; widened first to keep the
    // product from overflowing 32 bits.
    numSamples = static_cast<std::uint64_t>(frames) * numChannels;
    // Zeroed first, so frames the reader does not deliver stay silent.
    samples.assign(static_cast<std::size_t>(numSamples), 0.0f);
    reader.readFloatFrames(samples.data(), frames);
    return true;
}

bool AutodetectSampleProvider::loadFlac(FlacDecoder& decoder, bool opened, const std::string& path)
{
    if (!opened) {
        logSampleProblem("FLAC file %s cannot be opened", path.c_str());
        return false;
    }
    numChannels = decoder.getNumChannels();
    numSamples = decoder.getTotalFrames() * numChannels;
    samples.assign(static_cast<std::size_t>(numSamples), 0.0f);
    decoder.readFrames(samples.data(), decoder.getTotalFrames());
    return true;
}

} // namespace Vor
