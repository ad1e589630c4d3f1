#pragma once
// A sample provider over a list of interleaved samples that fails the running
// test on any read at or past its count and counts every read. Test thread only.

#include "framework/ui/SampleProvider.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Felu::Test {

class StrictSampleProvider : public Vudarar::SampleProvider {
public:
    StrictSampleProvider(std::vector<float> interleaved, std::int32_t channels,
                         std::int32_t polarity = kBothPolarities)
        : values(std::move(interleaved)), channels(channels), polarity(polarity)
    {
    }

    // Frames of one channel running 0 -> 1 (the last frame exactly 1).
    static std::vector<float> ramp(std::size_t frames)
    {
        std::vector<float> list(frames);
        for (std::size_t i = 0; i < frames; ++i)
            list[i] = frames > 1 ? static_cast<float>(i) / static_cast<float>(frames - 1) : 0.0f;
        return list;
    }

    std::size_t getNumSamples() const override { return values.size(); }
    float getSample(std::size_t index) const override
    {
        ++reads;
        if (index >= values.size()) {
            ADD_FAILURE() << "read at " << index << " of " << values.size();
            return 0.0f;
        }
        return values[index];
    }
    std::int32_t getNumChannels() const override { return channels; }
    std::int32_t getPeakPolarities() const override { return polarity; }
    void setPeakMode(std::int32_t mode) override
    {
        peakMode = mode;
        modes.push_back(mode);
    }
    void refresh() override
    {
        ++refreshes;
        SampleProvider::refresh();
    }

    std::vector<float> values;
    std::int32_t channels;
    std::int32_t polarity;
    mutable std::size_t reads = 0;
    std::vector<std::int32_t> modes;
    int refreshes = 0;
};

} // namespace Felu::Test
