/*
 * Checks that a parameter change during playback sounds the same whatever call sizes the host
 * uses. Each case renders fixed noise through a new module and moves one parameter at a set frame.
 * The render in prepared-size calls is the reference, and renders in other sizes must stay within
 * a small peak difference of it. Noise and random call sizes come from fixed seeds, so a failure
 * can be repeated.
 */
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/TranceGate.h"

#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kGridRate = 48000.0f;
constexpr int kGridPrepared = 512;
constexpr int kGridFrames = 24000;
// Stands for "draw a size per call". Zero is free for this because a real size of 0 would never
// advance the render loop.
constexpr int kGridRandomCalls = 0;
// 1, 7, 100 and 480 do not line up with the prepared block of 512 in the way 4096 does, and 4096
// is eight times longer than what was prepared.
constexpr int kGridCalls[] = {1, 7, 100, 480, 4096, kGridRandomCalls};
constexpr float kGridNoise = 0.5f;
constexpr float kGridAlike = 3.1623e-5f; // -90 dBFS

// A module whose parameter moves while it plays; the move lands between calls at frame `at` (a
// control tick: a multiple of the prepared block).
struct GridCase {
    const char* name;
    // A factory rather than an instance, since each render must start from a module without
    // history.
    std::function<std::unique_ptr<vqDSP>()> make;
    // Index and value pairs applied before prepare, unlike the move to `to`, which comes during
    // playback.
    std::vector<std::pair<int, float>> settings;
    int parameter;
    float to;
    int at;
};

template <typename T>
std::function<std::unique_ptr<vqDSP>()> maker()
{
    return [] { return std::make_unique<T>(nullptr, nullptr); };
}

const GridCase kGridCases[] = {
    {"Maximizer threshold", maker<Maximizer>(), {{Maximizer::kLookAhead, 0.5f}}, Maximizer::kThreshold, 0.1f, 2048},
    {"Maximizer ceiling", maker<Maximizer>(), {{Maximizer::kLookAhead, 0.5f}}, Maximizer::kCeiling, 0.2f, 4096},
    {"Maximizer without look-ahead", maker<Maximizer>(), {}, Maximizer::kThreshold, 0.0f, 1024},
    {"TranceGate mix", maker<TranceGate>(), {{TranceGate::kMix, 1.0f}}, TranceGate::kMix, 0.2f, 3072},
    {"TranceGate mix, phaser", maker<TranceGate>(), {{TranceGate::kFilterMode, 1.0f}}, TranceGate::kMix, 0.0f, 512},
};

// Noise through the case's module in calls of `size` frames (kGridRandomCalls: drawn per call)
// with the transport stopped, the parameter moved before the call that starts at frame `at`.
std::vector<std::vector<float>> renderGrid(const GridCase& c, int size)
{
    vqStreamInfo info;
    info.setSampleRate(kGridRate);
    info.blockSize = kGridPrepared;
    std::unique_ptr<vqDSP> module = c.make();
    for (const auto& [index, value] : c.settings)
        module->setParameter(index, value);
    module->prepare(&info);
    std::vector<std::vector<float>> input(2, std::vector<float>(kGridFrames));
    std::uint32_t seed = 9;
    for (auto& channel : input)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 and
            // subtracting 1 maps them to -1 up to just under 1, before scaling to the noise level.
            x = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * kGridNoise;
        }
    std::vector<std::vector<float>> output = input;
    // A separate generator, so drawing call sizes does not disturb the noise.
    std::uint32_t sizes = 23;
    bool moved = false;
    for (int at = 0; at < kGridFrames;) {
        int n = size;
        if (size == kGridRandomCalls) {
            sizes = sizes * 1664525u + 1013904223u;
            // Gives 1 to 1000 frames, never 0, so the loop always moves on.
            n = 1 + static_cast<int>((sizes >> 8) % 1000u);
        }
        n = std::min(n, kGridFrames - at);
        if (!moved && at + n > c.at) {
            // A call that crosses the moving frame is cut there, as a host cuts at an automation point.
            n = at < c.at ? c.at - at : n;
            // With calls of 4096 and a move at 2048, the first call is cut to 2048 frames; the
            // next pass starts at 2048, moves the parameter and runs at full length. The cut
            // guarantees that some call starts exactly at the moving frame.
            if (at == c.at) {
                module->setParameter(c.parameter, c.to);
                moved = true;
            }
        }
        // The pointers stay at the start of the buffers; the frame position goes to process as its
        // last argument.
        float* in[2] = {input[0].data(), input[1].data()};
        float* out[2] = {output[0].data(), output[1].data()};
        std::uint64_t flags = 0;
        module->process(in, out, n, &flags, at);
        at += n;
    }
    return output;
}

} // namespace

TEST(DynamicsControlGrid, AGlideRendersAlikeInCallsOfAnySize)
{
    for (const GridCase& c : kGridCases) {
        // The moves all fall on multiples of 512, so the reference is never cut at one.
        const auto reference = renderGrid(c, kGridPrepared);
        for (const int size : kGridCalls) {
            const auto render = renderGrid(c, size);
            float worst = 0.0f;
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < render[ch].size(); ++i)
                    worst = std::max(worst, std::fabs(render[ch][i] - reference[ch][i]));
            EXPECT_LE(worst, kGridAlike) << c.name << " in calls of "
                                         << (size == kGridRandomCalls ? std::string("random") : std::to_string(size));
        }
    }
}
