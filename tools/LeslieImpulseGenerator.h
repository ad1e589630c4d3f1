#pragma once
// The factory content's rotary-speaker responses: K short mono responses of L samples, one per
// rotor angle, written as one 32-bit float WAV whose loop is L frames long (response k is frames
// k·L .. k·L + L − 1). Deterministic (values rounded to a fixed grid), so the committed file can
// be regenerated and compared byte for byte.
//
// The model: a treble horn and a bass drum turn in opposite directions in a cabinet. Each sends
// a direct sound and one wall reflection to a listener in front; the path length follows the
// rotor's angle (the delay that, stepped from angle to angle, gives the Doppler shift), the horn
// beams its sound (loud facing the listener, quiet facing away, while its reflection grows), and
// the drum's deflector does the same more gently. The horn's sound is high-passed, the drum's
// low-passed, at the crossover.

#include "tools/GeneratedSample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace FeluTools {

struct LeslieRecipe {
    const char* path = "tonewheels/leslie760.wav";
    std::uint32_t sampleRate = 44100;
    int positions = 32;   // K: responses per revolution
    int length = 256;     // L: samples per response
    double crossoverHz = 800.0;
    double soundSpeed = 343.0;     // m/s
    double hornRadius = 0.15;      // m
    double drumRadius = 0.18;      // m
    double baseDelay = 10.0;       // samples before the nearest path arrives
    double hornWallDelay = 40.0;   // extra samples of the horn's reflection
    double drumWallDelay = 56.0;   // extra samples of the drum's reflection
    double hornFloor = 0.2;        // horn level facing away, of its level facing the listener
    double hornWallGain = 0.45;    // reflection level with the horn facing the wall
    double drumFloor = 0.6;
    double drumWallGain = 0.3;
    double drumPhase = 1.0471975511965976; // the drum's angle leads the horn's mirrored one by 60°
    double gain = 2.0;             // overall level of the responses
    int fadeSamples = 24;          // raised-cosine fade at the end of each response
    int sincHalfWidth = 8;         // fractional-delay kernel: taps on each side
};

// The K·L response samples, response after response.
inline std::vector<float> leslieResponses(const LeslieRecipe& recipe = LeslieRecipe())
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kQuantum = 1.0 / 1048576.0; // 2^-20: exact in a float
    const int l = recipe.length;
    const double samplesPerMetre = recipe.sampleRate / recipe.soundSpeed;
    const double pole = std::exp(-2.0 * kPi * recipe.crossoverHz / recipe.sampleRate);

    // Adds a band-limited impulse of height `gain` at the fractional position `at`.
    auto addImpulse = [&](std::vector<double>& out, double at, double gain) {
        const int centre = static_cast<int>(std::floor(at));
        for (int i = centre - recipe.sincHalfWidth + 1; i <= centre + recipe.sincHalfWidth; ++i) {
            if (i < 0 || i >= l)
                continue;
            const double x = static_cast<double>(i) - at;
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double window = 0.5 + 0.5 * std::cos(kPi * x / (recipe.sincHalfWidth + 1));
            out[static_cast<std::size_t>(i)] += gain * sinc * window;
        }
    };

    std::vector<float> all;
    all.reserve(static_cast<std::size_t>(recipe.positions) * static_cast<std::size_t>(l));
    for (int k = 0; k < recipe.positions; ++k) {
        const double angle = 2.0 * kPi * k / recipe.positions;
        const double hornFacing = 0.5 + 0.5 * std::cos(angle); // 1 facing the listener
        const double drumAngle = recipe.drumPhase - angle;      // turns the other way
        const double drumFacing = 0.5 + 0.5 * std::cos(drumAngle);

        std::vector<double> horn(static_cast<std::size_t>(l), 0.0);
        const double hornPath = recipe.baseDelay + recipe.hornRadius * samplesPerMetre * (1.0 - std::cos(angle));
        const double hornBeam = recipe.hornFloor + (1.0 - recipe.hornFloor) * hornFacing * hornFacing;
        addImpulse(horn, hornPath, hornBeam);
        const double hornBack = 1.0 - hornFacing;
        addImpulse(horn, recipe.baseDelay + recipe.hornWallDelay +
                             recipe.hornRadius * samplesPerMetre * (1.0 + std::cos(angle)),
                   recipe.hornWallGain * hornBack * hornBack);

        std::vector<double> drum(static_cast<std::size_t>(l), 0.0);
        const double drumPath = recipe.baseDelay + recipe.drumRadius * samplesPerMetre * (1.0 - std::cos(drumAngle));
        addImpulse(drum, drumPath, recipe.drumFloor + (1.0 - recipe.drumFloor) * drumFacing);
        addImpulse(drum, recipe.baseDelay + recipe.drumWallDelay +
                             recipe.drumRadius * samplesPerMetre * (1.0 + std::cos(drumAngle)),
                   recipe.drumWallGain * (1.0 - drumFacing));

        // The crossover: one-pole high-pass on the horn, two one-pole low-passes on the drum.
        double hpIn = 0.0, hpOut = 0.0, lp1 = 0.0, lp2 = 0.0;
        for (int i = 0; i < l; ++i) {
            const double h = horn[static_cast<std::size_t>(i)];
            hpOut = pole * (hpOut + h - hpIn);
            hpIn = h;
            lp1 += (1.0 - pole) * (drum[static_cast<std::size_t>(i)] - lp1);
            lp2 += (1.0 - pole) * (lp1 - lp2);
            double v = recipe.gain * (hpOut + lp2);
            const int fromEnd = l - 1 - i;
            if (fromEnd < recipe.fadeSamples)
                v *= 0.5 - 0.5 * std::cos(kPi * fromEnd / recipe.fadeSamples);
            all.push_back(static_cast<float>(std::round(v / kQuantum) * kQuantum));
        }
    }
    return all;
}

