/*
 * Checks the coefficients, the energy limiter and the per-channel arithmetic of MultichannelSvf.
 * setCutoffAndResonance does two jobs: it derives the coefficients for the current type, and it
 * moves a limiter level according to the energy stored in the channels, which can raise the
 * damping. Since that level carries over from call to call, the tests use fresh filters wherever a
 * result must not depend on an earlier one. Other tests write channel states directly and then
 * read them back through the output taps that the type selects.
 */
#include "dsp/filters/analog/MultichannelSvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ysk::Z5M::MultichannelSvf;

namespace {

// The type is set before any cutoff because the coefficients depend on it: at cutoff 1 and
// resonance 0, type 6 gives a frequency of 1.75 and type 1 gives 1.374.
MultichannelSvf svfOfType(int type)
{
    MultichannelSvf svf;
    svf.setType(type);
    return svf;
}

} // namespace

TEST(MultichannelSvf, CoefficientsMatchTheirFixtures)
{
    struct Case {
        float cutoff, resonance;
        int type;
        float f1, f2, d, g;
    };
    // For the type 1 rows at cutoff 0.1, f1 is 2 · sin(π · 0.1 / 2) ≈ 0.3129. At 0.9 the same
    // formula would give about 1.975, but f1 stops at 1.374, so the rows for 0.9 and 1.0 agree. In
    // each row g is f1 limited to 1.
    const Case cases[] = {
        {0.45f, 0.0f, 0, 1.0908152f, 1.0020454f, 1.0739810f, 1.0f},
        {1.0f, 0.0f, 6, 1.75f, 1.75f, 0.25f, 1.0f},
        {0.1f, 0.0f, 1, 0.3128694f, 0.2346520f, 1.5f, 0.3128694f},
        {0.1f, 0.5f, 1, 0.3128694f, 0.3128694f, 0.39375f, 0.3128694f},
        {0.9f, 0.0f, 1, 1.374f, 1.374f, 0.72f, 1.0f},
        {1.0f, 0.0f, 1, 1.374f, 1.374f, 0.72f, 1.0f},
        {0.1f, 1.0f, 1, 0.3128694f, 0.3128694f, 0.0f, 0.3128694f},
        {0.0f, 0.0f, 6, 0.0f, 0.0f, 1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        MultichannelSvf svf = svfOfType(c.type);
        svf.setCutoffAndResonance(c.cutoff, c.resonance);
        const auto label = ::testing::Message() << "cutoff " << c.cutoff << " resonance " << c.resonance
                                                << " type " << c.type;
        EXPECT_NEAR(svf.getFrequency(), c.f1, 1e-6) << label;
        EXPECT_NEAR(svf.getSecondFrequency(), c.f2, 1e-6) << label;
        EXPECT_NEAR(svf.getDamping(), c.d, 1e-6) << label;
        EXPECT_NEAR(svf.getStage(), c.g, 1e-6) << label;
    }
}

TEST(MultichannelSvf, ResonanceOutsideTheRangeActsAsItsNearestEnd)
{
    for (int type : {0, 1, 6}) {
        // Resonance −1 must act as 0 and 2 as 1. The results are compared exactly, since a clamped
        // input leads to the same calculation.
        for (const auto& pair : {std::pair<float, float>{-1.0f, 0.0f}, std::pair<float, float>{2.0f, 1.0f}}) {
            MultichannelSvf outside = svfOfType(type);
            MultichannelSvf inside = svfOfType(type);
            outside.setCutoffAndResonance(0.2f, pair.first);
            inside.setCutoffAndResonance(0.2f, pair.second);
            EXPECT_EQ(outside.getFrequency(), inside.getFrequency());
            EXPECT_EQ(outside.getSecondFrequency(), inside.getSecondFrequency());
            EXPECT_EQ(outside.getDamping(), inside.getDamping());
            EXPECT_EQ(outside.getLimiterLevel(), inside.getLimiterLevel());
        }
    }
}

TEST(MultichannelSvf, EnergyScanStopsAtTheFirstSilentChannel)
{
    // Channel 2 is loud, but channel 1 (not fed) ends the scan before it.
    MultichannelSvf stopped;
    stopped.channel(0).lowpass = 0.5f;
    stopped.channel(2).lowpass = 10.0f;
    // Full resonance brings the base damping down to 0, so getDamping shows the limiter's share.
    // Channel 0 alone has energy 0.5² = 0.25, and 0.05 × (0.25 − 1) is negative, which leaves the
    // damping at 0.
    stopped.setCutoffAndResonance(0.01f, 1.0f);
    EXPECT_LT(stopped.getLimiterLevel(), 0.0f);
    EXPECT_EQ(stopped.getDamping(), 0.0f);

    // With channel 1 fed the scan reaches channel 2: energy 100 limits at once to 1.
    MultichannelSvf reached;
    reached.channel(0).lowpass = 0.5f;
    reached.channel(1).bandpass = 0.25f;
    reached.channel(2).lowpass = 10.0f;
    // 0.05 × (100 − 1) = 4.95 is far above the ceiling, so the level ends at 1.
    reached.setCutoffAndResonance(0.01f, 1.0f);
    EXPECT_FLOAT_EQ(reached.getLimiterLevel(), 1.0f);
    EXPECT_FLOAT_EQ(reached.getDamping(), 1.0f);

    // Channel 0 always counts; energy 5 gives 0.05 × (5 − 1).
    MultichannelSvf first;
    first.channel(0).lowpass = 1.0f;
    first.channel(0).bandpass = 2.0f;
    // Energy is the sum of the squared lowpass and bandpass states: 1² + 2² = 5.
    first.setCutoffAndResonance(0.01f, 1.0f);
    EXPECT_FLOAT_EQ(first.getLimiterLevel(), 0.2f);
    EXPECT_FLOAT_EQ(first.getDamping(), 0.2f);
    // Falling energy: the level decays by a fifth of the distance per call.
    first.channel(0) = MultichannelSvf::Channel{};
    first.channel(0).lowpass = 1e-3f;
    first.setCutoffAndResonance(0.01f, 1.0f);
    // The remaining energy of 1e-6 is negligible, so the target is 0.05 × (0 − 1) = −0.05 and the
    // level goes from 0.2 to 0.15.
    EXPECT_NEAR(first.getLimiterLevel(), 0.2f + 0.2f * (-0.05f - 0.2f), 1e-6);
}

TEST(MultichannelSvf, LimiterKeepsItsLevelWhenTheDampingIsHigh)
{
    MultichannelSvf svf;
    svf.channel(0).lowpass = 10.0f;
    // The stored energy of 100 would push the level to 1 at full resonance. At resonance 0 the
    // damping is already 1.5, and the level is left where it started.
    svf.setCutoffAndResonance(0.01f, 0.0f);
    EXPECT_FLOAT_EQ(svf.getLimiterLevel(), MultichannelSvf::kLimiterInitial);
    EXPECT_FLOAT_EQ(svf.getDamping(), 1.5f);
}

TEST(MultichannelSvf, ZeroCutoffHighpassTapHasUnityGainAtDc)
{
    MultichannelSvf svf = svfOfType(MultichannelSvf::kTypeHighpass);
    svf.setCutoffAndResonance(0.0f, 0.0f);
    float out = 0.0f;
    // With both frequencies at 0 the integrators stand still and each step sums the current and
    // previous input, about 2. The highpass state moves towards that by a factor of 1.9, so its
    // error is multiplied by −0.9 per sample; after 200 samples 0.9^200 ≈ 7e-10 of it is left.
    for (int i = 0; i < 200; ++i) {
        svf.processSample(0, 1.0f);
        out = MultichannelSvf::kOutputScale * svf.mainOutput(0);
    }
    EXPECT_NEAR(out, 1.0f, 1e-6f);
    EXPECT_EQ(svf.channel(0).lowpass, 0.0f);
    EXPECT_EQ(svf.channel(0).bandpass, 0.0f);
    // In single precision 1 + 1e-8 rounds to 1, because floats just above 1 are about 1.2e-7
    // apart.
    EXPECT_FLOAT_EQ(svf.secondOutput(0), 1.0f + 1e-8f);
}

TEST(MultichannelSvf, StepFollowsTheWrittenOutArithmetic)
{
    MultichannelSvf svf = svfOfType(MultichannelSvf::kTypeLowpass);
    svf.setCutoffAndResonance(0.05f, 0.3f);
    const float f1 = svf.getFrequency(), f2 = svf.getSecondFrequency(), d = svf.getDamping(), g = svf.getStage();
    float u = 0.0f, a = 0.0f, b = 0.0f, h = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const float x = std::sin(0.05f * static_cast<float>(i)) + (i % 7 == 0 ? 0.5f : 0.0f);
        // The order matters: s uses a, b and u from the previous sample, b is updated before a,
        // and a then takes the new b. The grouping of the terms also has to match the filter,
        // because the comparison below is exact and float sums depend on their order.
        const float s = x - a - d * b + u;
        b = b + f1 * s;
        a = a + f2 * b;
        h = h + (s - h) * (1.9f - g);
        u = x + 1e-8f;
        svf.processSample(3, x);
        ASSERT_EQ(svf.mainOutput(3), a) << i;
        ASSERT_EQ(svf.channel(3).highpass, h) << i;
    }
    EXPECT_EQ(svf.channel(2).lowpass, 0.0f) << "other channels stay untouched";
}

