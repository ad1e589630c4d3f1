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

TEST(SafetyLimiter, ASpikeLeavesAtFullScaleWithTheFramesBeforeItReduced)
{
    DspBlockRig rig;
    SafetyLimiter limiter(nullptr, &rig.info);
    limiter.prepare(&rig.info);
    const float a = limiter.getAttackFactor();
    ASSERT_GT(a, 0.0f);
    DspChannels in = constant(0.5f, 128.0 / kRate);
    in[1][100] = 2.0f;
    const DspChannels out = rig.rendered(limiter, in);
    EXPECT_EQ(out[1][100], 1.0f);
    // Frames before the spike, along the attack factor: 2 a^k where that is above 1.
    for (int k = 1; k < 100; ++k) {
        const float envelope = std::max(2.0f * std::pow(a, static_cast<float>(k)), 0.51f);
        if (envelope > 1.0f) {
            EXPECT_NEAR(out[0][100 - k], 0.5f / envelope, 1e-4f) << k;
        }
    }
    EXPECT_LT(out[0][99], 0.5f);

    SafetyLimiter left(nullptr, &rig.info);
    left.prepare(&rig.info);
    DspChannels spike = constant(0.0f, 128.0 / kRate);
    spike[0][50] = 2.0f;
    EXPECT_NEAR(rig.rendered(left, spike)[0][50], 2.0f / 2.01f, 1e-6f);
}

TEST(SafetyLimiter, NoLookBackAcrossABlockStart)
{
    DspBlockRig rig;
    SafetyLimiter limiter(nullptr, &rig.info);
    limiter.prepare(&rig.info);
    DspChannels in = constant(0.5f, 256.0 / kRate);
    in[0][128] = 2.0f; // the first frame of the second block
    const DspChannels out = rig.rendered(limiter, in);
    EXPECT_EQ(out[0][127], 0.5f);
    EXPECT_NEAR(out[0][128], 2.0f / 2.01f, 1e-6f);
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
