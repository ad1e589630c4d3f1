#pragma once
// Waveform display source for a content sample read through its sample file, shown
// at full scale when the sample is marked for normalising. Built and read on the
// display's (or its effect's) thread.

#include "engine/modules/sampler/files/SampleFile.h"
#include "framework/ui/SampleProvider.h"

#include <cstdint>
#include <string>
#include <vector>

class FileSystem;
class VorExpansion;

namespace Vor {

class SampleMetaData;

class RawSampleProvider : public Vudarar::SampleProvider {
public:
    RawSampleProvider();
    ~RawSampleProvider() override;

    // Frames read; a file that cannot be opened leaves silence of the sample's length.
    std::uint64_t loadFromMetaData(FileSystem* fileSystem, SampleMetaData* metaData);
    std::uint64_t loadFromPath(const VorExpansion* expansion, const std::string& path);

    std::size_t getNumSamples() const override { return static_cast<std::size_t>(numSamples); }
    float getSample(std::size_t index) const override;
    // The metadata's channels, 0 without metadata.
    int32_t getNumChannels() const override;

private:
    std::uint64_t load(FileSystem* fileSystem);

    SampleFile sampleFile;
    std::vector<float> samples;
    std::uint64_t numSamples = 0;
    float displayGain = 1.0f;
};

} // namespace Vor
