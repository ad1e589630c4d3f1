#pragma once
// The factory content's generated wavetable: 128 single-cycle frames of 2048 samples, frame j
// morphing from a sine (j = 0) to a rising saw (j = 127), stored mono as raw 16-bit frames with
// its sample record. Deterministic, so the committed files can be regenerated and compared byte
// for byte.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace FeluTools {

struct GeneratedWavetable {
    std::string recordPath;
    std::string record; // the ".mvcs" JSON
    std::string dataPath;
    std::string data; // little-endian 16-bit mono frames, one table after the other
};

struct WavetableRecipe {
    const char* name = "Sine To Saw";
    // The loader's default shape: 128 tables of 2048 samples.
    std::uint32_t numTables = 128;
    std::uint32_t tableLength = 2048;
    std::uint32_t sampleRate = 44100;
    // Root key the loader writes into a wavetable sample.
    std::uint32_t rootKey = 24;
    double peak = 0.8;
};

inline GeneratedWavetable generateWavetable(const WavetableRecipe& recipe = WavetableRecipe())
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kFullScale = 32767.0;
    constexpr std::uint32_t kBits = 16;

    GeneratedWavetable out;
    out.data.reserve(static_cast<std::size_t>(recipe.numTables) * recipe.tableLength * 2);
    std::int32_t largest = 0;
    const double lastTable = recipe.numTables > 1 ? static_cast<double>(recipe.numTables - 1) : 1.0;
    for (std::uint32_t j = 0; j < recipe.numTables; ++j) {
        const double morph = static_cast<double>(j) / lastTable;
        for (std::uint32_t i = 0; i < recipe.tableLength; ++i) {
            const double phase = static_cast<double>(i) / static_cast<double>(recipe.tableLength);
            const double sine = std::sin(2.0 * kPi * phase);
            // Rises from 0 like the sine and jumps down at half the cycle, so its fundamental
            // is in phase with the sine.
            const double saw = phase < 0.5 ? 2.0 * phase : 2.0 * phase - 2.0;
            const double value = recipe.peak * ((1.0 - morph) * sine + morph * saw);
            const auto sample = static_cast<std::int32_t>(std::lround(value * kFullScale));
            largest = std::max(largest, sample < 0 ? -sample : sample);
            const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
            out.data.push_back(static_cast<char>(bits & 0xff));
            out.data.push_back(static_cast<char>(bits >> 8));
        }
    }
    const std::string name(recipe.name);
    out.recordPath = "wavetables/" + name + ".mvcs";
    out.dataPath = "wavetables/" + name + ".mvcr";
    const std::uint64_t frames = static_cast<std::uint64_t>(recipe.numTables) * recipe.tableLength;
    char peak[32];
    std::snprintf(peak, sizeof(peak), "%.6f", static_cast<double>(largest) / kFullScale);
    out.record = "{\"P\":\"" + out.dataPath + "\",\"c\":1,\"d\":" + std::to_string(kBits) + ",\"e\":" +
                 std::to_string(frames) + ",\"f\":1,\"k\":" + std::to_string(recipe.rootKey) + ",\"m\":" + peak +
                 ",\"n\":\"" + name + "\",\"r\":" + std::to_string(recipe.sampleRate) + ",\"x\":0,\"z\":false}\n";
    return out;
}

} // namespace FeluTools
