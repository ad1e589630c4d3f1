/*
 * Runs the volume modulation over a constant 1 to read its gains, and over noise to see when it
 * leaves the signal alone. The gain is a product of a fast and a slow wave, with random dropouts
 * on top, and the depth scales all of it. Other tests process one frame or one block at a time, so
 * that dropout counters and drifting rates can be read between calls. Expected limits are derived
 * from the parameter formulas, not from recorded output.
 */
#include "dsp/effects/modulation/VolumeMods.h"

#include "dsp/base/math/RandomGenerators.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Per-channel gains of a run over a constant 1 input.
ModulationSignal volumeModsGains(VolumeMods& mods, ModulationRig& rig, double seconds)
{
    return rig.render(mods, rig.constant(1.0f, seconds));
}

// The number of samples at which a channel's gain fell below `level`.
std::size_t volumeModsSamplesBelow(const std::vector<float>& gains, float level)
{
    return static_cast<std::size_t>(std::count_if(gains.begin(), gains.end(), [level](float g) { return g < level; }));
}

} // namespace

TEST(VolumeMods, NoDepthOrNoDepthOffsetLeavesTheSignalUnchanged)
{
    struct TransparentCase {
        float depth;
        float depthOffset;
    };
    // Either setting at 0 has to be enough on its own, so each case leaves the other at 1.
    for (const TransparentCase c : { TransparentCase { 0.0f, 1.0f }, TransparentCase { 1.0f, 0.0f } }) {
        ModulationRig rig;
        VolumeMods mods(nullptr, nullptr);
        mods.setParameter(VolumeMods::kDepth, c.depth);
        mods.setParameter(VolumeMods::kDepthOffset, c.depthOffset);
        // Dropouts, stereo and drift are turned up so that any of them getting past the zero depth
        // would change the samples.
        mods.setParameter(VolumeMods::kDropouts, 1.0f);
        mods.setParameter(VolumeMods::kStereo, 1.0f);
        mods.setParameter(VolumeMods::kFastDrift, 1.0f);
        mods.prepare(&rig.info);
        const ModulationSignal input = rig.noise(0.5f, 3.0);
        const ModulationSignal out = rig.render(mods, input);
        EXPECT_EQ(out.left, input.left) << c.depth << " " << c.depthOffset;
        EXPECT_EQ(out.right, input.right) << c.depth << " " << c.depthOffset;
    }
}

TEST(VolumeMods, DepthShapesTheWobbleFromBothWaves)
{
    ModulationRig rig;
    VolumeMods mods(nullptr, nullptr);
    // Vary and slow drift are off so that the waves swing their full range and the lowest gain can
    // be predicted.
    mods.setParameter(VolumeMods::kDepth, 1.0f);
    mods.setParameter(VolumeMods::kVary, 0.0f);
    mods.setParameter(VolumeMods::kSlowDrift, 0.0f);
    mods.prepare(&rig.info);
    EXPECT_FLOAT_EQ(mods.getDepthTarget(), 1.0f);
    const ModulationSignal gains = volumeModsGains(mods, rig, 4.0);
    // Depth 1, balance in the middle, no vary: both waves swing fully; the product reaches 0.
    const float lowest = *std::min_element(gains.left.begin(), gains.left.end());
    const float highest = *std::max_element(gains.left.begin(), gains.left.end());
    // The product only touches 0 where a wave bottoms out, so a small margin is left for the
    // nearest sample.
    EXPECT_LT(lowest, 0.05f);
    EXPECT_NEAR(highest, 1.0f, 1e-3f);
    // Without Stereo both channels follow the same gain.
    EXPECT_EQ(gains.channelDifference(), 0.0f);

    // Half the depth goes in with the power 1.5 and the amounts with its square.
    VolumeMods half(nullptr, nullptr);
    half.setParameter(VolumeMods::kDepth, 0.5f);
    half.setParameter(VolumeMods::kVary, 0.0f);
    // Dropouts are off here because a single one would pull the minimum below the value computed
    // from the waves.
    half.setParameter(VolumeMods::kDropouts, 0.0f);
    half.prepare(&rig.info);
    EXPECT_FLOAT_EQ(half.getDepthTarget(), std::pow(0.5f, 1.5f));
    const ModulationSignal halfGains = volumeModsGains(half, rig, 4.0);
    // The depth is 0.5^1.5 = 0.3536 and its square 0.125. Each wave then dips to 0.875, and where
    // both dip together the gain is 0.875² = 0.766.
    const float amount = std::pow(0.5f, 3.0f); // D², D = 0.5^1.5
    const float halfLowest = *std::min_element(halfGains.left.begin(), halfGains.left.end());
    EXPECT_NEAR(halfLowest, (1.0f - amount) * (1.0f - amount), 0.02f);
}

