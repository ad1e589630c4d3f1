/*
 * Renders the same stepped noise through the Maximizer and through LegacyMaximizer for each
 * combination of case, sample rate and block size, then compares latency, output bytes and meters.
 * renderOnePass drives both, with two callables covering their different prepare and process
 * signatures. It selects the ranges, sets the parameters, prepares, and then renders block by
 * block, and both sides must go through that same order for the comparison to mean anything.
 */
#include "dsp/effects/dynamics/Maximizer.h"

#include "tests/dsp/effects/dynamics/MaximizerReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::Maximizer;

namespace {

constexpr float kOnePassRates[] = {44100.0f, 48000.0f, 96000.0f};
// 480 is not a power of two, and none of the larger sizes divides every render length, so short
// last blocks are covered too.
constexpr int kOnePassBlocks[] = {64, 480, 512, 4096};
constexpr double kOnePassSeconds = 1.0;
// The peak of the loud steps; the quiet ones are scaled by 0.05 to 0.03.
constexpr float kOnePassNoise = 0.6f;
// An RMS meter reading within 0.01 dB (the meters read dB / 100).
constexpr float kOnePassRmsMeter = 1e-4f;

struct OnePassCase {
    const char* name;
    bool limiterRanges;
    // Threshold, ceiling, look-ahead, release, knee, low mono; then threshold and ceiling moved
    // a third of the way in.
    float values[Maximizer::kNumParameters];
    float movedThreshold;
    float movedCeiling;
};

// Every case keeps the look-ahead on, which the test asserts. The two cases with the limiter
// ranges still give their own threshold and ceiling, replacing those that the switch sets.
const OnePassCase kOnePassCases[] = {
    {"the look-ahead default", false, {0.5f, 0.75f, Maximizer::kDefaultLookAhead, 0.5f, 0.0f, 0.0f}, 0.2f, 0.5f},
    {"the longest look-ahead, soft knee", false, {0.3f, 0.9f, 1.0f, 0.1f, 1.0f, 0.0f}, 0.6f, 0.95f},
    {"a short look-ahead, low mono", false, {0.7f, 0.6f, 0.15f, 0.9f, 0.0f, 0.6f}, 0.4f, 0.8f},
    {"the limiter ranges", true, {0.6f, 0.8f, 0.5f, 0.3f, 0.0f, 0.3f}, 0.9f, 0.4f},
    {"the limiter ranges, fastest release, soft knee", true, {0.9f, 1.0f, 0.35f, 0.0f, 1.0f, 1.0f}, 0.5f, 0.7f},
};

// Noise stepping between quiet and loud every 0.1 s, so that the limiter both reduces and releases.
std::vector<std::vector<float>> steppedNoise(float rate)
{
    const auto frames = static_cast<std::size_t>(kOnePassSeconds * rate);
    const auto step = static_cast<std::size_t>(0.1f * rate);
    std::vector<std::vector<float>> signal(2, std::vector<float>(frames));
    // One seed runs on from the left channel into the right, so the channels carry different noise
    // and the low mono stage has a side signal to work on.
    std::uint32_t seed = 5;
    for (auto& channel : signal)
        for (std::size_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float level = (i / step) % 2 == 0 ? 0.05f : 1.0f;
            // seed >> 8 keeps 24 bits, which a float holds exactly; dividing by 2^23 and
            // subtracting 1 maps them to -1 up to just below 1.
            channel[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * kOnePassNoise * level;
        }
    return signal;
}

// The module and the reference through the same signal in calls of the prepared block, the
// threshold and ceiling moved between calls a third of the way in.
template <typename Module, typename Prepare, typename Run>
std::vector<std::vector<float>> renderOnePass(Module& module, const OnePassCase& c, float rate, int block,
                                              Prepare prepare, Run run)
{
    // The ranges come first because the reference's switch also writes the threshold and ceiling,
    // which would otherwise overwrite the case's values.
    if (c.limiterRanges)
        module.useLimiterRanges();
    for (int i = 0; i < Maximizer::kNumParameters; ++i)
        module.setParameter(i, c.values[i]);
    // Prepared after the parameters, so that the reference snaps its gains to the case's values
    // and starts without a glide.
    prepare(module);
    const std::vector<std::vector<float>> input = steppedNoise(rate);
    // The copy gives the output its size and keeps it apart from the input, which stays intact for
    // the following blocks.
    std::vector<std::vector<float>> output = input;
    const auto frames = static_cast<int>(input[0].size());
    bool moved = false;
    for (int at = 0; at < frames; at += block) {
        // Parameters move only between calls, at the first block start at or past a third: at 48
        // kHz that is frame 16000 in blocks of 64, but 16384 in blocks of 4096. Both renders move
        // at the same frame.
        if (!moved && at >= frames / 3) {
            module.setParameter(Maximizer::kThreshold, c.movedThreshold);
            module.setParameter(Maximizer::kCeiling, c.movedCeiling);
            moved = true;
        }
        float* in[2] = {const_cast<float*>(input[0].data()), const_cast<float*>(input[1].data())};
        float* out[2] = {output[0].data(), output[1].data()};
        // The pointers stay at the start of the buffers and `at` is the offset into them. The last
        // call takes what is left: 48000 frames in blocks of 4096 end with one of 2944.
        run(module, in, out, std::min(block, frames - at), at);
    }
    return output;
}

// The module with the limiter ranges switched as the reference switches them.
struct MaximizerUnderTest : Maximizer {
    MaximizerUnderTest() : Maximizer(nullptr, nullptr) {}
    void useLimiterRanges() { setData(kLimiterRangesId, nullptr, 0); }
};

} // namespace

TEST(MaximizerOnePass, RendersWhatTheTwoPassLoopRenderedBitForBit)
{
    for (const OnePassCase& c : kOnePassCases)
        for (const float rate : kOnePassRates)
            for (const int block : kOnePassBlocks) {
                const std::string where = std::string(c.name) + " at " + std::to_string(static_cast<int>(rate)) +
                                          " Hz in blocks of " + std::to_string(block);
                LegacyMaximizer reference;
                const auto expected = renderOnePass(
                    reference, c, rate, block, [&](LegacyMaximizer& m) { m.prepare(rate, block); },
                    [](LegacyMaximizer& m, float** in, float** out, int n, int at) { m.process(in, out, n, at); });
                MaximizerUnderTest module;
                Ysk::Z5M::vqStreamInfo info;
                info.setSampleRate(rate);
                info.blockSize = block;
                const auto rendered = renderOnePass(
                    module, c, rate, block, [&](MaximizerUnderTest& m) { m.prepare(&info); },
                    [](MaximizerUnderTest& m, float** in, float** out, int n, int at) {
                        std::uint64_t flags = 0;
                        m.process(in, out, n, &flags, at);
                    });
                ASSERT_FALSE(module.isLookAheadOff()) << where;
                ASSERT_EQ(module.getLatency(), reference.getLatency()) << where;
                // Only feeds the failure message. The verdict comes from memcmp, which is
                // stricter: it tells 0.0 from -0.0, where the difference is zero.
                float worst = 0.0f;
                bool identical = true;
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    identical = identical && std::memcmp(expected[ch].data(), rendered[ch].data(),
                                                         sizeof(float) * expected[ch].size()) == 0;
                    for (std::size_t i = 0; i < expected[ch].size(); ++i)
                        worst = std::max(worst, std::fabs(expected[ch][i] - rendered[ch][i]));
                }
                EXPECT_TRUE(identical) << where << ": differs by up to " << worst;
                // The peak and reduction meters read the same; the RMS meters, which offer their
                // mean square every kRmsRun frames now, within kOnePassRmsMeter.
                for (const std::uint32_t id : {Ysk::Z5M::MeterId::kReduction, Ysk::Z5M::MeterId::kInputLeft,
                                               Ysk::Z5M::MeterId::kInputRight, Ysk::Z5M::MeterId::kOutputLeft,
                                               Ysk::Z5M::MeterId::kOutputRight, Ysk::Z5M::MeterId::kInputRms,
                                               Ysk::Z5M::MeterId::kOutputRms}) {
                    const float* answer = static_cast<const float*>(module.getData(id, nullptr));
                    ASSERT_NE(answer, nullptr);
                    const bool rms = id == Ysk::Z5M::MeterId::kInputRms || id == Ysk::Z5M::MeterId::kOutputRms;
                    // A tolerance of 0 demands equal readings.
                    EXPECT_NEAR(*answer, reference.readMeter(id), rms ? kOnePassRmsMeter : 0.0f)
                        << where << ", meter " << id;
                }
            }
}
