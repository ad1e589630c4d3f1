#pragma once
// The factory content's generated multisample "Demo": band-limited saw tones at C2, C3, C4 and
// C5, each in a soft (darker) and a loud velocity layer that crossfade, the loud C4 as a
// forward round-robin group of three takes (same spectrum, other harmonic phases). Every
// sample is mono 16-bit, ends with a forward loop of whole cycles (no crossfade), and is
// described by its sample record; "multisamples/Demo.mvcm" maps them. Deterministic, so the
// committed files can be regenerated and compared byte for byte.

#include "tools/GeneratedSample.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace FeluTools {

struct MultisampleRecipe {
    const char* name = "Demo";
    std::uint32_t sampleRate = 44100;
    double seconds = 0.4;
    // The loop holds about this much of the sample's end.
    double loopSeconds = 0.2;
    double peak = 0.5;
    // Harmonics stay below this frequency (band limit of the loud layer) ...
    double loudTopHz = 16000.0;
    // ... and below this one in the soft layer, which also falls off faster.
    double softTopHz = 4000.0;
    // Velocity layers: soft up to `softTop`, loud from `loudBottom`; they overlap and crossfade.
    int softTop = 90;
    int loudBottom = 60;
    int roundRobinTakes = 3;
};

// One key of the multisample: its root and the note range it plays.
struct MultisampleKey {
    const char* name;
    int root;
    int low;
    int high;
};

inline constexpr MultisampleKey kMultisampleKeys[] = {
    { "C2", 36, 0, 41 }, { "C3", 48, 42, 53 }, { "C4", 60, 54, 65 }, { "C5", 72, 66, 127 }
};
inline constexpr int kRoundRobinRoot = 60;
inline constexpr const char* kRoundRobinGroup = "C4 Loud";
inline constexpr std::uint32_t kRoundRobinForward = 1;

struct GeneratedMultisample {
    std::vector<GeneratedSample> samples;
    std::string multisamplePath;
    std::string multisample; // the ".mvcm" JSON

    std::vector<GeneratedFile> files() const
    {
        std::vector<GeneratedFile> all;
        for (const auto& sample : samples) {
            all.push_back({ sample.recordPath, sample.record });
            all.push_back({ sample.dataPath, sample.data });
        }
        all.push_back({ multisamplePath, multisample });
        return all;
    }
};

// The frequency of MIDI note `note` (A4 = 440 Hz).
inline double noteHz(int note)
{
    constexpr double kA4 = 440.0;
    constexpr int kA4Note = 69;
    constexpr double kSemitones = 12.0;
    return kA4 * std::pow(2.0, (note - kA4Note) / kSemitones);
}

// The loop of whole cycles: `cycles` periods in `frames` frames, near `loopSeconds` long and
// tuned so the tone repeats exactly (the pitch moves by well under a cent).
struct ToneLoop {
    std::uint32_t frames;
    double hz;
};

inline ToneLoop toneLoopFor(double hz, const MultisampleRecipe& recipe)
{
    const double rate = recipe.sampleRate;
    const double cycles = std::max(1.0, std::round(hz * recipe.loopSeconds));
    const auto frames = static_cast<std::uint32_t>(std::lround(cycles * rate / hz));
    return { frames, cycles * rate / static_cast<double>(frames) };
}

// A band-limited saw of `hz` (harmonic k at 1/k, times 1/k again in the soft layer), with a
// per-take phase offset of the harmonics, scaled to `recipe.peak`.
inline GeneratedSample generateTone(const MultisampleRecipe& recipe, const MultisampleKey& key, bool loud, int take)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kTakePhase = 0.7;

    const ToneLoop loop = toneLoopFor(noteHz(key.root), recipe);
    const double rate = recipe.sampleRate;
    const auto wanted = static_cast<std::uint32_t>(recipe.seconds * rate);
    // The sample ends with the loop's last frame.
    const std::uint32_t loops = (wanted + loop.frames - 1) / loop.frames;
    const std::uint32_t frames = std::max(loops, 1u) * loop.frames;
    const int harmonics = std::max(1, static_cast<int>((loud ? recipe.loudTopHz : recipe.softTopHz) / loop.hz));

    std::vector<double> values(frames, 0.0);
    double largest = 0.0;
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        double value = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            const double weight = loud ? 1.0 / k : 1.0 / (static_cast<double>(k) * k);
            value += weight * std::sin(2.0 * kPi * k * loop.hz * t + kTakePhase * take * (k - 1));
        }
        values[f] = value;
        largest = std::max(largest, std::fabs(value));
    }

    GeneratedSample out;
    Pcm16Frames samples(out.data, frames);
    for (double value : values)
        samples.add(recipe.peak * value / largest);
    std::string name = std::string(key.name) + (loud ? " Loud" : " Soft");
    if (take > 0)
        name += " " + std::to_string(take + 1);
    describeSample(out, std::string("samples/") + recipe.name, name, 1, frames, static_cast<std::uint32_t>(key.root),
                   samples.peak(), recipe.sampleRate,
                   GeneratedLoop { static_cast<std::int64_t>(frames - loop.frames),
                                   static_cast<std::int64_t>(loop.frames) - 1 });
    return out;
}

inline GeneratedMultisample generateMultisample(const MultisampleRecipe& recipe = MultisampleRecipe())
{
    constexpr int kLowestVelocity = 0;
    constexpr int kHighestVelocity = 127;
    constexpr std::size_t kSamplesFolderLength = 8; // "samples/"

    GeneratedMultisample out;
    std::string regions;
    const auto addRegion = [&](const MultisampleKey& key, int lowVelocity, int highVelocity,
                               const GeneratedSample& sample, const char* group) {
        if (!regions.empty())
            regions += ",\n  ";
        regions += "{\"L\":" + std::to_string(key.high) + ",\"P\":\"" + sample.recordPath.substr(kSamplesFolderLength) +
                   "\",\"V\":" + std::to_string(highVelocity) + ",\"l\":" + std::to_string(key.low) +
                   ",\"li\":0,\"rk\":" + std::to_string(key.root) +
                   (group != nullptr ? std::string(",\"rr\":\"") + group + "\"" : std::string()) +
                   ",\"t\":0,\"v\":" + std::to_string(lowVelocity) + "}";
    };
    for (const MultisampleKey& key : kMultisampleKeys) {
        out.samples.push_back(generateTone(recipe, key, false, 0));
        addRegion(key, kLowestVelocity, recipe.softTop, out.samples.back(), nullptr);
        const bool roundRobin = key.root == kRoundRobinRoot;
        const int takes = roundRobin ? recipe.roundRobinTakes : 1;
        for (int take = 0; take < takes; ++take) {
            out.samples.push_back(generateTone(recipe, key, true, take));
            addRegion(key, recipe.loudBottom, kHighestVelocity, out.samples.back(),
                      roundRobin ? kRoundRobinGroup : nullptr);
        }
    }
    out.multisamplePath = std::string("multisamples/") + recipe.name + ".mvcm";
    out.multisample = std::string("{\"crossfadeNotes\":false,\"crossfadeVelocities\":true,\"name\":\"") + recipe.name +
                      "\",\n \"r\":[" + regions + "],\n \"roundRobins\":{\"" + kRoundRobinGroup +
                      "\":" + std::to_string(kRoundRobinForward) + ",\"None\":0}}\n";
    return out;
}

} // namespace FeluTools
