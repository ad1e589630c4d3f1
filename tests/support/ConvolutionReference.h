#pragma once
// Reference for the convolution engines' tests: double-precision linear convolution, the relative
// RMS error against it, and feeding a signal to an engine in a given pattern of call lengths.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <vector>

namespace Felu::Test {

// Output of length input.size(): y[t] = sum of x[t − k]·h[k].
inline std::vector<double> linearConvolution(const std::vector<float>& input, const float* ir, std::size_t irLen)
{
    std::vector<double> out(input.size(), 0.0);
    for (std::size_t t = 0; t < input.size(); ++t) {
        if (input[t] == 0.0f)
            continue;
        const std::size_t last = std::min(irLen, input.size() - t);
        for (std::size_t k = 0; k < last; ++k)
            out[t + k] += static_cast<double>(input[t]) * ir[k];
    }
    return out;
}

inline double relativeRmsError(const std::vector<float>& actual, const std::vector<double>& expected)
{
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double difference = actual[i] - expected[i];
        error += difference * difference;
        energy += expected[i] * expected[i];
    }
    return energy > 0.0 ? std::sqrt(error / energy) : std::sqrt(error);
}

// Uniform noise in [−1, 1); fixed seed, which it prints.
inline std::vector<float> uniformNoise(std::size_t length, unsigned seed)
{
    std::printf("uniform noise seed %u, %zu samples\n", seed, length);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(length);
    for (auto& sample : out)
        sample = value(random);
    return out;
}

// Noise with an exponential decay to about −120 dB over its length; fixed seed, which it prints.
inline std::vector<float> decayingNoise(std::size_t length, unsigned seed)
{
    std::printf("decaying noise seed %u, %zu samples\n", seed, length);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<float> out(length);
    const double decayPerSample = std::log(1e-6) / static_cast<double>(std::max<std::size_t>(length, 1));
    for (std::size_t i = 0; i < length; ++i)
        out[i] = noise(random) * static_cast<float>(std::exp(decayPerSample * static_cast<double>(i)));
    return out;
}

// Call lengths that cover total: a fixed split (split > 0) repeated, or random lengths 1..maxRandom
// from a fixed seed, which it prints.
inline std::vector<std::size_t> callLengths(std::size_t total, std::size_t split, unsigned seed, std::size_t maxRandom)
{
    if (split == 0)
        std::printf("call length seed %u, lengths 1..%zu\n", seed, maxRandom);
    std::vector<std::size_t> lengths;
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(1, std::max<std::size_t>(maxRandom, 1));
    for (std::size_t done = 0; done < total;) {
        const std::size_t length = std::min(total - done, split > 0 ? split : pick(random));
        lengths.push_back(length);
        done += length;
    }
    return lengths;
}

// Runs input through engine.process in the given call lengths; inPlace processes a copy in place.
template <typename Engine>
std::vector<float> processInCalls(Engine& engine, const std::vector<float>& input,
                                  const std::vector<std::size_t>& lengths, bool inPlace)
{
    std::vector<float> output(input.size(), 0.0f);
    if (inPlace)
        output = input;
    std::size_t done = 0;
    for (const std::size_t length : lengths) {
        engine.process(inPlace ? output.data() + done : input.data() + done, output.data() + done, length);
        done += length;
    }
    return output;
}

} // namespace Felu::Test
