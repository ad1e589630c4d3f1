#pragma once
// The factory content's generated wavetable: 128 single-cycle frames of 2048 samples, frame j
// morphing from a sine (j = 0) to a rising saw (j = 127), stored mono as raw 16-bit frames with
// its sample record. Deterministic, so the committed files can be regenerated and compared byte
// for byte.

#include "tools/GeneratedSample.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace FeluTools {

using GeneratedWavetable = GeneratedSample;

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

    GeneratedWavetable out;
    const std::uint64_t frames = static_cast<std::uint64_t>(recipe.numTables) * recipe.tableLength;
    Pcm16Frames samples(out.data, static_cast<std::size_t>(frames));
    const double lastTable = recipe.numTables > 1 ? static_cast<double>(recipe.numTables - 1) : 1.0;
    for (std::uint32_t j = 0; j < recipe.numTables; ++j) {
        const double morph = static_cast<double>(j) / lastTable;
        for (std::uint32_t i = 0; i < recipe.tableLength; ++i) {
            const double phase = static_cast<double>(i) / static_cast<double>(recipe.tableLength);
            const double sine = std::sin(2.0 * kPi * phase);
            // Rises from 0 like the sine and jumps down at half the cycle, so its fundamental
            // is in phase with the sine.
            const double saw = phase < 0.5 ? 2.0 * phase : 2.0 * phase - 2.0;
            samples.add(recipe.peak * ((1.0 - morph) * sine + morph * saw));
        }
    }
    describeSample(out, "wavetables", recipe.name, 1, frames, recipe.rootKey, samples.peak(), recipe.sampleRate);
    return out;
}

} // namespace FeluTools
