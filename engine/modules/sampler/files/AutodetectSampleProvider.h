#pragma once
// Waveform display source for a WAV or FLAC file on the local disk, chosen by the
// file's extension; samples kept interleaved. Built and read on the display's thread.

#include "framework/ui/SampleProvider.h"

#include <cstdint>
#include <string>
#include <vector>

class FileSystem;

namespace Vor {

class FlacDecoder;
class WavReader;

class AutodetectSampleProvider : public Vudarar::SampleProvider {
public:
    AutodetectSampleProvider() = default;
    explicit AutodetectSampleProvider(const std::string& path);
    ~AutodetectSampleProvider() override;

    // ".wav"/".WAV" or ".flac"/".FLAC" exactly; a file that does not open changes nothing.
    bool loadFile(const std::string& path);
    // The same from a content path of `fileSystem` (a path leaving its root opens nothing).
    bool loadFile(FileSystem& fileSystem, const std::string& path);

    std::size_t getNumSamples() const override { return static_cast<std::size_t>(numSamples); }
    float getSample(std::size_t index) const override { return index < samples.size() ? samples[index] : 0.0f; }
    int32_t getNumChannels() const override { return static_cast<int32_t>(numChannels); }

private:
    enum class Kind { None, Wav, Flac };
    static Kind kindOf(const std::string& path);
    bool loadWav(WavReader& reader);
    bool loadFlac(FlacDecoder& decoder, bool opened, const std::string& path);

    std::vector<float> samples;
    std::uint64_t numSamples = 0;
    std::uint32_t numChannels = 0;
};

} // namespace Vor
