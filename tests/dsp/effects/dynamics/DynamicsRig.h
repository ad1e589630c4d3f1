/*
 * Supplies test signals, a render loop and a level measurement for dynamics modules. The
 * constructor fills in `info`, which a test passes to the module's prepare before rendering, as
 * render does not prepare anything itself. Between renders the rig keeps just the stream info and
 * the last flags, so envelopes and other history in a module carry over from one render to the
 * next.
 */
#pragma once
// Drives one stereo dynamics module at 48 kHz in blocks of 128 over signals the test builds.

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Felu::Test {

// Both channels must have the same length: render takes the frame count from the left one.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
};

struct DynamicsRig {
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 128;

    DynamicsRig()
    {
        info.setSampleRate(kRate);
        info.blockSize = kBlock;
    }

    // Processes the whole signal; answers the output.
    StereoSignal render(Ysk::Z5M::vqDSP& module, const StereoSignal& input, std::uint64_t flags = 0)
    {
        StereoSignal output{ std::vector<float>(input.left.size()), std::vector<float>(input.right.size()) };
        for (std::size_t start = 0; start < input.left.size(); start += kBlock) {
            // The last block may be short: 300 frames run as 128, 128 and 44.
            const auto n = static_cast<std::int64_t>(std::min<std::size_t>(kBlock, input.left.size() - start));
            // The cast is needed because process takes non-const pointers; the output goes to
            // buffers of its own. The pointers are not advanced, as `start` tells process where
            // the block lies.
            float* in[2] = { const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data()) };
            float* out[2] = { output.left.data(), output.right.data() };
            // A fresh copy per block, so that flags written by one call are not fed into the next.
            std::uint64_t blockFlags = flags;
            module.process(in, out, n, &blockFlags, static_cast<std::int64_t>(start));
            // Ends up with the flags of the final block. An empty signal leaves the earlier value
            // in place.
            lastFlags = blockFlags;
        }
        return output;
    }

    static StereoSignal constant(float level, double seconds)
    {
        const auto n = static_cast<std::size_t>(seconds * kRate);
        return { std::vector<float>(n, level), std::vector<float>(n, level) };
    }

    // The same seed gives the same signal. Left and right take turns drawing from one sequence, so
    // the channels differ.
    static StereoSignal noise(float level, double seconds, std::uint32_t seed = 1)
    {
        const auto n = static_cast<std::size_t>(seconds * kRate);
        StereoSignal s{ std::vector<float>(n), std::vector<float>(n) };
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s.left[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * level;
            seed = seed * 1664525u + 1013904223u;
            s.right[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * level;
        }
        return s;
    }

    // A sine whose level steps between two amplitudes every `period` seconds, for envelopes.
    static StereoSignal steppedSine(float low, float high, double period, double seconds, double hz = 440.0)
    {
        const auto n = static_cast<std::size_t>(seconds * kRate);
        StereoSignal s{ std::vector<float>(n), std::vector<float>(n) };
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Starts at `low`. With a period of 0.01 s, frames 0 to 479 are low and about the next
            // 480 are high.
            const float amplitude = static_cast<int>(t / period) % 2 == 0 ? low : high;
            s.left[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * t));
            // Half the level, about 6 dB below the left channel, so a mix-up between channels
            // shows.
            s.right[i] = 0.5f * s.left[i];
        }
        return s;
    }

    static double decibels(double x) { return 20.0 * std::log10(x); }

    // The level of the last output sample after `seconds` of a constant input at inputDb.
    double settledDb(Ysk::Z5M::vqDSP& module, double inputDb, double seconds)
    {
        const auto level = static_cast<float>(std::pow(10.0, inputDb / 20.0));
        // Measures the left channel, and needs `seconds` to cover at least one frame, since back()
        // on an empty vector is undefined.
        return decibels(render(module, constant(level, seconds)).left.back());
    }

    Ysk::Z5M::vqStreamInfo info;
    std::uint64_t lastFlags = 0;
};

} // namespace Felu::Test
