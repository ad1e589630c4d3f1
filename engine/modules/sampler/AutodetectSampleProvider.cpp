/*
 * Loads a whole WAV or FLAC file into one float buffer, choosing the reader by the path's suffix.
 * The constructor goes through the same load, and a path with another suffix, or one that fails to
 * open, returns before the members are written.
 */
#include "engine/modules/sampler/AutodetectSampleProvider.h"

#include "engine/modules/sampler/FlacDecoder.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "engine/modules/sampler/WavReader.h"

#include <algorithm>

namespace Vor {

namespace {

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

AutodetectSampleProvider::AutodetectSampleProvider(const std::string& path)
{
    loadFile(path);
}

AutodetectSampleProvider::~AutodetectSampleProvider() = default;

bool AutodetectSampleProvider::loadFile(const std::string& path)
{
    if (endsWith(path, ".wav") || endsWith(path, ".WAV")) {
        WavReader reader(path);
        if (!reader.hasFile())
            return false;
        // A negative frame count becomes 0 before the cast, which would turn -1 into 4294967295
        // frames.
        const auto frames = static_cast<std::uint32_t>(std::max<std::int32_t>(reader.getNumFrames(), 0));
        numChannels = reader.getNumChannels();
        // Widened to 64 bits before multiplying; 1000 stereo frames give 2000 samples.
        numSamples = static_cast<std::uint64_t>(frames) * numChannels;
        samples.assign(static_cast<std::size_t>(numSamples), 0.0f);
        reader.readFloatFrames(samples.data(), frames);
        return true;
    }
    if (endsWith(path, ".flac") || endsWith(path, ".FLAC")) {
        FlacDecoder decoder;
        if (!decoder.openFile(path)) {
            logSampleProblem("FLAC file %s cannot be opened", path.c_str());
            return false;
        }
        numChannels = decoder.getNumChannels();
        numSamples = decoder.getTotalFrames() * numChannels;
        samples.assign(static_cast<std::size_t>(numSamples), 0.0f);
        decoder.readFrames(samples.data(), decoder.getTotalFrames());
        return true;
    }
    return false;
}

} // namespace Vor
