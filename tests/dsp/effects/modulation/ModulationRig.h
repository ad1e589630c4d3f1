/*
 * Builds stereo test signals and runs a module over them in spans, collecting the output in a
 * signal of the same length. A test prepares the module with the rig's stream info, makes an input
 * with one of the generators, passes both to render() and then measures the result. The same
 * stream info gives the generators their rate and carries the song position, so signal lengths and
 * module timing agree.
 */
#pragma once
// Drives one stereo modulation module over signals the test builds, in spans of a chosen size
// at a chosen rate, optionally moving the song position as the effect adapter does.

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/Z5EffectConformance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Felu::Test {

struct ModulationSignal {
    // Both channels must have the same length: size() looks at the left one alone, and
    // channelDifference() indexes the right one by it.
    std::vector<float> left;
    std::vector<float> right;

    std::size_t size() const { return left.size(); }
    // The largest magnitude over both channels (infinity for a NaN).
    float peak() const
    {
        float p = 0.0f;
        // std::max(p, NaN) would return p and lose the NaN, so it is turned into infinity, which
        // then stays the maximum and fails an upper bound check.
        for (const auto* channel : { &left, &right })
            for (float x : *channel)
                p = std::isnan(x) ? INFINITY : std::max(p, std::fabs(x));
        return p;
    }
    // The largest |left − right|.
    float channelDifference() const
    {
        float d = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i)
            d = std::max(d, std::fabs(left[i] - right[i]));
        return d;
    }
};

struct ModulationRig {
    explicit ModulationRig(float rate = 44100.0f, int span = 128) : span(span)
    {
        info.setSampleRate(rate);
        info.blockSize = span;
    }

    float rate() const { return info.sampleRate; }

    // Processes the whole signal in spans; with followSong the song position moves after each.
    ModulationSignal render(Ysk::Z5M::vqDSP& module, const ModulationSignal& input, std::uint64_t flags = 0,
                            bool followSong = false)
    {
        ModulationSignal output{ std::vector<float>(input.size()), std::vector<float>(input.size()) };
        for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(span)) {
            // The last span may be shorter: 300 frames at a span of 128 run as 128, 128 and 44.
            const auto n = static_cast<std::int64_t>(std::min<std::size_t>(static_cast<std::size_t>(span), input.size() - start));
            float* in[2] = { const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data()) };
            float* out[2] = { output.left.data(), output.right.data() };
            // process() gets the flags by pointer and may change them, so each span starts from a
            // fresh copy and nothing a module sets leaks into the next one. lastFlags keeps what
            // the final span left.
            std::uint64_t blockFlags = flags;
            module.process(in, out, n, &blockFlags, static_cast<std::int64_t>(start));
            lastFlags = blockFlags;
            // The song moves after the call, so the module sees the position of the span's first
            // frame. Without followSong this loop leaves the position where it is.
            if (followSong)
                Conformance::SongPosition::advance(info, n);
        }
        return output;
    }

    // A fraction of a frame is dropped: 0.25 s at 11025 Hz is 2756.25, which gives 2756.
    std::size_t frames(double seconds) const { return static_cast<std::size_t>(seconds * rate()); }

    ModulationSignal constant(float level, double seconds) const
    {
        const std::size_t n = frames(seconds);
        return { std::vector<float>(n, level), std::vector<float>(n, level) };
    }

    // The seed is a by-value copy, so equal arguments give the same signal again; tests that
    // compare two renders rely on this.
    ModulationSignal noise(float level, double seconds, std::uint32_t seed = 1) const
    {
        const std::size_t n = frames(seconds);
        ModulationSignal s{ std::vector<float>(n), std::vector<float>(n) };
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly, and the scaling maps them to
            // −1 up to just below 1. Seed 1 steps to 1015568748, shifts to 3967065 and gives about
            // −0.527, or −0.264 at level 0.5.
            s.left[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * level;
            seed = seed * 1664525u + 1013904223u;
            s.right[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * level;
        }
        return s;
    }

    // The same noise in both channels.
    ModulationSignal monoNoise(float level, double seconds, std::uint32_t seed = 1) const
    {
        ModulationSignal s = noise(level, seconds, seed);
        s.right = s.left;
        return s;
    }

    ModulationSignal sine(double hz, float level, double seconds) const
    {
        const std::size_t n = frames(seconds);
        ModulationSignal s{ std::vector<float>(n), std::vector<float>(n) };
        for (std::size_t i = 0; i < n; ++i)
            s.left[i] = s.right[i] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate()));
        return s;
    }

    ModulationSignal impulse(double seconds) const
    {
        // The signal must last at least one frame, since frame 0 is written without a check.
        ModulationSignal s = constant(0.0f, seconds);
        s.left[0] = s.right[0] = 1.0f;
        return s;
    }

    // Modules are prepared with the address of this record, and tests move its song position
    // between renders to steer them.
    Ysk::Z5M::vqStreamInfo info;
    int span;
    std::uint64_t lastFlags = 0;
};

} // namespace Felu::Test
