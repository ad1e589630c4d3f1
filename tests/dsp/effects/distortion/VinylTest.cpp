/*
 * Runs a Vinyl effect on silence, constant levels, a sine and noise, and judges it by what it adds
 * to the input and by what its getters report. The rendering cases each build a fresh instance,
 * set any parameters, call prepare with the rig's rate and block size and then render, so no
 * envelope state carries over from one case to the next. One case reads its values after
 * setParameter alone, and the last calls process directly to count allocations.
 */
#include "dsp/effects/distortion/Vinyl.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::Vinyl;

namespace {

constexpr float kRecordRate = 44100.0f;
constexpr int kRecordBlock = 128;
constexpr float kRecordGuardTolerance = 1e-6f;

// Returns the largest absolute difference between output and input over both channels, or 0 for
// empty signals. The length of in[0] bounds both loops, so the other three vectors must be at
// least that long.
float largestAdded(const DspChannels& in, const DspChannels& out)
{
    float most = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[0].size(); ++i)
            most = std::max(most, std::fabs(out[c][i] - in[c][i]));
    return most;
}

} // namespace

TEST(Vinyl, DriveZeroOnSilenceAddsOnlyTheGuards)
{
    DspBlockRig rig(kRecordRate, kRecordBlock);
    Vinyl vinyl(nullptr, nullptr);
    vinyl.prepare(&rig.info);
    const DspChannels in = Drive::stereo(std::vector<float>(44100, 0.0f), std::vector<float>(44100, 0.0f));
    const DspChannels out = rig.rendered(vinyl, in);
    EXPECT_LT(largestAdded(in, out), kRecordGuardTolerance);
    EXPECT_EQ(vinyl.getEnvelope(), 0.0f);
}

TEST(Vinyl, AConstantSumBelowTheThresholdNeverOpensTheGate)
{
    // Both channels carry the same level, so their sums are 0.0028, -0.0028 and 0.0029. The
    // negative case shows that sign does not open the gate.
    for (float level : { 0.0014f, -0.0014f, 0.0029f / 2.0f }) {
        DspBlockRig rig(kRecordRate, kRecordBlock);
        Vinyl vinyl(nullptr, nullptr);
        vinyl.setParameter(Vinyl::kNoise, 1.0f);
        vinyl.prepare(&rig.info);
        const DspChannels in = Drive::stereo(std::vector<float>(88200, level), std::vector<float>(88200, level));
        const DspChannels out = rig.rendered(vinyl, in);
        EXPECT_EQ(vinyl.getEnvelope(), 0.0f) << level;
        EXPECT_LT(largestAdded(in, out), kRecordGuardTolerance) << level;
    }
    // The counter-case: 0.002 per channel sums to 0.004, which opens the gate, so the threshold
    // lies between 0.0029 and 0.004. Without it, an effect that never made noise would pass.
    DspBlockRig rig(kRecordRate, kRecordBlock);
    Vinyl vinyl(nullptr, nullptr);
    vinyl.setParameter(Vinyl::kNoise, 1.0f);
    vinyl.prepare(&rig.info);
    const DspChannels in = Drive::stereo(std::vector<float>(44100, 0.002f), std::vector<float>(44100, 0.002f));
    const DspChannels out = rig.rendered(vinyl, in);
    EXPECT_EQ(vinyl.getEnvelope(), 2.75f);
    EXPECT_GT(largestAdded(in, out), 1e-3f);
}

TEST(Vinyl, DensityZeroSetsTheCrackleProbabilityAndLongestClickInterval)
{
    Vinyl vinyl(nullptr, nullptr);
    vinyl.setParameter(Vinyl::kDensity, 0.0f);
    EXPECT_NEAR(vinyl.getCrackleProbability(), 0.01f, 1e-7f);
    EXPECT_NEAR(vinyl.getLongestClickInterval(), 5.42f, 0.01f);
}