TEST(VolumeMods, StereoOffsetsTheRightChannelsWaves)
{
    ModulationRig rig;
    VolumeMods mods(nullptr, nullptr);
    mods.setParameter(VolumeMods::kDepth, 1.0f);
    mods.setParameter(VolumeMods::kStereo, 1.0f);
    mods.prepare(&rig.info);
    const ModulationSignal gains = volumeModsGains(mods, rig, 2.0);
    // With a constant input on both sides, a difference between the channels can only come from
    // their gains.
    EXPECT_GT(gains.channelDifference(), 0.3f);
}

// A higher dropout setting makes dropouts longer and the gaps between them shorter. At 0.6 the
// length starts at 3 ms and varies by up to 60 ms, while the interval starts at 0.25 s and varies
// by up to 0.72 s.
TEST(VolumeMods, DropoutSettingMapsToLengthsIntervalsAndAmount)
{
    VolumeMods mods(nullptr, nullptr);
    mods.setParameter(VolumeMods::kDepth, 1.0f);
    mods.setParameter(VolumeMods::kDropouts, 0.6f);
    EXPECT_FLOAT_EQ(mods.getDropoutLengthBase(), 0.005f * 0.6f + 1e-6f);
    EXPECT_FLOAT_EQ(mods.getDropoutLengthRange(), 0.06f);
    EXPECT_FLOAT_EQ(mods.getDropoutIntervalBase(), 0.55f - 0.3f);
    EXPECT_FLOAT_EQ(mods.getDropoutIntervalRange(), 1.5f - 1.3f * 0.6f);
    EXPECT_FLOAT_EQ(mods.getDropoutAmountTarget(), 1.0f);
    // A shallow depth scales the dropout setting, a faint one the amount; the depth change
    // re-applies the stored dropout setting.
    mods.setParameter(VolumeMods::kDepth, 0.1f);
    // The shaped depth is 0.0316. It scales the dropout setting by 2.5 × 0.0316 = 0.079, so the
    // length range falls from 0.06 to about 0.0047, and it sets the amount to 20 × 0.0316 = 0.63.
    // At full depth both factors are held at 1, as the values above show.
    const float depth = std::pow(0.1f, 1.5f);
    EXPECT_FLOAT_EQ(mods.getDropoutLengthRange(), 0.1f * 0.6f * 2.5f * depth);
    EXPECT_FLOAT_EQ(mods.getDropoutAmountTarget(), 20.0f * depth);
}

TEST(VolumeMods, DropoutsAtZeroLastNoSamples)
{
    ModulationRig rig;
    VolumeMods mods(nullptr, nullptr);
    mods.setParameter(VolumeMods::kDepth, 1.0f);
    mods.setParameter(VolumeMods::kDropouts, 0.0f);
    mods.prepare(&rig.info);
    // The first sample schedules a dropout: (int)(1e-6 × rate) samples long, nothing muted.
    float* io[2] = { nullptr, nullptr };
    std::vector<float> left(1, 1.0f);
    std::vector<float> right(1, 1.0f);
    io[0] = left.data();
    io[1] = right.data();
    std::uint64_t flags = 0;
    // One frame is processed so that the counters are read straight after the first dropout is
    // scheduled, before later frames can count them down. At 44100 Hz the length is 0.044 samples,
    // which truncates to 0.
    mods.process(io, io, 1, &flags, 0);
    EXPECT_EQ(mods.getDropoutCounter(0), 0);
    EXPECT_EQ(mods.getDropoutCounter(1), 0);
}

TEST(VolumeMods, DropoutsAreIndependentPerChannelAboveHalfStereo)
{
    // The two values sit on either side of the switch: at exactly 0.5 the channels still share
    // their dropouts.
    for (const float stereo : { 0.5f, 0.51f }) {
        ModulationRig rig;
        VolumeMods mods(nullptr, nullptr);
        mods.setParameter(VolumeMods::kDepth, 1.0f);
        mods.setParameter(VolumeMods::kVary, 0.0f);
        mods.setParameter(VolumeMods::kDropouts, 1.0f);
        mods.setParameter(VolumeMods::kStereo, stereo);
        mods.prepare(&rig.info);
        // Count the frames at which exactly one channel's dropout counter runs.
        std::vector<float> left(1, 1.0f);
        std::vector<float> right(1, 1.0f);
        float* io[2] = { left.data(), right.data() };
        int oneSided = 0;
        int running = 0;
        // One frame per call lets the counters be compared at every frame over 20 s, so even a
        // one-frame difference between the channels is counted.
        for (int n = 0; n < static_cast<int>(rig.rate()) * 20; ++n) {
            std::uint64_t flags = 0;
            // The module works in place and overwrites the buffers with its output, so the input
            // has to be restored before each call.
            left[0] = right[0] = 1.0f;
            mods.process(io, io, 1, &flags, 0);
            const bool l = mods.getDropoutCounter(0) > 0;
            const bool r = mods.getDropoutCounter(1) > 0;
            oneSided += l != r ? 1 : 0;
            running += l || r ? 1 : 0;
        }
        // Without dropouts the shared case would pass with nothing to compare, so a minimum number
        // of running frames is required first.
        EXPECT_GT(running, 1000) << stereo;
        if (stereo > 0.5f)
            EXPECT_GT(oneSided, 100) << stereo;
        else
            EXPECT_EQ(oneSided, 0) << stereo;
    }
}

