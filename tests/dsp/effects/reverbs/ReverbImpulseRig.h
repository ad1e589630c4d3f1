#pragma once
// A reverb module of the library prepared at a rate with settings applied first, with its
// impulse response, and the RMS level of a stretch of rendered channels. Test thread.

#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Felu::Test {

template <typename Reverb>
struct ReverbImpulseRig {
    explicit ReverbImpulseRig(float rate, std::initializer_list<std::pair<int, float>> settings = {}) : rig(rate)
    {
        for (const auto& [index, value] : settings)
            reverb.setParameter(index, value);
        reverb.prepare(&rig.info);
    }

    // An impulse on both inputs, `seconds` long, rendered.
    DspChannels impulse(double seconds)
    {
        DspChannels in(2, std::vector<float>(static_cast<std::size_t>(seconds * rig.rate()), 0.0f));
        in[0][0] = in[1][0] = 1.0f;
        return rig.rendered(reverb, in);
    }

    DspBlockRig rig;
    Reverb reverb { nullptr, &rig.info };
};

// RMS in dB of all channels of `x` over frames [from, to).
inline double reverbLevelDb(const DspChannels& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& c : x)
        for (std::size_t i = from; i < std::min(to, c.size()); ++i, ++count)
            sum += static_cast<double>(c[i]) * c[i];
    return 10.0 * std::log10(sum / static_cast<double>(std::max<std::size_t>(count, 1)) + 1e-30);
}

// Checks that the level of `x` falls from one `window`-frame stretch to the next from `from` on,
// that the first stretch before it (from `start`) is audible, and that every sample is finite.
inline void expectReverbTailDecays(const DspChannels& x, std::size_t start, std::size_t from, std::size_t window)
{
    double previous = reverbLevelDb(x, start, from);
    EXPECT_GT(previous, -80.0) << "a tail";
    for (std::size_t at = from; at + window <= x[0].size(); at += window) {
        const double level = reverbLevelDb(x, at, at + window);
        EXPECT_LT(level, previous) << "at " << at;
        previous = level;
    }
    for (const auto& c : x)
        for (float s : c)
            ASSERT_TRUE(std::isfinite(s));
}

} // namespace Felu::Test