TEST(MultichannelSvf, TypesPointTheTapsAndResetRestoresTypeOne)
{
    MultichannelSvf svf;
    // Four different values make it clear which state each tap reads.
    svf.channel(5).lowpass = 1.0f;
    svf.channel(5).highpass = 2.0f;
    svf.channel(5).inputMemory = 3.0f;
    svf.channel(5).stageTwoLowpass = 4.0f;
    EXPECT_EQ(svf.getType(), 1);
    EXPECT_EQ(svf.mainOutput(5), 1.0f);
    svf.setType(MultichannelSvf::kTypeHighpass);
    EXPECT_EQ(svf.mainOutput(5), 2.0f);
    EXPECT_EQ(svf.secondOutput(5), 3.0f);
    svf.setType(MultichannelSvf::kTypeTwoStage);
    EXPECT_EQ(svf.mainOutput(5), 4.0f);
    EXPECT_EQ(svf.secondOutput(5), 1.0f);
    const MultichannelSvf copy = svf;
    // The original is changed after the copy was made, so taps still pointing into the original
    // would return 7 here.
    svf.channel(5).stageTwoLowpass = 7.0f;
    EXPECT_EQ(copy.mainOutput(5), 4.0f) << "a copy reads its own states";
    svf.reset();
    EXPECT_EQ(svf.getType(), 1);
    EXPECT_EQ(svf.getLimiterLevel(), MultichannelSvf::kLimiterInitial);
    EXPECT_EQ(svf.mainOutput(5), 0.0f);
    EXPECT_EQ(svf.channel(5).highpass, 0.0f);
}
