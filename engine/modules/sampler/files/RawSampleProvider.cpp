/*
 * Loads a whole sample into memory as interleaved floats for drawing. Both entry points set the
 * record on the sample file and then share load, which sizes a silent buffer from the metadata
 * before it tries the file. getSample applies the display gain on each read, so the stored values
 * stay as decoded.
 */
#include "engine/modules/sampler/files/RawSampleProvider.h"

#include "engine/content/ContentConfig.h"
#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/SampleMetaData.h"

#include <algorithm>

namespace Vor {

RawSampleProvider::RawSampleProvider() = default;
RawSampleProvider::~RawSampleProvider() = default;

std::uint64_t RawSampleProvider::loadFromMetaData(FileSystem* fileSystem, SampleMetaData* metaData)
{
    sampleFile.setMetaData(metaData);
    return load(fileSystem);
}

std::uint64_t RawSampleProvider::loadFromPath(const VorExpansion* expansion, const std::string& path)
{
    sampleFile.setSamplePath(expansion, path);
    if (path.empty() || sampleFile.getMetaData() == nullptr)
        return 0;
    const auto fileSystem = expansion != nullptr ? expansion->getFileSystem() : nullptr;
    return load(fileSystem.get());
}

std::uint64_t RawSampleProvider::load(FileSystem* fileSystem)
{
    const SampleMetaData* metaData = sampleFile.getMetaData();
    // The old waveform is dropped before any early return, so a failed load never leaves the
    // previous sample on display.
    samples.clear();
    numSamples = 0;
    displayGain = 1.0f;
    if (metaData == nullptr)
        return 0;
    // The sample file refuses records of other channel counts or sizes; they show silence.
    const auto frames = static_cast<std::uint64_t>(std::max<std::int32_t>(metaData->numFrames, 0));
    // The product is formed in 64 bits and checked before the buffer is allocated.
    if (frames * metaData->numChannels > ContentConfig::kMaxSampleValues)
        return 0;
    numSamples = frames * metaData->numChannels;
    samples.assign(static_cast<std::size_t>(numSamples), 0.0f);
    // The peak becomes a divisor in getSample, hence the zero test. With a peak of 0.5, a stored
    // 0.25 is shown as 0.5.
    if (metaData->normalize && metaData->peak != 0.0f)
        displayGain = metaData->peak;
    if (frames == 0 || !sampleFile.openStream(fileSystem))
        return 0;
    return sampleFile.readFrames(samples.data(), static_cast<std::uint32_t>(frames));
}

float RawSampleProvider::getSample(std::size_t index) const
{
    return index < numSamples ? samples[index] / displayGain : 0.0f;
}

int32_t RawSampleProvider::getNumChannels() const
{
    const SampleMetaData* metaData = sampleFile.getMetaData();
    return metaData != nullptr ? static_cast<int32_t>(metaData->numChannels) : 0;
}

} // namespace Vor
