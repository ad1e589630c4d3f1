#pragma once
// The factory content of the drum instrument, below "Drums/": the 44 noise samples it loads from
// "Drums/Noises/" (a kick noise, three sets of twelve band noises, seven percussion samples),
// and one kit (".adss" parameters, ".adsm" macros) per instrument that together sound every
// section. Short mono 16-bit files at 44.1 kHz, the rate the drum reads them at. Deterministic,
// so the committed files can be regenerated and compared byte for byte.
//
// The sounds: band-passed white noise from a fixed-seed generator (looped noises are filtered
// twice round their loop, so the loop has no seam), decaying metallic clusters of band-limited
// square waves (loops hold whole periods), and noise bursts for the clap.

#include "tools/GeneratedSample.h"

#include "dsp/instruments/drum/DrumSynthParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace FeluTools {

namespace DrumContent {

constexpr const char* kFolder = "Drums";
constexpr std::uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.7;         // every file is normalised to this peak
constexpr int kBands = 12;
constexpr double kLowestBandHz = 120.0;
constexpr double kHighestBandHz = 14000.0;
constexpr double kBandQ = 2.5;
constexpr int kKickNoiseFrames = 8192;
constexpr double kKickNoiseHz = 100.0; // the kick's noise follows its pitch from here
constexpr int kBandSetFrames[3] = { 2048, 3072, 4096 };
constexpr double kBandSetDecay[3] = { 0.0, 0.025, 0.06 }; // s (0: a loop)
constexpr int kPercussionFrames[7] = { 4096, 4096, 4096, 4096, 4096, 8192, 8192 };

// A fixed-seed white noise in −1..1.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// A band-pass biquad (0 dB at its centre).
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass(double hz, double q)
    {
        const double w = 2.0 * kPi * hz / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double run(double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

inline void normalise(std::vector<double>& v)
{
    double peak = 0.0;
    for (const double x : v)
        peak = std::max(peak, std::fabs(x));
    if (peak > 0.0)
        for (double& x : v)
            x *= kPeak / peak;
}

// Noise through two band-passes at `hz`. A loop is filtered round twice and the second round
// kept, so its end runs into its start.
inline std::vector<double> bandNoise(int frames, double hz, double q, std::uint32_t seed, bool loop)
{
    Noise noise(seed);
    std::vector<double> white(static_cast<std::size_t>(frames));
    for (double& x : white)
        x = noise.next();
    BandPass a(hz, q), b(hz, q);
    std::vector<double> out(white.size());
    for (int round = 0; round < (loop ? 2 : 1); ++round)
        for (std::size_t i = 0; i < white.size(); ++i)
            out[i] = b.run(a.run(white[i]));
    normalise(out);
    return out;
}

// A band-limited square wave at `hz` (odd partials below 18 kHz) at time t.
inline double square(double hz, double t)
{
    double v = 0.0;
    for (int k = 1; k * hz < 18000.0; k += 2)
        v += std::sin(2.0 * kPi * k * hz * t) / k;
    return v * 4.0 / kPi;
}

// The frequency nearest `hz` that holds a whole number of periods in `frames`.
inline double wholePeriods(double hz, int frames)
{
    const double step = static_cast<double>(kRate) / frames;
    return std::max(1.0, std::round(hz / step)) * step;
}

// The centre of band k of twelve, spaced evenly in octaves.
inline double bandHz(int k)
{
    return kLowestBandHz * std::pow(kHighestBandHz / kLowestBandHz, static_cast<double>(k) / (kBands - 1));
}

// The metallic cluster of six squares that the hats, cymbals and bell share.
constexpr double kMetalHz[6] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };

inline std::vector<double> metalCluster(int frames, double decaySeconds, double bandCentre, bool loop)
{
    std::vector<double> out(static_cast<std::size_t>(frames));
    BandPass a(bandCentre, 1.2), b(bandCentre, 1.2);
    double hz[6];
    for (int i = 0; i < 6; ++i)
        hz[i] = loop ? wholePeriods(kMetalHz[i], frames) : kMetalHz[i];
    for (int round = 0; round < (loop ? 2 : 1); ++round)
        for (int n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / kRate;
            double x = 0.0;
            for (const double f : hz)
                x += square(f, t);
            const double envelope = decaySeconds > 0.0 ? std::exp(-t / decaySeconds) : 1.0;
            out[static_cast<std::size_t>(n)] = b.run(a.run(x)) * envelope;
        }
    normalise(out);
    return out;
}

// A mono 16-bit RIFF/WAVE file of `samples` (−1..1).
inline std::string pcm16Wav(const std::vector<double>& samples)
{
    std::string bytes;
    auto u32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    bytes.append("RIFF", 4);
    u32(4 + 8 + 16 + 8 + dataBytes);
    bytes.append("WAVE", 4);
    bytes.append("fmt ", 4);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    bytes.append("data", 4);
    u32(dataBytes);
    std::string frames;
    Pcm16Frames writer(frames, samples.size());
    for (const double v : samples)
        writer.add(std::clamp(v, -1.0, 1.0));
    bytes += frames;
    return bytes;
}

inline std::string noisePath(const std::string& name) { return std::string(kFolder) + "/Noises/" + name + ".wav"; }

inline std::string numbered(const char* prefix, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", prefix, n);
    return name;
}

// The seven percussion samples: the five looped tones (808-1 .. 808-5) and two one-shots
// (909-CL, a clap of four bursts; 909-CR, a crash).
inline std::vector<double> percussion(int i)
{
    const int frames = kPercussionFrames[i];
    switch (i) {
    case 0: return metalCluster(frames, 0.0, 8000.0, true);  // bright hat tone
    case 1: return metalCluster(frames, 0.0, 4000.0, true);  // cymbal tone
    case 2: {                                                // cowbell: two squares, band-passed
        std::vector<double> out(static_cast<std::size_t>(frames));
        const double f1 = wholePeriods(540.0, frames), f2 = wholePeriods(800.0, frames);
        BandPass a(900.0, 1.5);
        for (int round = 0; round < 2; ++round)
            for (int n = 0; n < frames; ++n) {
                const double t = static_cast<double>(n) / kRate;
                out[static_cast<std::size_t>(n)] = a.run(square(f1, t) + square(f2, t));
            }
        normalise(out);
        return out;
    }
    case 3: { // clave: a pure tone
        std::vector<double> out(static_cast<std::size_t>(frames));
        const double f = wholePeriods(2500.0, frames);
        for (int n = 0; n < frames; ++n)
            out[static_cast<std::size_t>(n)] = kPeak * std::sin(2.0 * kPi * f * n / kRate);
        return out;
    }
    case 4: return bandNoise(frames, 5000.0, 0.7, 0xC0FFEEu, true); // a hiss for the shaker
    case 5: {                                                       // clap
        std::vector<double> out = bandNoise(frames, 1200.0, 1.0, 0xC1A9u, false);
        constexpr double kBurstGap = 0.011, kBurstDecay = 0.004, kTailDecay = 0.06;
        for (int n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / kRate;
            const int burst = static_cast<int>(t / kBurstGap);
            const double envelope = burst < 3 ? std::exp(-(t - burst * kBurstGap) / kBurstDecay)
                                              : std::exp(-(t - 3 * kBurstGap) / kTailDecay);
            out[static_cast<std::size_t>(n)] *= envelope;
        }
        normalise(out);
        return out;
    }
    default: { // crash: bright noise and the cluster, decaying
        std::vector<double> noise = bandNoise(frames, 7000.0, 0.6, 0xC4A5u, false);
        std::vector<double> metal = metalCluster(frames, 0.0, 6000.0, false);
        for (int n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / kRate;
            noise[static_cast<std::size_t>(n)] =
                (noise[static_cast<std::size_t>(n)] + 0.4 * metal[static_cast<std::size_t>(n)]) * std::exp(-t / 0.09);
        }
        normalise(noise);
        return noise;
    }
    }
}

// The 44 noise files in the order the drum loads them.
inline std::vector<GeneratedFile> generateNoises()
{
    std::vector<GeneratedFile> files;
    files.push_back({ noisePath("NoiseBand100Hz"), pcm16Wav(bandNoise(kKickNoiseFrames, kKickNoiseHz, 1.0, 0x100u, true)) });
    const char* const prefixes[3] = { "NoiseBand", "OP", "RD" };
    for (int set = 0; set < 3; ++set)
        for (int band = 0; band < kBands; ++band) {
            const int frames = kBandSetFrames[set];
            std::vector<double> v;
            if (set == 0) {
                v = bandNoise(frames, bandHz(band), kBandQ, 0x5000u + static_cast<std::uint32_t>(band), true);
            } else {
                // Hat and ride: the metal cluster and noise, both in the band, decaying.
                std::vector<double> noise =
                    bandNoise(frames, bandHz(band), kBandQ, 0x6000u + static_cast<std::uint32_t>(100 * set + band), false);
                std::vector<double> metal = metalCluster(frames, 0.0, bandHz(band), false);
                v.resize(noise.size());
                for (int n = 0; n < frames; ++n) {
                    const double t = static_cast<double>(n) / kRate;
                    v[static_cast<std::size_t>(n)] = (0.6 * noise[static_cast<std::size_t>(n)] +
                                                      0.4 * metal[static_cast<std::size_t>(n)]) *
                                                     std::exp(-t / kBandSetDecay[set]);
                }
                normalise(v);
            }
            files.push_back({ noisePath(numbered(prefixes[set], band)), pcm16Wav(v) });
        }
    for (int i = 0; i < 7; ++i)
        files.push_back({ noisePath(numbered("CY", i)), pcm16Wav(percussion(i)) });
    return files;
}

// ---- Kits ----

namespace Row = Ysk::Z5M::DrumRow;

// One macro target: the knob (0..7), the row it drives, its ends and curve, the knob's default
// and (for the knob's first target) its name.
struct KitMacro {
    int knob;
    int row;
    float min;
    float max;
    int curve;
    float knobDefault;
    const char* name;
};

// One kit: its instrument and model (the names of the drum's lists), the hidden rows it sets
// (every section's on row is written: on for the sections listed, off for the rest), its macros
// and the row its pitch text shows (0: none).
struct FactoryKit {
    const char* instrument;
    const char* model;
    std::vector<int> sections; // on rows
    std::vector<std::pair<int, float>> rows;
    std::vector<KitMacro> macros;
    int pitchRow;
};

// Normalised list steps.
constexpr float listStep(int step, int names) { return static_cast<float>(step) / static_cast<float>(names - 1); }

inline std::vector<FactoryKit> factoryKits()
{
    using namespace Ysk::Z5M;
    const int grain2 = Row::kGrain2Offset;
    const int sample2 = Row::kSampleStride, sample3 = 2 * Row::kSampleStride;
    std::vector<FactoryKit> kits;
    // Kick, Eighty: the kick engine, a long low body with its click.
    kits.push_back({ "Kick", "Eighty", { Row::kKOn },
                     { { Row::kKLevel, 0.85f }, { Row::kKFreq, 0.3f }, { Row::kKDecay, 0.55f }, { Row::kKClick, 0.3f } },
                     { { 0, Row::kKFreq, 0.0f, 1.0f, 0, 0.3f, "Tune" }, { 1, Row::kKDecay, 0.2f, 0.9f, 0, 0.5f, "Decay" },
                       { 2, Row::kKClick, 0.0f, 1.0f, 0, 0.3f, "Click" } },
                     Row::kKFreq });
    // Kick, Ninety: the K9 engine.
    kits.push_back({ "Kick", "Ninety", { Row::kMK9On },
                     { { Row::kMK9Level, 0.85f }, { Row::kMK9Freq, 0.35f }, { Row::kMK9Decay, 0.5f } },
                     { { 0, Row::kMK9Freq, 0.0f, 1.0f, 0, 0.35f, "Tune" }, { 1, Row::kMK9Decay, 0.2f, 0.9f, 0, 0.5f, "Decay" } },
                     Row::kMK9Freq });
    // Snare, Eighty: a membrane at about 190 Hz and a band of noise from the first set.
    kits.push_back({ "Snare", "Eighty", { Row::kMKtOn, Row::kMGnOn },
                     { { Row::kMKtLevel, 0.7f }, { Row::kMKtFreq, 0.165f }, { Row::kMKtDecay, 0.35f },
                       { Row::kMGnOn + 1, 1.0f }, { Row::kMGnOn + 4, 0.45f }, { Row::kMGnOn + 17, 0.75f }, { Row::kMGnOn + 28, 0.65f },
                       { Row::kMGnOn + 25, listStep(0, 6) } },
                     { { 0, Row::kMKtFreq, 0.08f, 0.3f, 0, 0.4f, "Tune" }, { 1, Row::kMGnOn + 1, 0.4f, 1.0f, 0, 0.67f, "Snappy" } },
                     Row::kMKtFreq });
    // Clap, Noise: the second grain section.
    kits.push_back({ "Clap", "Noise", { Row::kMGn2On },
                     { { Row::kMGnOn + grain2 + 1, 0.85f }, { Row::kMGnOn + grain2 + 4, 0.35f },
                       { Row::kMGnOn + grain2 + 17, 0.6f }, { Row::kMGnOn + grain2 + 25, listStep(0, 6) } },
                     { { 0, Row::kMGnOn + grain2 + 4, 0.1f, 0.7f, 0, 0.4f, "Decay" } },
                     0 });
    // Hi-Hat, Eighty: the first grain section on the hat set, its top band.
    kits.push_back({ "Hi-Hat", "Eighty", { Row::kMGnOn },
                     { { Row::kMGnOn + 1, 1.0f }, { Row::kMGnOn + 4, 0.4f }, { Row::kMGnOn + 17, 1.0f },
                       { Row::kMGnOn + 25, listStep(1, 6) } },
                     { { 0, Row::kMGnOn + 4, 0.1f, 0.6f, 0, 0.4f, "Decay" } },
                     0 });
    // Ride, Ninety: the ride set through the first grain section, and the metal engine.
    kits.push_back({ "Ride", "Ninety", { Row::kMGnOn, Row::kMRmOn },
                     { { Row::kMGnOn + 1, 0.75f }, { Row::kMGnOn + 4, 0.6f }, { Row::kMGnOn + 17, 0.9f },
                       { Row::kMGnOn + 25, listStep(2, 6) } },
                     { { 0, Row::kMRmFreq1, 0.0f, 0.1f, 0, 0.3f, "Tune" } },
                     Row::kMRmFreq1 });
    // Crash, Eighty: the crash and the cymbal tone through the second and third sample players.
    kits.push_back({ "Crash", "Eighty", { Row::kMSm1On + sample2, Row::kMSm1On + sample3 },
                     { { Row::kMSm1On + sample2 + 1, listStep(6, 16) }, { Row::kMSm1On + sample2 + 3, 0.25f },
                       { Row::kMSm1On + sample3 + 1, listStep(1, 16) }, { Row::kMSm1On + sample3 + 3, 0.3f },
                       { Row::kMSm1On + sample3 + 15, 0.0f } },
                     { { 0, Row::kMSm1On + sample2 + 2, 0.3f, 0.7f, 0, 0.5f, "Tune" } },
                     0 });
    // Tom, Ninety: the second membrane at about 110 Hz.
    kits.push_back({ "Tom", "Ninety", { Row::kMKt2On },
                     { { Row::kMKtLevel + Row::kMembrane2Offset, 0.8f }, { Row::kMKt2Freq, 0.083f },
                       { Row::kMKtDecay + Row::kMembrane2Offset, 0.5f } },
                     { { 0, Row::kMKt2Freq, 0.03f, 0.2f, 0, 0.4f, "Tune" } },
                     Row::kMKt2Freq });
    // Percussion, Rim 9 (the instrument's first model): a short high membrane and the clave tone.
    kits.push_back({ "Percussion", "Rim 9", { Row::kMKtOn, Row::kMSm1On },
                     { { Row::kMKtLevel, 0.9f }, { Row::kMKtFreq, 0.45f }, { Row::kMKtDecay, 0.3f },
                       { Row::kMSm1On + 1, listStep(3, 16) }, { Row::kMSm1On + 3, 0.17f }, { Row::kMSm1On + 8, 0.35f } },
                     { { 0, Row::kMKtFreq, 0.3f, 0.6f, 0, 0.5f, "Tune" } },
                     Row::kMKtFreq });
    // Percussion, Cowbell: the cowbell tone through the first sample player.
    kits.push_back({ "Percussion", "Cowbell", { Row::kMSm1On },
                     { { Row::kMSm1On + 1, listStep(2, 16) }, { Row::kMSm1On + 3, 0.25f } },
                     { { 0, Row::kMSm1On + 2, 0.3f, 0.7f, 0, 0.5f, "Tune" } },
                     0 });
    return kits;
}

inline std::string kitParameters(const FactoryKit& kit)
{
    std::string text;
    char line[64];
    auto put = [&](int row, float v) {
        std::snprintf(line, sizeof line, "Param %d: %f\n", row - Row::kFirstHidden, static_cast<double>(v));
        text += line;
    };
    for (const int on : Ysk::Z5M::DrumSection::kOnRows)
        put(on, std::find(kit.sections.begin(), kit.sections.end(), on) != kit.sections.end() ? 1.0f : 0.0f);
    for (const auto& [row, v] : kit.rows)
        put(row, v);
    return text;
}

// With the offset line, the macro file's parameter numbers count from KOn as the parameter file's.
inline std::string kitMacros(const FactoryKit& kit)
{
    std::string text = "ParamOffset\t16\n";
    char line[160];
    for (const KitMacro& m : kit.macros) {
        std::snprintf(line, sizeof line, "Macro\t%d\tParam\t%d\t%f\t%f\t%d\tDef\t%f\t%s\n", m.knob, m.row - Row::kFirstHidden,
                      static_cast<double>(m.min), static_cast<double>(m.max), m.curve, static_cast<double>(m.knobDefault),
                      m.name);
        text += line;
    }
    if (kit.pitchRow > 0) {
        std::snprintf(line, sizeof line, "Pitch\t%d\n", kit.pitchRow - Row::kFirstHidden);
        text += line;
    }
    return text;
}

inline std::string kitPath(const FactoryKit& kit, const char* extension)
{
    return std::string(kFolder) + "/" + kit.instrument + "/" + kit.model + extension;
}

} // namespace DrumContent

// Every file below "Drums/": the noises, then each kit's two files.
inline std::vector<GeneratedFile> generateDrumContent()
{
    std::vector<GeneratedFile> files = DrumContent::generateNoises();
    for (const DrumContent::FactoryKit& kit : DrumContent::factoryKits()) {
        files.push_back({ DrumContent::kitPath(kit, ".adss"), DrumContent::kitParameters(kit) });
        files.push_back({ DrumContent::kitPath(kit, ".adsm"), DrumContent::kitMacros(kit) });
    }
    return files;
}

} // namespace FeluTools
