/*
 * Checks the digital distortion module against exact numbers: parameter laws, hold length, stutter
 * offsets, crush error and heap use. A rendering test sets parameters first, then calls prepare
 * with the block rig's record, then runs audio; the law test needs no module. Long runs push one
 * 128-frame noise block through renderSpan again and again and read the module's getters between
 * calls, while tests that judge a whole signal leave the block cutting to the rig.
 */
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace Felu::Test;
using Ysk::Z5M::DigitalDistortion;

namespace {

constexpr int kDigitalBlock = 128;

// Makes one process call on the first two channels. The pointers address the start of each buffer
// and the start frame travels separately, so each channel must hold at least start + n frames. The
// flags begin at zero, which means the input is not announced as silent, and whatever the module
// writes to them is dropped.
void renderSpan(DigitalDistortion& module, DspChannels& in, DspChannels& out, std::size_t start, int n)
{
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    std::uint64_t flags = 0;
    module.process(ins, outs, n, &flags, static_cast<std::int64_t>(start));
}

} // namespace

TEST(DigitalDistortion, DepthZeroPassesTheInputExactly)
{
    DspBlockRig rig(44100.0f, kDigitalBlock);
    DigitalDistortion module(nullptr, nullptr);
    module.setParameter(DigitalDistortion::kBits, 1.0f);
    module.setParameter(DigitalDistortion::kStutter, 1.0f);
    module.setParameter(DigitalDistortion::kVary, 1.0f);
    module.prepare(&rig.info);
    const DspChannels in = Drive::stereo(Drive::noise(0.6f, 20000, 1), Drive::noise(0.6f, 20000, 2));
    EXPECT_EQ(rig.rendered(module, in), in);
}

TEST(DigitalDistortion, ShowsBitsAndRatesByTheirLaws)
{
    struct Case { float v; const char* text; };
    // The three inner points lie on one line of 7.5 bits per unit: 0.1 to 0.5 takes off 3 bits,
    // from 9 to 6, and 0.5 to 0.9 another 3. The ends are steeper, with 7 bits lost over the first
    // tenth and 1 over the last.
    const Case bits[] = { { 0.0f, "16.00" }, { 0.1f, "9.00" }, { 0.9f, "3.00" }, { 1.0f, "2.00" }, { 0.5f, "6.00" } };
    char text[32];
    for (const Case& c : bits) {
        DigitalDistortion::typeBits()->formatValue(text, sizeof text, c.v);
        EXPECT_STREQ(text, c.text) << c.v;
    }
    // The value jumps at 0.01. Below it the rate is a flat 50000; from there on the expected
    // figures follow 20000 · (1/20)^v, which gives 19410 at 0.01, 20000 / √20 = 4472 at 0.5 and
    // 1000 at 1.
    EXPECT_EQ(DigitalDistortion::typeRate()->toPlain(0.0099f), 50000.0f);
    EXPECT_NEAR(DigitalDistortion::typeRate()->toPlain(0.01f), 19410.0f, 5.0f);
    EXPECT_NEAR(DigitalDistortion::typeRate()->toPlain(0.5f), 4472.0f, 1.0f);
    EXPECT_NEAR(DigitalDistortion::typeRate()->toPlain(1.0f), 1000.0f, 0.1f);
}

TEST(DigitalDistortion, ARateBelowOnePercentHoldsEverySampleAndNeverDrifts)
{
    for (float rate : { 44100.0f, 48000.0f }) {
        DspBlockRig rig(rate, kDigitalBlock);
        DigitalDistortion module(nullptr, nullptr);
        module.setParameter(DigitalDistortion::kRate, 0.005f);
        module.setParameter(DigitalDistortion::kVary, 1.0f);
        module.setParameter(DigitalDistortion::kDepth, 1.0f);
        module.prepare(&rig.info);
        DspChannels in = Drive::stereo(Drive::noise(0.5f, kDigitalBlock, 3), Drive::noise(0.5f, kDigitalBlock, 4));
        DspChannels out = in;
        // Three seconds of blocks, 1033 at 44.1 kHz and 1125 at 48 kHz. The plain ratio would be
        // 44100 / 50000 = 0.882, so a hold of exactly 1 shows the floor of one sample. The
        // comparisons are exact because full Vary must not move this rate at all.
        for (int b = 0; b < static_cast<int>(3.0f * rate / kDigitalBlock); ++b) {
            renderSpan(module, in, out, 0, kDigitalBlock);
            ASSERT_EQ(module.getHoldLength(), 1.0f);
            ASSERT_EQ(module.getRateSmoothed(), 50000.0f);
        }
    }
    // A reduced rate does drift with Vary.
    DspBlockRig rig(44100.0f, kDigitalBlock);
    DigitalDistortion module(nullptr, nullptr);
    module.setParameter(DigitalDistortion::kVary, 1.0f);
    module.prepare(&rig.info);
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kDigitalBlock, 3), Drive::noise(0.5f, kDigitalBlock, 4));
    DspChannels out = in;
    for (int b = 0; b < 1000; ++b)
        renderSpan(module, in, out, 0, kDigitalBlock);
    // The 1000 blocks cover 128000 frames, about 2.9 seconds, in which the drift has to show. The
    // hold must follow the drifted rate and not the set one, hence the division by the smoothed
    // value.
    EXPECT_NE(module.getRateSmoothed(), module.getRate());
    EXPECT_NEAR(module.getHoldLength(), 44100.0f / module.getRateSmoothed(), 1e-3f);
}

