#pragma once
// The equaliser tests' signals and measures: noise on several channels, the level of an
// impulse response at a frequency, and a maker of any equaliser for tables of cases. Modules
// are driven through DspBlockRig. Header-only.

#include "tests/support/BlockTestSignals.h"
#include "tests/support/DspBlockRig.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Felu::Test::Eq {

using Felu::Test::DspBlockRig;
using Felu::Test::DspChannels;

constexpr int kBlock = DspBlockRig::kDefaultBlock;

// Makes an equaliser without a parent over a stream record.
using MakeEqualiser = std::function<std::unique_ptr<Ysk::Z5M::vqDSP>(Ysk::Z5M::vqStreamInfo*)>;

template <typename T>
MakeEqualiser makeEqualiser()
{
    return [](Ysk::Z5M::vqStreamInfo* info) { return std::make_unique<T>(nullptr, info); };
}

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
