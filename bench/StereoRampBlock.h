// A stereo block of a quiet saw-like ramp (the right channel inverted), shared by the
// filter benchmarks as their input; io() hands out the two channel pointers.

#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace Felu::Bench {

struct StereoRampBlock {
    static constexpr int kRampPeriod = 97;

    explicit StereoRampBlock(int frames) : left(static_cast<std::size_t>(frames)), right(left.size())
    {
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = 0.5f * static_cast<float>(i % kRampPeriod) / static_cast<float>(kRampPeriod) - 0.25f;
            right[i] = -left[i];
        }
    }
    float** io()
    {
        channels = { left.data(), right.data() };
        return channels.data();
    }
    std::vector<float> left, right;
    std::array<float*, 2> channels {};
};

} // namespace Felu::Bench