TEST(Vinyl, ThePatchHostsDataIdCapsTheHoldAtOneSecond)
{
    DspBlockRig rig(kRecordRate, kRecordBlock);
    struct Case { float hold; float release; bool releaseCapped; };
    // Hold and release are capped independently: the first case keeps its release, while the last
    // caps the release even with a short hold. The capped coefficient exp(-7.3 / 44100), raised to
    // the 44100 samples of one second, gives exp(-7.3), about 0.0007.
    for (const Case& c : { Case { 1.0f, 0.3f, false }, Case { 0.9f, 0.8f, true }, Case { 0.2f, 0.8f, true } }) {
        Vinyl vinyl(nullptr, nullptr);
        vinyl.setParameter(Vinyl::kHold, c.hold);
        vinyl.setParameter(Vinyl::kRelease, c.release);
        vinyl.prepare(&rig.info);
        // Taken after prepare has supplied the sample rate and before setData changes the values,
        // as the expectations below are relative to them.
        const std::int64_t before = vinyl.getHoldLength();
        const float release = vinyl.getReleaseCoefficient();
        EXPECT_TRUE(vinyl.setData(Vinyl::kPatchHostDataId, nullptr, 0));
        EXPECT_EQ(vinyl.getHoldLength(), std::min<std::int64_t>(before, 44100)) << c.hold;
        EXPECT_EQ(vinyl.getReleaseCoefficient(), c.releaseCapped ? std::exp(-7.3f / kRecordRate) : release);
        EXPECT_FALSE(vinyl.setData(Ysk::Z5M::fourCharCode("Z5zy"), nullptr, 0));
    }
}

TEST(Vinyl, WideInvertsTheRightDriveTermOnly)
{
    DspBlockRig rig(kRecordRate, kRecordBlock);
    DspChannels outs[2];
    for (int wide = 0; wide < 2; ++wide) {
        Vinyl vinyl(nullptr, nullptr);
        vinyl.setParameter(Vinyl::kDrive, 0.8f);
        vinyl.setParameter(Vinyl::kNoise, 0.0f);
        vinyl.setParameter(Vinyl::kWide, static_cast<float>(wide));
        vinyl.prepare(&rig.info);
        const std::vector<float> x = Drive::sine(2000.0, 0.5f, 8192, kRecordRate);
        outs[wide] = rig.rendered(vinyl, Drive::stereo(x, x));
    }
    const std::vector<float> x = Drive::sine(2000.0, 0.5f, 8192, kRecordRate);
    // Subtracting x leaves what the effect added. If x is 0.5 and the narrow right output is 0.6,
    // the wide one must be 0.4, while the left must match in both.
    for (std::size_t i = 100; i < x.size(); ++i) {
        ASSERT_NEAR(outs[0][0][i], outs[1][0][i], 1e-4f) << i;
        ASSERT_NEAR(outs[1][1][i] - x[i], -(outs[0][1][i] - x[i]), 1e-3f) << i;
    }
}

TEST(Vinyl, AudioCallsAllocateNothing)
{
    DspBlockRig rig(kRecordRate, kRecordBlock);
    Vinyl vinyl(nullptr, nullptr);
    vinyl.setParameter(Vinyl::kDrive, 0.5f);
    vinyl.prepare(&rig.info);
    DspChannels in = Drive::stereo(Drive::noise(0.3f, kRecordBlock, 1), Drive::noise(0.3f, kRecordBlock, 2));
    DspChannels out = in;
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    // Opened after the vectors are built, so that their own allocations are not counted.
    CountingAllocator::Scope scope;
    for (int b = 0; b < 500; ++b) {
        std::uint64_t flags = 0;
        vinyl.process(ins, outs, kRecordBlock, &flags, 0);
    }
    for (int i = 0; i < Vinyl::kNumParameters; ++i)
        vinyl.setParameter(i, vinyl.getParameter(i));
    vinyl.setData(Vinyl::kPatchHostDataId, nullptr, 0);
    // A null info must be accepted here too, again without allocating.
    vinyl.prepare(nullptr);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(Drive::finite(out));
}
