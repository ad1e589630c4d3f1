#pragma once
// Signals and measurements shared by the filter-block tests: seeded full-scale noise, an
// impulse response run through any per-sample call, and its magnitude at a frequency.

#include "tests/support/SpectrumAnalysis.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace Felu::Test::Blocks {

constexpr std::uint32_t kNoiseSeed = 20261217u;

// Uniform noise in [−1, 1) from a fixed seed, which it prints.
inline std::vector<float> noise(std::size_t count, std::uint32_t seed = kNoiseSeed)
{
    std::printf("block noise seed %u, %zu samples\n", static_cast<unsigned>(seed), count);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> out(count);
    for (float& v : out)
        v = dist(rng);
    return out;
}

template <typename Step>
std::vector<float> impulseResponse(std::size_t length, Step step)
{
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = step(i == 0 ? 1.0f : 0.0f);
    return out;
}

// |H| at frequency (a fraction of the sample rate) from an impulse response, by FFT when the
// frequency sits on a bin of a power-of-two length, else by a direct DFT.
inline double magnitudeAt(const std::vector<float>& response, double frequency)
{
    const std::size_t n = response.size();
    const double bin = frequency * static_cast<double>(n);
    if ((n & (n - 1)) == 0 && std::fabs(bin - std::round(bin)) < 1e-9) {
        std::vector<std::complex<double>> data(response.begin(), response.end());
        fftInPlace(data);
        return std::abs(data[static_cast<std::size_t>(std::round(bin)) % n]);
    }
    return std::abs(transformAt(response, 1.0, frequency));
}

inline bool finite(float v)
{
    return std::isfinite(v);
}

} // namespace Felu::Test::Blocks
