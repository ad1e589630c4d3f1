#pragma once
// The factory content's generated impulse: about 1.5 s of stereo noise under an exponential
// decay, stored as raw 16-bit frames with its sample record. Deterministic (a fixed linear
// congruential sequence), so the committed files can be regenerated and compared byte for byte.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>

namespace FeluTools {

struct GeneratedImpulse {
    std::string recordPath;
    std::string record; // the ".mvcs" JSON
    std::string dataPath;
    std::string data; // interleaved little-endian 16-bit frames
};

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
    constexpr double kFullScale = 32767.0;
    constexpr std::uint32_t kChannels = 2;
    constexpr std::uint32_t kBits = 16;

    const auto frames = static_cast<std::uint32_t>(recipe.seconds * recipe.sampleRate);
    std::uint32_t state = recipe.seed;
    GeneratedImpulse out;
    out.data.reserve(static_cast<std::size_t>(frames) * kChannels * 2);
    std::int32_t largest = 0;
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double level = recipe.peak * std::exp(-static_cast<double>(f) / (recipe.decaySeconds * recipe.sampleRate));
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            state = state * kMultiplier + kIncrement;
            const double uniform = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
            const auto sample = static_cast<std::int32_t>(std::lround(uniform * level * kFullScale));
            largest = std::max(largest, sample < 0 ? -sample : sample);
            const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
            out.data.push_back(static_cast<char>(bits & 0xff));
            out.data.push_back(static_cast<char>(bits >> 8));
        }
    }
    const std::string name(recipe.name);
    out.recordPath = "impulses/" + name + ".mvcs";
    out.dataPath = "impulses/" + name + ".mvcr";
    char peak[32];
    std::snprintf(peak, sizeof(peak), "%.6f", static_cast<double>(largest) / kFullScale);
    out.record = "{\"P\":\"" + out.dataPath + "\",\"c\":" + std::to_string(kChannels) + ",\"d\":" + std::to_string(kBits) +
                 ",\"e\":" + std::to_string(frames) + ",\"f\":1,\"k\":60,\"m\":" + peak + ",\"n\":\"" + name +
                 "\",\"r\":" + std::to_string(recipe.sampleRate) + ",\"x\":0,\"z\":false}\n";
    return out;
}

} // namespace FeluTools
