#pragma once
// Reads an impulse from a content sample (its ".mvcs" record and data file) of one expansion,
// through the sample file layer. Used by the convolver's preparation: UI or loading thread.

#include "engine/modules/effects/convolver/ConvolverImpulse.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"

#include <cstdint>
#include <string>

class VorExpansion;

namespace Vor {

class ContentImpulseSource : public ImpulseSampleSource {
public:
    // Frames per read of the interleaved stream.
    static constexpr std::uint32_t kChunkFrames = 4096;

    explicit ContentImpulseSource(const VorExpansion* expansion) : expansion(expansion) {}

    bool open(const std::string& path) override;
    std::uint64_t getNumFrames() const override;
    std::uint32_t getNumChannels() const override { return source.getNumChannels(); }
    float getSampleRate() const override { return source.getSampleRate(); }
    std::uint64_t read(float* left, float* right, std::uint64_t frames) override;

private:
    const VorExpansion* expansion;
    RawDataSource source;
};

} // namespace Vor
