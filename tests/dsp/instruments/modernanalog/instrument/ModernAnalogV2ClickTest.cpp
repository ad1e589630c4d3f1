// The metronome click of ModernAnalogV2 at host rates it converts from a lower internal rate and
// at rates it runs directly: the same 1 kHz (2 kHz accented) square of 50 ms on the third output.

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"

#include "tests/support/SignalLevels.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kClickTestBlock = 512;
constexpr float kClickTestRequest = 0.6f; // sounds at ±0.25 × 0.6²

// The third output of `seconds` after a click request at `rate`.
std::vector<float> clickAt(float rate, bool accent, double seconds, bool* resampled)
{
    vqStreamInfo info;
    SynthStream::Settings s;
    s.rate = rate;
    s.block = kClickTestBlock;
    SynthStream::fill(info, s);
    info.numOutputs = 3;
    ModernAnalogV2 synth(nullptr, &info);
    *resampled = synth.isResampling();
    std::vector<float> channels[3];
    float* out[3];
    for (int c = 0; c < 3; ++c) {
        channels[c].assign(kClickTestBlock, 0.0f);
        out[c] = channels[c].data();
    }
    synth.requestClick(kClickTestRequest, accent);
    std::vector<float> click;
    while (click.size() < static_cast<std::size_t>(seconds * rate)) {
        for (auto& channel : channels)
            std::fill(channel.begin(), channel.end(), 0.0f);
        std::uint64_t flags = 0;
        synth.process(nullptr, out, kClickTestBlock, &flags, 0);
        click.insert(click.end(), channels[2].begin(), channels[2].end());
        EXPECT_EQ(peakAbs(channels[0]), 0.0f) << "no voice, nothing on the main outputs";
    }
    return click;
}

} // namespace

TEST(ModernAnalogV2Click, AtAResampledRateTheClickKeepsItsPitchLengthAndLevel)
{
    struct Case {
        float rate;
        bool resampled;
    };
    const Case cases[] = { { 88200.0f, true }, { 96000.0f, true }, { 176400.0f, true },
                           { 44100.0f, false }, { 48000.0f, false }, { 192000.0f, false } };
    const float level = 0.25f * kClickTestRequest * kClickTestRequest;
    for (const Case& c : cases) {
        for (const bool accent : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz" << (accent ? ", accented" : ""));
            bool resampled = false;
            const std::vector<float> click = clickAt(c.rate, accent, 0.2, &resampled);
            EXPECT_EQ(resampled, c.resampled);
            // Full level for 50 ms of host frames, then a fade.
            const auto length = static_cast<std::size_t>(0.05 * c.rate);
            std::size_t full = 0;
            while (full < click.size() && std::fabs(click[full]) >= level * 0.999f)
                ++full;
            EXPECT_NEAR(static_cast<double>(full), static_cast<double>(length), 1.0) << "frames at full level";
            EXPECT_NEAR(peakAbs(click, 0, length), level, 1e-6f);
            // 1 kHz (2 kHz accented): one rise through zero per cycle, 50 (100) in 50 ms.
            int rises = 0;
            for (std::size_t i = 1; i < length; ++i)
                rises += click[i - 1] < 0.0f && click[i] > 0.0f ? 1 : 0;
            EXPECT_NEAR(rises, accent ? 100 : 50, 1);
            // It has stopped well before 0.2 s.
            EXPECT_EQ(peakAbs(click, click.size() - static_cast<std::size_t>(0.05 * c.rate), click.size()), 0.0f);
        }
    }
}
