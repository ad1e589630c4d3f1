/*
 * Checks a profile-based equaliser through its parameters, its rendered sound and the filters it
 * designs. A profile and a depth are set, prepare() builds the filters, and the tests compare the
 * output with reference low-passes or read the sections' stability and magnitude. Later changes go
 * through process(), which crossfades to the dry signal, switches the profile there and fades
 * back. On silent input the new settings are instead in force after a single call.
 */
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/base/math/RandomGenerators.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::Biquad;
using Ysk::Z5M::ProfiledEQ;

namespace {

constexpr float kEqRate = 44100.0f;
constexpr int kEqBlock = 128;

// Maps a profile index to the 0..1 parameter value: with 32 profiles, profile 10 becomes 10/31.
float profileValue(int profile) { return static_cast<float>(profile) / (ProfiledEQ::kNumProfiles - 1); }

// The flags are taken by value, so what process() writes into them is lost here. A test that needs
// the output flags calls process() itself.
void renderSpan(ProfiledEQ& eq, DspChannels& in, DspChannels& out, std::size_t start, int n, std::uint64_t flags = 0)
{
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    eq.process(ins, outs, n, &flags, static_cast<std::int64_t>(start));
}

// Both poles of the section inside the unit circle.
bool stable(const Biquad& b)
{
    // For poles of z² + a1·z + a2 the first condition bounds their product and the second keeps
    // real poles from reaching ±1. With a2 = 0.9, a1 = -1.8 passes (1.8 < 1.9) and a1 = -1.95
    // fails.
    return std::fabs(b.a2) < 1.0f && std::fabs(b.a1) < 1.0f + b.a2;
}

// The input through two Q 1 low-passes at 20 kHz, the reference for a flat setting.
DspChannels throughTwentyKilohertz(const DspChannels& in, float rate)
{
    DspChannels out = in;
    for (auto& channel : out) {
        // New sections for each channel, so the filter memory of the left does not leak into the
        // right.
        Biquad first;
        Biquad second;
        first.setLowpass(true, 20000.0f, 1.0f, 1.0f, rate);
        second.setLowpass(true, 20000.0f, 1.0f, 1.0f, rate);
        for (float& x : channel)
            x = second.processSample(first.processSample(x));
    }
    return out;
}

} // namespace

TEST(ProfiledEQ, DeclaresThreeVisibleOfFourAndNamesThirtyTwoProfiles)
{
    ProfiledEQ eq(nullptr, nullptr);
    EXPECT_EQ(eq.getNumParameters(0), 3);
    EXPECT_EQ(eq.getNumParameters(1), 4);
    EXPECT_STREQ(eq.getParameterInfo(2)->name, "Timbre Profile");
    EXPECT_STREQ(eq.getParameterInfo(3)->id, "EQDepthOffset");
    EXPECT_EQ(eq.getParameterInfo(3)->defaultValue, 1.0f);
    int count = 0;
    const char* const* names = eq.getParameterInfo(2)->type->getValueNames(&count);
    ASSERT_EQ(count, 32);
    EXPECT_STREQ(names[0], "Neutral");
    EXPECT_STREQ(names[15], "Low & Soft");
    EXPECT_STREQ(names[31], "Studio Tiny");
}

// Depth 0 has to be neutral with any profile, and the Neutral profile 0 at any depth. The
// comparison starts at the first frame, so it also shows that no fade follows prepare().
TEST(ProfiledEQ, DepthZeroAndNeutralLeaveOnlyTheTwoTwentyKilohertzLowpasses)
{
    struct Case { float depth; int profile; };
    const Case cases[] = { { 0.0f, 0 }, { 0.0f, 17 }, { 1.0f, 0 }, { 0.6f, 0 } };
    for (const Case& c : cases) {
        DspBlockRig rig(kEqRate, kEqBlock);
        ProfiledEQ eq(nullptr, nullptr);
        eq.setParameter(ProfiledEQ::kDepth, c.depth);
        eq.setParameter(ProfiledEQ::kProfile, profileValue(c.profile));
        eq.prepare(&rig.info);
        // Whether a section is active depends on the profile, not the depth. With profile 17 at
        // depth 0 the high-pass is active and the output must still match the plain low-passes.
        EXPECT_EQ(eq.isActive(ProfiledEQ::kHighpass1), c.profile != 0);
        EXPECT_EQ(eq.getOutputGain(), 1.0f);
        const DspChannels in = Drive::stereo(Drive::noise(0.5f, 8192, 3), Drive::noise(0.5f, 8192, 4));
        const DspChannels out = rig.rendered(eq, in);
        const DspChannels expected = throughTwentyKilohertz(in, kEqRate);
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < in[0].size(); ++i)
                ASSERT_NEAR(out[ch][i], expected[ch][i], 1e-5f) << "depth " << c.depth << " profile " << c.profile << " at " << i;
    }
}