TEST(DigitalDistortion, TheLongestReadOffsetStaysInsideTheLines)
{
    for (float stereo : { 0.0f, 1.0f }) {
        DspBlockRig rig(44100.0f, kDigitalBlock);
        DigitalDistortion module(nullptr, nullptr);
        module.setParameter(DigitalDistortion::kStutterLength, 1.0f);
        module.setParameter(DigitalDistortion::kStereo, stereo);
        module.setParameter(DigitalDistortion::kVary, 1.0f);
        module.setParameter(DigitalDistortion::kDepth, 1.0f);
        module.prepare(&rig.info);
        // 17640 frames are 0.4 seconds at 44.1 kHz, more than twice the longest offset allowed
        // below.
        EXPECT_EQ(module.getLineLength(), 17640);
        DspChannels in = Drive::stereo(Drive::noise(0.5f, kDigitalBlock, 3), Drive::noise(0.5f, kDigitalBlock, 4));
        DspChannels out = in;
        int longest = 0;
        for (int b = 0; b < 3000; ++b) {
            renderSpan(module, in, out, 0, kDigitalBlock);
            for (int c = 0; c < 2; ++c)
                longest = std::max({ longest, module.getReadOffset(c), module.getPreviousOffset(c) });
        }
        // The ceiling is 0.18 s, 7938 frames, plus 3 frames of slack. Since the search starts at
        // zero, a stutter that stayed idle would meet both upper limits; the floor of 3969 frames,
        // 0.09 s, rules that out.
        EXPECT_LE(longest, static_cast<int>(0.18f * 44100.0f) + 3);
        EXPECT_GE(longest, static_cast<int>(0.09f * 44100.0f)) << "the stutter never replayed";
        EXPECT_LT(longest, module.getLineLength());
        EXPECT_TRUE(Drive::finite(out));
    }
}

TEST(DigitalDistortion, TwoBitsLeaveFewLevelsInTheCrushedBand)
{
    DspBlockRig rig(44100.0f, kDigitalBlock);
    DigitalDistortion module(nullptr, nullptr);
    module.setParameter(DigitalDistortion::kBits, 1.0f);
    // Rate 0 means 50000 Hz, a hold of one sample, so with stutter and envelope also at zero the
    // bit reduction is left as the main source of error.
    module.setParameter(DigitalDistortion::kRate, 0.0f);
    module.setParameter(DigitalDistortion::kStutter, 0.0f);
    module.setParameter(DigitalDistortion::kEnvelope, 0.0f);
    module.setParameter(DigitalDistortion::kWetLowpass, 1.0f);
    module.setParameter(DigitalDistortion::kDepth, 1.0f);
    module.prepare(&rig.info);
    const DspChannels in = Drive::stereo(Drive::sine(50.0, 0.9f, 44100, 44100.0), Drive::sine(50.0, 0.9f, 44100, 44100.0));
    const DspChannels out = rig.rendered(module, in);
    // The output is the wet band (input minus its band plus the crushed band): at 2 bits the
    // crushed sine is far from the input.
    double error = 0.0;
    // The first half second is skipped as settling time. The remaining 22050 samples match the
    // divisor, so the result is a mean error per sample.
    for (std::size_t i = 22050; i < in[0].size(); ++i)
        error += std::fabs(out[0][i] - in[0][i]);
    EXPECT_GT(error / 22050.0, 0.05);
    EXPECT_TRUE(Drive::finite(out));
}

TEST(DigitalDistortion, AudioCallsAllocateNothing)
{
    DspBlockRig rig(48000.0f, kDigitalBlock);
    DigitalDistortion module(nullptr, nullptr);
    module.setParameter(DigitalDistortion::kDepth, 0.8f);
    module.setParameter(DigitalDistortion::kVary, 1.0f);
    module.prepare(&rig.info);
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kDigitalBlock, 3), Drive::noise(0.5f, kDigitalBlock, 4));
    DspChannels out = in;
    // Counting starts here, after the buffers exist and the first prepare has run. Anything that
    // allocates for the test's own use must stay above this line.
    CountingAllocator::Scope scope;
    for (int b = 0; b < 400; ++b)
        renderSpan(module, in, out, 0, kDigitalBlock);
    // Mirrors each parameter, so Depth goes from 0.8 to 0.2 and Vary from 1 to 0. These changes
    // and the repeated prepare with a null record fall under the same zero-allocation rule as the
    // audio calls, and the second run covers the blocks that follow them.
    for (int i = 0; i < DigitalDistortion::kNumParameters; ++i)
        module.setParameter(i, 1.0f - module.getParameter(i));
    module.prepare(nullptr);
    for (int b = 0; b < 400; ++b)
        renderSpan(module, in, out, 0, kDigitalBlock);
    EXPECT_EQ(scope.allocations(), 0u);
}
