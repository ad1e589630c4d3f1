#pragma once
// Drives an equaliser module in the equaliser tests: a stream record, stereo or five-channel
// rendering in blocks, impulse responses and their level at a frequency. Header-only.

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"
#include "tests/dsp/blocks/BlockTestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Felu::Test::Eq {

constexpr int kBlock = 128;

struct Stream {
    explicit Stream(float rate = 48000.0f, int block = kBlock)
    {
        info.setSampleRate(rate);
        info.blockSize = block;
    }
    Ysk::Z5M::vqStreamInfo info;
};

// Renders channels (in place when out is null) through the module in blocks of `block`; flags
// start at `flags` for every block.
inline void render(Ysk::Z5M::vqDSP& module, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>* out,
                   int block = kBlock, std::uint64_t flags = 0)
{
    std::vector<std::vector<float>>& target = out != nullptr ? *out : in;
    const std::size_t length = in[0].size();
    std::vector<float*> ins, outs;
    for (auto& c : in)
        ins.push_back(c.data());
    for (auto& c : target)
        outs.push_back(c.data());
    for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(block)) {
        const auto n = static_cast<std::int64_t>(std::min<std::size_t>(static_cast<std::size_t>(block), length - start));
        std::uint64_t f = flags;
        module.process(ins.data(), outs.data(), n, &f, static_cast<std::int64_t>(start));
    }
}

// Left-channel impulse response (the right channel gets the same impulse).
inline std::vector<float> impulseResponse(Ysk::Z5M::vqDSP& module, std::size_t length, int channels = 2)
{
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels), std::vector<float>(length, 0.0f));
    for (auto& c : buffers)
        c[0] = 1.0f;
    render(module, buffers, nullptr);
    return buffers[0];
}

inline double levelDbAt(const std::vector<float>& response, double hz, double rate)
{
    return 20.0 * std::log10(Blocks::magnitudeAt(response, hz / rate));
}

inline std::vector<std::vector<float>> noiseChannels(int channels, std::size_t length)
{
    std::vector<std::vector<float>> out;
    for (int c = 0; c < channels; ++c)
        out.push_back(Blocks::noise(length, Blocks::kNoiseSeed + static_cast<std::uint32_t>(c)));
    return out;
}

} // namespace Felu::Test::Eq