// At full depth a profile's values come through unscaled: 4000 Hz stays 4000 Hz and 6 dB becomes
// 10^(6/20) = 1.99526. A high-pass below 40 Hz is held at 40 Hz and mixed in partly instead, half
// for 25 Hz.
TEST(ProfiledEQ, DepthCurvesScaleFrequenciesGainsAndTheHighpassMix)
{
    DspBlockRig rig(kEqRate, kEqBlock);
    ProfiledEQ eq(nullptr, nullptr);
    eq.setParameter(ProfiledEQ::kDepth, 1.0f);
    eq.prepare(&rig.info);
    EXPECT_NEAR(eq.depthLowpassFrequency(4000.0f), 4000.0f, 1e-2f);
    EXPECT_NEAR(eq.depthGain(6.0f), 1.99526f, 1e-4f);
    const ProfiledEQ::HighpassDesign low = eq.depthHighpassFrequency(25.0f);
    EXPECT_EQ(low.hz, 40.0f);
    EXPECT_NEAR(low.mix, 0.5f, 1e-6f);
    const ProfiledEQ::HighpassDesign high = eq.depthHighpassFrequency(300.0f);
    EXPECT_NEAR(high.hz, 300.0f, 1e-3f);
    EXPECT_EQ(high.mix, 1.0f);
    eq.setParameter(ProfiledEQ::kDepth, 0.5f); // k = 0.75 once the depth has moved there
    eq.setParameter(ProfiledEQ::kDepthOffset, 0.5f);
    // The target is the product of depth and offset, 0.5 · 0.5 = 0.25, and is available before any
    // block is rendered.
    EXPECT_NEAR(eq.getDepthTarget(), 0.25f, 1e-6f);
}

// The crossfade climbs from 0 to 1 in about 1000 frames, the profile switches while the output is
// fully dry, and another 1000 frames lead back to 0.
TEST(ProfiledEQ, AProfileChangeTakesTwoThousandFramesAndIsDryAtTheSwitch)
{
    DspBlockRig rig(kEqRate, kEqBlock);
    ProfiledEQ eq(nullptr, nullptr);
    eq.setParameter(ProfiledEQ::kDepth, 1.0f);
    eq.setParameter(ProfiledEQ::kProfile, profileValue(18));
    eq.prepare(&rig.info);
    const std::size_t frames = 8192;
    DspChannels in = Drive::stereo(Drive::noise(0.5f, frames, 5), Drive::noise(0.5f, frames, 6));
    DspChannels out = in;
    renderSpan(eq, in, out, 0, kEqBlock);
    eq.setParameter(ProfiledEQ::kProfile, profileValue(10));
    // 0 marks a frame not found yet, which works because the loop starts at frame 128. Should the
    // crossfade miss 1 altogether, switching - first wraps to a huge number and the check below
    // fails.
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t switching = 0;
    for (std::size_t i = kEqBlock; i < frames; ++i) {
        // One frame per call, so that the crossfade can be read after each frame.
        renderSpan(eq, in, out, i, 1);
        const float c = eq.getCrossfade();
        if (c != 0.0f && first == 0)
            first = i;
        if (c == 1.0f) {
            switching = i;
            EXPECT_EQ(out[0][i], in[0][i]);
            EXPECT_EQ(out[1][i], in[1][i]);
            EXPECT_EQ(eq.getActiveProfile(), 10);
        }
        if (c == 0.0f && first != 0 && last == 0)
            last = i;
    }
    EXPECT_EQ(first, static_cast<std::size_t>(kEqBlock));
    EXPECT_NEAR(static_cast<double>(switching - first), 1000.0, 2.0);
    EXPECT_NEAR(static_cast<double>(last - first), 2000.0, 3.0);
}

