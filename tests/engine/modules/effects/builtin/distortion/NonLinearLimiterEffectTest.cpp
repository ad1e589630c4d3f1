/*
 * Checks a soft-clipping limiter through a rig: its factory record, its sample values and the
 * curve it offers for display. The audio and the curve are tied to the same shape, so both must
 * bend, reach 1 at an input of 1.5 and follow the pre-gain. The curve is versioned: an edit that
 * changes it raises the effect's version, which is then handed to the provider before it is read
 * again.
 */
#include "engine/modules/effects/builtin/distortion/NonLinearLimiterEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Felu::Test;
using Vor::NonLinearLimiterEffect;

namespace {

class NonLinearLimiterEffectTest : public SingletonFixture {
protected:
    // The cast holds because the rig is built from this effect's tag; the first test confirms the
    // type with dynamic_cast.
    NonLinearLimiterEffect& limiter() { return *static_cast<NonLinearLimiterEffect*>(rig.effect.get()); }

    EffectRig rig { NonLinearLimiterEffect::kTag };
};

} // namespace

TEST_F(NonLinearLimiterEffectTest, TheFactoryCreatesItWithItsRecordAndParameters)
{
    ASSERT_NE(dynamic_cast<NonLinearLimiterEffect*>(rig.effect.get()), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->displayName, "Non-Linear Limiter");
    EXPECT_STREQ(info->category, "Dynamics");
    EXPECT_EQ(info->flags, 0x3eu);
    ASSERT_EQ(rig.effect->getNumParameters(), 7);
    EXPECT_EQ(rig.effect->getParameterName(5), "PreGain");
    EXPECT_EQ(rig.effect->getParameterName(6), "PostGain");
    for (int i = 5; i < 7; ++i) {
        EXPECT_EQ(rig.effect->getParameterDefault(i), 0.5f);
        EXPECT_EQ(rig.effect->getParameterNumSteps(i), 0);
    }
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.5f), "0.0 dB");
    EXPECT_EQ(rig.effect->getParameterDisplay(6, 1.0f), "12.0 dB");
}

TEST_F(NonLinearLimiterEffectTest, TheSoftClipBendsAndLimits)
{
    struct Case {
        float preGain;
        float input;
        float output;
    };
    // The expected values fit x - 4x³/27 up to 1.5 and a constant beyond: 0.5 gives 0.5 - 0.0185 =
    // 0.4815, and 1.5 gives 1.5 - 0.5 = 1. In the last row a pre-gain of 1.0 multiplies by 4, so
    // 0.375 also lands on 1.5.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.48148148f }, { 0.5f, 1.5f, 1.0f }, { 0.5f, 2.0f, 1.0f },
        { 0.5f, -2.0f, -1.0f },      { 1.0f, 0.375f, 1.0f },
    };
    rig.start();
    for (const auto& c : cases) {
        rig.set(NonLinearLimiterEffect::kPreGain, c.preGain);
        // The block is a single sample, so a new pre-gain has to act in full at once.
        EXPECT_NEAR(rig.process({ c.input })[0], c.output, 1e-6f) << c.preGain << " " << c.input;
    }
    rig.set(NonLinearLimiterEffect::kPreGain, 1.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> input = { 0.3f, -0.7f, 1.9f, -0.01f };
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(NonLinearLimiterEffectTest, TheCurveFollowsPreGainOnly)
{
    const std::uint32_t start = limiter().getWaveformVersion();
    limiter().setParameter(NonLinearLimiterEffect::kPostGain, 0.9f);
    EXPECT_EQ(limiter().getWaveformVersion(), start);
    // Four points step by 0.375, from 0 up to but not including 1.5, so index 2 stands for an
    // input of 0.75.
    auto curve = limiter().getWaveformProvider(0, 4, 0.0f);
    ASSERT_EQ(curve->getNumSamples(), 4u);
    EXPECT_EQ(curve->getSample(0), 0.0f);
    EXPECT_NEAR(curve->getSample(2), NonLinearLimiterEffect::shape(0.75f), 1e-6f);
    EXPECT_THROW(curve->getSample(4), std::out_of_range);

    limiter().setParameter(NonLinearLimiterEffect::kPreGain, 1.0f);
    EXPECT_EQ(limiter().getWaveformVersion(), start + 1);
    EXPECT_TRUE(curve->setDataVersion(static_cast<std::int32_t>(limiter().getWaveformVersion())));
    EXPECT_NEAR(curve->getSample(1), 1.0f, 1e-6f) << "gain 4 puts 0.375 on the knee";

    EXPECT_EQ(limiter().getWaveformProvider(0, 0, 0.0f)->getNumSamples(), 0u);
    EXPECT_EQ(limiter().getNumWaveforms(), 1);
    EXPECT_EQ(limiter().getName(0), "Non-Linear Limiter");
}