// The responses as the content file: RIFF/WAVE, IEEE float mono, a "smpl" chunk with one
// forward loop over frames 0 .. L − 1, then the frames.
inline GeneratedFile generateLeslieImpulses(const LeslieRecipe& recipe = LeslieRecipe())
{
    constexpr std::uint16_t kFloatFormat = 3;
    constexpr std::uint16_t kChannels = 1;
    constexpr std::uint16_t kBits = 32;
    constexpr std::uint32_t kFmtBytes = 16;
    constexpr std::uint32_t kSamplerBytes = 36 + 24; // header and one loop
    constexpr std::uint32_t kRootKey = 60;

    const std::vector<float> samples = leslieResponses(recipe);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::string bytes;
    auto u32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    auto tag = [&bytes](const char* t) { bytes.append(t, 4); };

    tag("RIFF");
    u32(4 + (8 + kFmtBytes) + (8 + kSamplerBytes) + (8 + dataBytes));
    tag("WAVE");
    tag("fmt ");
    u32(kFmtBytes);
    u16(kFloatFormat);
    u16(kChannels);
    u32(recipe.sampleRate);
    u32(recipe.sampleRate * kChannels * kBits / 8);
    u16(kChannels * kBits / 8);
    u16(kBits);
    tag("smpl");
    u32(kSamplerBytes);
    u32(0);                                    // manufacturer
    u32(0);                                    // product
    u32(1000000000u / recipe.sampleRate);      // sample period, ns
    u32(kRootKey);
    u32(0);                                    // pitch fraction
    u32(0);                                    // SMPTE format
    u32(0);                                    // SMPTE offset
    u32(1);                                    // loops
    u32(0);                                    // sampler data
    u32(0);                                    // cue point id
    u32(0);                                    // forward loop
    u32(0);                                    // start frame
    u32(static_cast<std::uint32_t>(recipe.length - 1)); // end frame, inclusive
    u32(0);                                    // fraction
    u32(0);                                    // endless
    tag("data");
    u32(dataBytes);
    for (const float s : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &s, sizeof(bits));
        u32(bits);
    }
    return { recipe.path, bytes };
}

} // namespace FeluTools
