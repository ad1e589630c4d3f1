#pragma once
// One channel of an interleaved provider (not owned) seen as its own provider:
// frame k is the source's sample channel + stride x k. Reads outside the
// frames answer 0 without asking the source. Editor main thread only.

#include "framework/ui/SampleProvider.h"

#include <cstddef>
#include <cstdint>

namespace Vudarar {

class SampleChannelProvider : public SampleProvider {
public:
    SampleChannelProvider() = default;

    // Shows the first `channels` of the `stride` interleaved channels of `source`
    // (null: none), from channel 0. A stride below `channels` is taken as `channels`.
    void setSource(SampleProvider* source, std::int32_t channels, std::int32_t stride = 0);
    SampleProvider* getSource() const { return source; }

    // Whole frames of the source (1 with no channels), plus extraSamples.
    std::size_t getNumSamples() const override;
    float getSample(std::size_t index) const override;
    void beginDisplay() override;
    void endDisplay() override;
    std::int32_t getNumChannels() const override { return numChannels; }
    // Only 0 .. numChannels - 1; other values leave the channel as it is.
    void setChannel(std::int32_t channel) override;
    std::int32_t getChannel() const override { return channel; }
    void setPeakMode(std::int32_t mode) override;

    std::size_t extraSamples = 0;

private:
    std::size_t numFrames() const;

    SampleProvider* source = nullptr;
    std::int32_t channel = 0;
    std::int32_t numChannels = 1;
    std::int32_t stride = 1;
};

} // namespace Vudarar
