#pragma once
// The dynamics tests' stereo signals at the rig's default 48 kHz (constant, noise, a sine that
// steps between two levels) and the settled level of a module's output. Modules are driven
// through DspBlockRig. Header-only.

#include "tests/support/DspBlockRig.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Felu::Test::DynamicsSignals {

constexpr double kRate = DspBlockRig::kDefaultRate;

inline std::size_t framesOf(double seconds)
{
    return static_cast<std::size_t>(seconds * kRate);
}

inline DspChannels constant(float level, double seconds)
{
    return DspChannels(2, std::vector<float>(framesOf(seconds), level));
}

inline DspChannels noise(float level, double seconds, std::uint32_t seed = 1)
{
    const std::size_t n = framesOf(seconds);
    DspChannels s(2, std::vector<float>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (auto& channel : s) {
            seed = seed * 1664525u + 1013904223u;
            channel[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * level;
        }
    return s;
}

// A sine whose level steps between two amplitudes every `period` seconds, for envelopes; the
// right channel at half the left.
inline DspChannels steppedSine(float low, float high, double period, double seconds, double hz = 440.0)
{
    const std::size_t n = framesOf(seconds);
    DspChannels s(2, std::vector<float>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const float amplitude = static_cast<int>(t / period) % 2 == 0 ? low : high;
        s[0][i] = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * t));
        s[1][i] = 0.5f * s[0][i];
    }
    return s;
}

inline double decibels(double x)
{
    return 20.0 * std::log10(x);
}

// The level of the last left output sample after `seconds` of a constant input at inputDb.
inline double settledDb(DspBlockRig& rig, Ysk::Z5M::vqDSP& module, double inputDb, double seconds)
{
    const auto level = static_cast<float>(std::pow(10.0, inputDb / 20.0));
    return decibels(rig.rendered(module, constant(level, seconds))[0].back());
}

} // namespace Felu::Test::DynamicsSignals