TEST(VolumeMods, FullDropoutsMuteDeeply)
{
    ModulationRig rig;
    VolumeMods mods(nullptr, nullptr);
    mods.setParameter(VolumeMods::kDepth, 1.0f);
    mods.setParameter(VolumeMods::kBalance, 1.0f); // slow wave only
    mods.setParameter(VolumeMods::kDropouts, 1.0f);
    mods.prepare(&rig.info);
    const ModulationSignal gains = volumeModsGains(mods, rig, 20.0);
    // The gain has to stay under 0.01 for 0.05 s in total, 2205 of the 882000 frames at 44100 Hz.
    // Dropouts fall at random, so only their total is checked and not their places.
    EXPECT_GT(volumeModsSamplesBelow(gains.left, 0.01f), static_cast<std::size_t>(rig.rate() * 0.05));
}

TEST(VolumeMods, DriftKeepsRatesWithinTheirOctaves)
{
    ModulationRig rig;
    VolumeMods mods(nullptr, nullptr);
    mods.setParameter(VolumeMods::kDepth, 1.0f);
    mods.setParameter(VolumeMods::kFastDrift, 1.0f);
    mods.setParameter(VolumeMods::kSlowDrift, 1.0f);
    mods.prepare(&rig.info);
    std::vector<float> left(128, 1.0f);
    std::vector<float> right(128, 1.0f);
    float* io[2] = { left.data(), right.data() };
    float fastLow = 1e9f;
    float fastHigh = 0.0f;
    // The 3000 blocks of 128 frames are about 8.7 s at 44100 Hz, time enough for the drift to
    // wander. The buffers are not refilled, because only the rates are read.
    for (int block = 0; block < 3000; ++block) {
        std::uint64_t flags = 0;
        mods.process(io, io, 128, &flags, 0);
        fastLow = std::min(fastLow, mods.getFastDriftedRate());
        fastHigh = std::max(fastHigh, mods.getFastDriftedRate());
        // Drift may move a rate by 1.6 octaves either way, a factor of 3.03. The slow rate of 1
        // thus stays between 0.33 and 3.03, and the fast rate of 10 between 3.3 and 30.3.
        ASSERT_GE(mods.getSlowDriftedRate(), 1.0f * std::exp2(-1.6f) - 1e-4f);
        ASSERT_LE(mods.getSlowDriftedRate(), 1.0f * std::exp2(1.6f) + 1e-4f);
    }
    EXPECT_GE(fastLow, 10.0f * std::exp2(-1.6f) - 1e-3f);
    EXPECT_LE(fastHigh, 10.0f * std::exp2(1.6f) + 1e-3f);
    // A rate that never moved would also keep within the limits, so the fast one has to be seen
    // well below and well above 10.
    EXPECT_LT(fastLow, 8.0f);
    EXPECT_GT(fastHigh, 12.0f);
}

TEST(VolumeMods, ProcessAndSetParameterAllocateNothing)
{
    ModulationRig rig;
    VolumeMods mods(nullptr, nullptr);
    mods.prepare(&rig.info);
    std::vector<float> left(128, 0.5f);
    std::vector<float> right(128, 0.5f);
    float* io[2] = { left.data(), right.data() };
    // Counting starts after the module and the buffers exist, so only the calls below can add to
    // it.
    CountingAllocator::Scope scope;
    for (int i = 0; i < VolumeMods::kNumParameters; ++i)
        mods.setParameter(i, 0.9f);
    // 400 blocks are more than a second of audio, so the run goes well beyond the work of the
    // first block.
    for (int block = 0; block < 400; ++block) {
        std::uint64_t flags = 0;
        mods.process(io, io, 128, &flags, 0);
    }
    // Preparing again with the same record is held to the same rule, so memory from the first
    // prepare() has to be enough.
    mods.prepare(&rig.info);
    EXPECT_EQ(scope.allocations(), 0u);
}