// The coefficients are checked at each rate, and audio is run only at 32 kHz, where the 20 kHz
// low-passes lie above half the rate.
TEST(ProfiledEQ, EveryProfileDesignsStableFiltersAtEveryRate)
{
    for (float rate : { 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int p = 0; p < ProfiledEQ::kNumProfiles; ++p)
            for (float depth : { 0.3f, 1.0f }) {
                DspBlockRig rig(rate, kEqBlock);
                ProfiledEQ eq(nullptr, nullptr);
                eq.setParameter(ProfiledEQ::kDepth, depth);
                eq.setParameter(ProfiledEQ::kProfile, profileValue(p));
                eq.prepare(&rig.info);
                ASSERT_EQ(eq.getActiveProfile(), p);
                for (int f = 0; f < ProfiledEQ::kNumFilters; ++f)
                    if (eq.isActive(f)) {
                        ASSERT_TRUE(stable(eq.getFilter(f, 0))) << "profile " << p << " filter " << f << " at " << rate;
                        // Both channels must share the design, so that the stability check on
                        // channel 0 speaks for channel 1 as well.
                        ASSERT_EQ(eq.getFilter(f, 1).a1, eq.getFilter(f, 0).a1);
                    }
                if (rate == 32000.0f) {
                    const DspChannels in = Drive::stereo(Drive::noise(0.5f, 16000, 7), Drive::sine(15000.0, 0.5f, 16000, rate));
                    ASSERT_TRUE(Drive::finite(rig.rendered(eq, in))) << p;
                }
            }
}

TEST(ProfiledEQ, TheShelfProfileHasAHighShelfFourthBand)
{
    DspBlockRig rig(kEqRate, kEqBlock);
    ProfiledEQ eq(nullptr, nullptr);
    eq.setParameter(ProfiledEQ::kDepth, 1.0f);
    eq.setParameter(ProfiledEQ::kProfile, profileValue(ProfiledEQ::kShelfProfile));
    eq.prepare(&rig.info);
    const Biquad& shelf = eq.getFilter(ProfiledEQ::kBand4, 0);
    // 7 dB high shelf: flat below, +7 dB near the top.
    EXPECT_NEAR(20.0 * std::log10(shelf.getMagnitude(100.0f / kEqRate)), 0.0, 0.2);
    EXPECT_NEAR(20.0 * std::log10(shelf.getMagnitude(20000.0f / kEqRate)), 7.0, 0.5);
    // The third band of the same profile is a peak: 6 dB at its centre of 8500 Hz and back to 0 dB
    // far below.
    const Biquad& peak = eq.getFilter(ProfiledEQ::kBand3, 0);
    EXPECT_NEAR(20.0 * std::log10(peak.getMagnitude(8500.0f / kEqRate)), 6.0, 0.05);
    EXPECT_NEAR(20.0 * std::log10(peak.getMagnitude(100.0f / kEqRate)), 0.0, 0.1);
}

TEST(ProfiledEQ, VaryOneKeepsTheDepthBetweenPointFourAndOnePointSixOfItsTargetAndNeverAboveOne)
{
    // Fixes the random sequence, so that the extremes found below are the same in each run.
    Ysk::Z5M::RandomTesting::seedThisThread(3);
    for (float target : { 0.5f, 0.8f }) {
        DspBlockRig rig(kEqRate, kEqBlock);
        ProfiledEQ eq(nullptr, nullptr);
        eq.setParameter(ProfiledEQ::kDepth, target);
        eq.setParameter(ProfiledEQ::kVary, 1.0f);
        eq.setParameter(ProfiledEQ::kProfile, profileValue(8));
        eq.prepare(&rig.info);
        // 30 s give the wobble time to approach both ends of its range. The same 128 frames are
        // rendered again and again, since only the depth matters here.
        const std::size_t frames = static_cast<std::size_t>(kEqRate) * 30;
        DspChannels in = Drive::stereo(Drive::noise(0.3f, kEqBlock, 1), Drive::noise(0.3f, kEqBlock, 2));
        DspChannels out = in;
        float lowest = 2.0f;
        float highest = 0.0f;
        for (std::size_t f = 0; f < frames; f += kEqBlock) {
            renderSpan(eq, in, out, 0, kEqBlock);
            lowest = std::min(lowest, eq.getDepthWobbled());
            highest = std::max(highest, eq.getDepthWobbled());
        }
        EXPECT_GE(lowest, 0.4f * target - 1e-6f);
        // For a target of 0.5 the range is 0.2 to 0.8. For 0.8 the upper end would be 1.28 and is
        // cut to 1. The two checks after this make sure that the wobble really uses the range.
        EXPECT_LE(highest, std::min(1.0f, 1.6f * target) + 1e-6f);
        EXPECT_LT(lowest, 0.6f * target) << "the wobble hardly moved";
        EXPECT_GT(highest, std::min(0.99f, 1.4f * target)) << "the wobble hardly moved";
    }
}

TEST(ProfiledEQ, SilenceLeavesTheOutputsAndBuildsAProfileOrDepthChosenMeanwhile)
{
    DspBlockRig rig(kEqRate, kEqBlock);
    ProfiledEQ eq(nullptr, nullptr);
    eq.setParameter(ProfiledEQ::kDepth, 0.2f);
    eq.setParameter(ProfiledEQ::kProfile, profileValue(3));
    eq.prepare(&rig.info);
    DspChannels in = Drive::stereo(std::vector<float>(kEqBlock, 0.0f), std::vector<float>(kEqBlock, 0.0f));
    // 9 is a marker that rendering silence would not produce, so finding it later shows that the
    // buffer was left alone.
    DspChannels out = Drive::stereo(std::vector<float>(kEqBlock, 9.0f), std::vector<float>(kEqBlock, 9.0f));
    // Enough silent blocks to outlast a tail of 0.2 s: 8820 / 128 gives 68, and 2 more make 8960
    // frames.
    const auto tailBlocks = static_cast<int>(0.2f * kEqRate / kEqBlock) + 2;
    for (int b = 0; b < tailBlocks; ++b)
        renderSpan(eq, in, out, 0, kEqBlock, Ysk::Z5M::ProcessFlags::kInputSilent);
    eq.setParameter(ProfiledEQ::kProfile, profileValue(20));
    eq.setParameter(ProfiledEQ::kDepth, 0.9f);
    // Restores the marker, since the blocks during the tail may have written to the output.
    std::fill(out[0].begin(), out[0].end(), 9.0f);
    std::uint64_t flags = Ysk::Z5M::ProcessFlags::kInputSilent;
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    eq.process(ins, outs, kEqBlock, &flags, 0);
    EXPECT_NE(flags & Ysk::Z5M::ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(out[0][5], 9.0f);
    // One silent call is enough: the profile is switched, the depth has jumped to 0.9 and no
    // crossfade is left running, because nothing audible could click.
    EXPECT_EQ(eq.getActiveProfile(), 20);
    EXPECT_EQ(eq.getDepth(), 0.9f);
    EXPECT_EQ(eq.getCrossfade(), 0.0f);
    EXPECT_NEAR(eq.getOutputGain(), eq.depthGain(7.6f), 1e-6f);
    // Does not rely on depthGain() alone: a gain still worked out at the old depth of 0.2 should
    // fall short of 2.
    EXPECT_GT(eq.getOutputGain(), 2.0f);
}

TEST(ProfiledEQ, AudioCallsAllocateNothing)
{
    DspBlockRig rig(kEqRate, kEqBlock);
    ProfiledEQ eq(nullptr, nullptr);
    eq.setParameter(ProfiledEQ::kDepth, 0.7f);
    eq.setParameter(ProfiledEQ::kVary, 1.0f);
    eq.prepare(&rig.info);
    DspChannels in = Drive::stereo(Drive::noise(0.3f, kEqBlock, 1), Drive::noise(0.3f, kEqBlock, 2));
    DspChannels out = in;
    CountingAllocator::Scope scope;
    for (int p = 0; p < ProfiledEQ::kNumProfiles; ++p) {
        eq.setParameter(ProfiledEQ::kProfile, profileValue(p));
        // 20 blocks are 2560 frames, longer than the 2000 of a profile change, so each switch
        // finishes while allocations are counted.
        for (int b = 0; b < 20; ++b)
            renderSpan(eq, in, out, 0, kEqBlock);
        for (int i = 0; i < ProfiledEQ::kNumParameters; ++i)
            eq.setParameter(i, eq.getParameter(i));
    }
    eq.prepare(nullptr);
    renderSpan(eq, in, out, 0, kEqBlock);
    EXPECT_EQ(scope.allocations(), 0u);
}
