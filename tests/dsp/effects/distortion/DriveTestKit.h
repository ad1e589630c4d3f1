#pragma once
// Signals and measures the drive, clipper and filter effect tests share: stereo sines, sawtooth
// and noise as DspChannels, RMS and peak over a stretch, the phase of a sine, and a patch that
// holds one module made by its type name. Header-only; the test thread.

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/DspBlockRig.h"
#include "tests/support/SignalLevels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test::Drive {

constexpr double kTwoPi = 6.283185307179586;

inline DspChannels stereo(std::vector<float> left, std::vector<float> right) { return { std::move(left), std::move(right) }; }

inline std::vector<float> sine(double hz, float amplitude, std::size_t frames, double rate)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(kTwoPi * hz * static_cast<double>(i) / rate));
    return x;
}

inline std::vector<float> sawtooth(double hz, float amplitude, std::size_t frames, double rate)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = hz * static_cast<double>(i) / rate;
        x[i] = amplitude * static_cast<float>(2.0 * (phase - std::floor(phase)) - 1.0);
    }
    return x;
}

inline std::vector<float> noise(float amplitude, std::size_t frames, std::uint32_t seed)
{
    std::vector<float> x(frames);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

inline float peak(const std::vector<float>& x, std::size_t from = 0)
{
    float p = 0.0f;
    for (std::size_t i = from; i < x.size(); ++i)
        p = std::isfinite(x[i]) ? std::max(p, std::fabs(x[i])) : INFINITY;
    return p;
}

inline bool finite(const DspChannels& channels)
{
    for (const auto& c : channels)
        for (float v : c)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The phase of a sine of hz in y (samples from `from` on), in radians, by correlation.
inline double phaseOf(const std::vector<float>& y, double hz, double rate, std::size_t from)
{
    double s = 0.0;
    double c = 0.0;
    for (std::size_t i = from; i < y.size(); ++i) {
        const double w = kTwoPi * hz * static_cast<double>(i) / rate;
        s += y[i] * std::sin(w);
        c += y[i] * std::cos(w);
    }
    return std::atan2(c, s);
}

// A patch whose part 0 is the module of `type`, made by the patch host's factory, with a block rig
// whose record the patch and its part share.
struct PartPatch {
    explicit PartPatch(const char* type, float rate = 48000.0f, int block = 128, int channels = 2)
    {
        rig.info.setSampleRate(rate);
        rig.info.blockSize = block;
        rig.info.numInputs = rig.info.numOutputs = channels;
        streams.prepare(block, 2);
        const std::string text = std::string("<Z5Part Type=\"") + type + "\"/>";
        inserted = patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true);
    }
    // The part as its class; null when the patch holds none of that class.
    template <typename Module>
    Module* part()
    {
        return dynamic_cast<Module*>(patch.getPartModule(0));
    }
    void prepare() { patch.prepare(&rig.info); }

    DspBlockRig rig;
    Ysk::Z5M::Z5VoiceManager voices { 256, 16 };
    Ysk::Z5M::Z5StreamManager streams;
    Ysk::Z5M::Z5Patch patch { nullptr, &rig.info, nullptr, &voices, &streams };
    bool inserted = false;
};

} // namespace Felu::Test::Drive
