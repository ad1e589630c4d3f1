/*
 * Tests the enhancer by comparing its output with its input: near identity with the gains at rest,
 * then the low boost and the harmonics one at a time. Modules are prepared before rendering, and
 * the levels are measured over the second half, once the filters have settled. One test reads a
 * filter coefficient around a block to pin down when a parameter change arrives.
 */
#include "dsp/effects/distortion/Enhancer.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::Enhancer;

namespace {
namespace EnhancerTestHelpers {
constexpr float kRate = 48000.0f;
} // namespace EnhancerTestHelpers

} // namespace

TEST(Enhancer, AllGainsAtZeroGiveTheInputPlusTheDenormalGuard)
{
    DspBlockRig rig(EnhancerTestHelpers::kRate);
    Enhancer e(nullptr, nullptr);
    e.prepare(&rig.info);
    const std::size_t frames = 9600;
    const DspChannels in = Drive::stereo(Drive::noise(0.5f, frames, 11), std::vector<float>(frames, 0.0f));
    const DspChannels out = rig.rendered(e, in);
    // Floats just below 0.5 lie about 3e-8 apart, so on the noise channel the 1e-8 guard can
    // vanish in rounding, and the tolerance allows for a few such steps. The silent right channel
    // is where the guard can be measured.
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            ASSERT_NEAR(out[c][i], in[c][i] + 1e-8f, 2e-7f) << c << ' ' << i;
    // The guard stays in the signal: silence comes out as 1e-8.
    EXPECT_NEAR(out[1][frames - 1], 1e-8f, 1e-9f);
}

TEST(Enhancer, TheLowBoostComesFromBothChannelsAndReachesBoth)
{
    DspBlockRig rig(EnhancerTestHelpers::kRate);
    Enhancer e(nullptr, nullptr);
    e.setParameter(Enhancer::kLowGain, 1.0f);
    e.prepare(&rig.info);
    const std::size_t frames = 48000;
    const DspChannels in = Drive::stereo(Drive::sine(80.0, 0.25f, frames, EnhancerTestHelpers::kRate), std::vector<float>(frames, 0.0f));
    const DspChannels out = rig.rendered(e, in);
    EXPECT_GT(rmsLinear(out[1], frames / 2, frames), 0.05);
    // The sine alone has an RMS of 0.25 / √2 = 0.177, so the left output must exceed about 0.212.
    // The right input is empty, so its level comes from the left.
    EXPECT_GT(rmsLinear(out[0], frames / 2, frames), 1.2 * rmsLinear(in[0], frames / 2, frames));
}

TEST(Enhancer, AHighFrequencyChangeTakesEffectAtTheNextBlock)
{
    DspBlockRig rig(EnhancerTestHelpers::kRate);
    Enhancer e(nullptr, nullptr);
    e.prepare(&rig.info);
    const float before = e.getHighCoefficient();
    // Two changes before one block: neither may touch the coefficient yet, and after the block the
    // last one counts. The top of the range is 10000 Hz, which is 0.208 of the sample rate.
    e.setParameter(Enhancer::kHighFreq, 0.9f);
    e.setParameter(Enhancer::kHighFreq, 1.0f);
    EXPECT_EQ(e.getHighCoefficient(), before);
    rig.rendered(e, Drive::stereo(std::vector<float>(64, 0.1f), std::vector<float>(64, 0.1f)));
    EXPECT_FLOAT_EQ(e.getHighCoefficient(), Ysk::Z5M::Z5Effect::onePoleCoefficient(10000.0f / EnhancerTestHelpers::kRate));
}

TEST(Enhancer, HarmonicsAddTrebleThatTheInputDidNotHaveAndThePhaseFlipsIt)
{
    DspBlockRig rig(EnhancerTestHelpers::kRate);
    const std::size_t frames = 48000;
    const auto x = Drive::sine(1000.0, 0.4f, frames, EnhancerTestHelpers::kRate);
    std::vector<float> treble[2];
    int k = 0;
    for (const float phase : { 0.0f, 1.0f }) {
        Enhancer e(nullptr, nullptr);
        e.setParameter(Enhancer::kHarmonics, 1.0f);
        e.setParameter(Enhancer::kHarmPhase, phase);
        e.prepare(&rig.info);
        const DspChannels out = rig.rendered(e, Drive::stereo(x, x));
        treble[k].resize(frames);
        // Subtracting the input leaves what the enhancer added, including the tiny guard, which is
        // far below the tolerance used at the end.
        for (std::size_t i = 0; i < frames; ++i)
            treble[k][i] = out[0][i] - x[i];
        ++k;
    }
    // Two silent results would also be each other's negative, so the first must have a real level
    // before the sign comparison means anything.
    EXPECT_GT(rmsLinear(treble[0], frames / 2, frames), 0.01);
    for (std::size_t i = frames / 2; i < frames; ++i)
        ASSERT_NEAR(treble[0][i], -treble[1][i], 1e-4f) << i;
}
