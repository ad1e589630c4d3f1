#pragma once
// The factory content's generated impulse: about 1.5 s of stereo noise under an exponential
// decay, stored as raw 16-bit frames with its sample record. Deterministic (a fixed linear
// congruential sequence), so the committed files can be regenerated and compared byte for byte.

#include "tools/GeneratedSample.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace FeluTools {

using GeneratedImpulse = GeneratedSample;

struct ImpulseRecipe {
    const char* name = "Hall";
    std::uint32_t sampleRate = 44100;
    double seconds = 1.5;
    // Seconds for the level to fall by a factor e.
    double decaySeconds = 0.2;
    double peak = 0.5;
    std::uint32_t seed = 0x5eed1234u;
};

inline GeneratedImpulse generateImpulse(const ImpulseRecipe& recipe = ImpulseRecipe())
{
    constexpr std::uint32_t kMultiplier = 1664525u;
    constexpr std::uint32_t kIncrement = 1013904223u;
    constexpr std::uint32_t kChannels = 2;
    constexpr std::uint32_t kRootKey = 60;

    const auto frames = static_cast<std::uint32_t>(recipe.seconds * recipe.sampleRate);
    std::uint32_t state = recipe.seed;
    GeneratedImpulse out;
    Pcm16Frames samples(out.data, static_cast<std::size_t>(frames) * kChannels);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double level = recipe.peak * std::exp(-static_cast<double>(f) / (recipe.decaySeconds * recipe.sampleRate));
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            state = state * kMultiplier + kIncrement;
            const double uniform = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
            samples.add(uniform * level);
        }
    }
    describeSample(out, "impulses", recipe.name, kChannels, frames, kRootKey, samples.peak(), recipe.sampleRate);
    return out;
}

} // namespace FeluTools
