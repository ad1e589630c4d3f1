#pragma once
// Measurements shared by the filter-kernel tests: impulse responses of one output, the
// gain of a response at any frequency, and seeded noise. Header-only.

#include "dsp/filters/IFilterBaseEx.h"
#include "tests/support/SpectrumAnalysis.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <vector>

namespace Felu::Test {

constexpr double kKernelTestRate = 48000.0;
constexpr std::size_t kImpulseLength = 32768;
constexpr unsigned kKernelNoiseSeed = 4049;

inline Ruvaze::KernelParams kernelParams(double cutoff, double resonance = 1.0)
{
    Ruvaze::KernelParams p;
    p.cutoff = cutoff;
    p.resonance = resonance;
    return p;
}

// `kernel`, already set up, reset and fed a unit impulse; `output` recorded for `length` samples.
template <typename Kernel>
std::vector<double> impulseResponse(Kernel& kernel, Ruvaze::KernelOutput output, std::size_t length = kImpulseLength)
{
    std::vector<double> h(length);
    for (std::size_t n = 0; n < length; ++n)
        h[n] = kernel.process(n == 0 ? 1.0 : 0.0)[output];
    return h;
}

// Magnitude in dB of the discrete-time Fourier transform of `h` at `frequency`.
inline double responseDb(const std::vector<double>& h, double frequency, double rate)
{
    return 20.0 * std::log10(std::abs(transformAt(h, rate, frequency)) + 1e-300);
}

// White noise in ±amplitude from a fixed seed, which it prints.
inline std::vector<double> seededNoise(std::size_t length, double amplitude = 1.0, unsigned seed = kKernelNoiseSeed)
{
    std::printf("kernel noise seed %u, %zu samples\n", seed, length);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<double> noise(length);
    for (double& x : noise)
        x = uniform(generator);
    return noise;
}

} // namespace Felu::Test
