#pragma once
// The equaliser tests' signals and measures: noise on several channels and the level of an
// impulse response at a frequency. Modules are driven through DspBlockRig. Header-only.

#include "tests/dsp/blocks/BlockTestSignals.h"
#include "tests/support/DspBlockRig.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace Felu::Test::Eq {

using Felu::Test::DspBlockRig;
using Felu::Test::DspChannels;

constexpr int kBlock = DspBlockRig::kDefaultBlock;

inline double levelDbAt(const std::vector<float>& response, double hz, double rate)
{
    return 20.0 * std::log10(Blocks::magnitudeAt(response, hz / rate));
}

inline DspChannels noiseChannels(int channels, std::size_t length)
{
    DspChannels out;
    for (int c = 0; c < channels; ++c)
        out.push_back(Blocks::noise(length, Blocks::kNoiseSeed + static_cast<std::uint32_t>(c)));
    return out;
}

} // namespace Felu::Test::Eq
