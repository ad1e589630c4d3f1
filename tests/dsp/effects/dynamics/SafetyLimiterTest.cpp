#include "dsp/effects/dynamics/SafetyLimiter.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Felu::Test::DynamicsSignals;
using namespace Ysk::Z5M;

TEST(SafetyLimiter, SignalsBelowFullScalePassUnchanged)
{
    DspBlockRig rig;
    SafetyLimiter limiter(nullptr, &rig.info);
    limiter.prepare(&rig.info);
    DspChannels in = steppedSine(0.5f, 0.98f, 0.01, 0.2);
    for (float& v : in[1])
        v *= 2.0f * 0.999f / 0.98f; // right peaks just below 1
    EXPECT_EQ(rig.rendered(limiter, in), in);
}

TEST(SafetyLimiter, ASpikeLeavesAtFullScaleWithoutTouchingTheFramesBeforeIt)
{
    DspBlockRig rig;
    SafetyLimiter limiter(nullptr, &rig.info);
    limiter.prepare(&rig.info);
    DspChannels in = constant(0.5f, 128.0 / kRate);
    in[1][100] = 2.0f;
    const DspChannels out = rig.rendered(limiter, in);
    EXPECT_EQ(out[1][100], 1.0f);
    EXPECT_NEAR(out[0][100], 0.25f, 1e-6f);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[0][i], 0.5f) << i;
    // After the spike the gain recovers gradually.
    for (int i = 101; i < 128; ++i) {
        EXPECT_LT(out[0][i], 0.5f) << i;
        EXPECT_GE(out[0][i], out[0][i - 1]) << i;
    }

    SafetyLimiter left(nullptr, &rig.info);
    left.prepare(&rig.info);
    DspChannels spike = constant(0.0f, 128.0 / kRate);
    spike[0][50] = 2.0f;
    EXPECT_NEAR(rig.rendered(left, spike)[0][50], 2.0f / 2.01f, 1e-6f);
}

// A DAW may call with any block size: a loud signal, limited all the way through, leaves the
// same in blocks of 1, 7 and 512 frames, and never above full scale.
TEST(SafetyLimiter, TheOutputIsTheSameAtAnyBlockSize)
{
    DspBlockRig rig(DspBlockRig::kDefaultRate, 512);
    const DspChannels in = steppedSine(1.0f, 15.85f, 0.05, 0.3); // up to +24 dB
    const auto renderedInBlocks = [&](int block) {
        SafetyLimiter limiter(nullptr, &rig.info);
        limiter.prepare(&rig.info);
        DspChannels input = in;
        DspChannels output(2, std::vector<float>(in[0].size(), 0.0f));
        rig.render(limiter, input, &output, 0, block);
        return output;
    };
    const DspChannels reference = renderedInBlocks(512);
    for (int block : { 1, 7 })
        EXPECT_EQ(renderedInBlocks(block), reference) << block;
    float peak = 0.0f;
    for (const auto& c : reference)
        for (float v : c)
            peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.9f);
}

// Attack sets how long a peak's envelope holds before the release takes over: with a fast
// release, a long attack keeps the gain down for longer after a spike; below 0.01 there is no hold.
TEST(SafetyLimiter, TheAttackHoldsThePeakEnvelope)
{
    DspBlockRig rig;
    const auto afterSpike = [&](float attack) {
        SafetyLimiter limiter(nullptr, &rig.info);
        limiter.setParameter(SafetyLimiter::kAttack, attack);
        limiter.setParameter(SafetyLimiter::kRelease, 0.0f); // 1 ms
        limiter.prepare(&rig.info);
        DspChannels in = constant(0.5f, 0.05);
        in[1][100] = 4.0f;
        return rig.rendered(limiter, in)[0][100 + static_cast<int>(0.01 * kRate)]; // 10 ms later
    };
    EXPECT_EQ(afterSpike(0.0f), 0.5f);
    EXPECT_LT(afterSpike(0.8f), 0.4f); // about 100 ms of hold
}

TEST(SafetyLimiter, TheGainReturnsToExactlyOneAfterAPeak)
{
    DspBlockRig rig;
    SafetyLimiter limiter(nullptr, &rig.info);
    limiter.setParameter(SafetyLimiter::kRelease, 0.0f); // 1 ms
    limiter.prepare(&rig.info);
    DspChannels in = constant(0.5f, 0.1);
    in[1][1000] = 4.0f;
    const DspChannels out = rig.rendered(limiter, in);
    EXPECT_LT(out[0][1001], 0.5f);
    EXPECT_EQ(out[0].back(), 0.5f);
    EXPECT_LT(limiter.getLevel(), 1.0f);
}
