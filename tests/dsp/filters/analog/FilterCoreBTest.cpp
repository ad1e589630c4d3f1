/*
 * Checks FilterCoreB at three levels: the values its setters and update calls derive, the state it
 * keeps between samples, and the audio from its three processing variants. A helper applies the
 * requested settings first and then updates the state and the type, so a returned core is ready to
 * process. Several tests copy a running core, using the copy as a snapshot or as a second instance
 * that starts from identical state.
 */
#include "dsp/filters/analog/FilterCoreB.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using Ysk::Z5M::FilterCoreB;
using Ysk::Z5M::SaturatorOnePole;
using namespace Felu::Test::Blocks;

namespace {
namespace FilterCoreBTestHelpers {
constexpr float kRate = 44100.0f;
} // namespace FilterCoreBTestHelpers

FilterCoreB makeCoreFilterCoreB(int type, int mode, float amount, float cutoff, float resonance)
{
    FilterCoreB core;
    core.setSamplePeriod(1.0f / FilterCoreBTestHelpers::kRate);
    core.setRequestedType(type);
    core.setRequestedFilterMode(mode);
    core.setAmount(amount);
    core.setCutoff(cutoff);
    core.setResonance(resonance);
    core.updateState();
    core.updateType();
    return core;
}

} // namespace

TEST(FilterCoreB, LowpassWithCleanHardClipOutputsTheScaledLadder)
{
    FilterCoreB core = makeCoreFilterCoreB(FilterCoreB::kHardClip, 0, 0.0f, 0.3f, 0.4f);
    SaturatorOnePole dc;
    // The highpass takes its frequency as a fraction of half the sample rate: 2 × 40 / 44100 ≈
    // 0.0018 stands for 40 Hz.
    dc.setHighpass(2.0f * 40.0f / FilterCoreBTestHelpers::kRate);
    for (float x : noise(20000)) {
        const float out = core.process(x);
        // stage[3] is read after process, so it belongs to the current sample. The reference
        // highpass has its own memory and must run exactly once per sample to stay in step with
        // the core.
        const float expected = 4.32f * dc.highpass(core.stage[3]);
        ASSERT_NEAR(out, expected, 1e-5f + 1e-5f * std::fabs(expected));
    }
}

TEST(FilterCoreB, ResampleHoldStepFollowsTheAmount)
{
    EXPECT_FLOAT_EQ(makeCoreFilterCoreB(FilterCoreB::kResample, 0, 0.0f, 0.5f, 0.0f).holdStep, 44000.0f / FilterCoreBTestHelpers::kRate);
    EXPECT_FLOAT_EQ(makeCoreFilterCoreB(FilterCoreB::kResample, 0, 1.0f, 0.5f, 0.0f).holdStep, 4e-6f);
    const FilterCoreB core = makeCoreFilterCoreB(FilterCoreB::kResample, 0, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ(core.directMix, 0.0f);
    EXPECT_EQ(core.heldMix, 1.0f);
}

TEST(FilterCoreB, BitCrushUsesOnlyTheShapedPathAndQuantisesWithTheAmount)
{
    FilterCoreB clean = makeCoreFilterCoreB(FilterCoreB::kBitCrush, 0, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(clean.dryLevel, 0.0f);
    EXPECT_EQ(clean.directMix, 10.0f);
    EXPECT_EQ(clean.offset, 0.0f);
    EXPECT_EQ(clean.offset2, 0.0f);
    FilterCoreB crushed = makeCoreFilterCoreB(FilterCoreB::kBitCrush, 0, 1.0f, 0.5f, 0.0f);
    // Floats near 1.05e6 are 0.125 apart, so a sum with this offset can hold nothing finer than
    // eighths, and a small signal is lost in it.
    EXPECT_EQ(crushed.offset, 1.05e6f);
    // A quiet signal survives at amount 0 and rounds away at amount 1.
    float cleanEnergy = 0.0f, crushedEnergy = 0.0f;
    for (float x : noise(20000)) {
        const float a = clean.process(1e-3f * x);
        const float b = crushed.process(1e-3f * x);
        cleanEnergy += a * a;
        crushedEnergy += b * b;
    }
    // Without this check the test would also pass if both cores were silent.
    EXPECT_GT(cleanEnergy, 0.0f);
    EXPECT_EQ(crushedEnergy, 0.0f);
}

TEST(FilterCoreB, CutoffSettingClampsToItsRange)
{
    FilterCoreB core;
    core.setCutoff(0.0f);
    EXPECT_EQ(core.cutoff, 4e-6f);
    core.setCutoff(1.0f);
    EXPECT_EQ(core.cutoff, 0.99f);
}

TEST(FilterCoreB, SwitchingTheModeKeepsTheLadderState)
{
    FilterCoreB core = makeCoreFilterCoreB(FilterCoreB::kDistort, 0, 0.3f, 0.4f, 0.6f);
    // The noise fills the ladder first; comparing untouched states would prove little.
    for (float x : noise(5000))
        core.process(x);
    FilterCoreB before = core;
    core.setRequestedFilterMode(8);
    // A requested mode reaches the mix weights through updateState, so the call has to come before
    // they are read.
    core.updateState();
    EXPECT_EQ(std::memcmp(core.stage, before.stage, sizeof core.stage), 0);
    EXPECT_EQ(core.x0, before.x0);
    EXPECT_EQ(core.s6, before.s6);
    EXPECT_EQ(core.s7, before.s7);
    EXPECT_EQ(core.loopEnvelope, before.loopEnvelope);
    // These are the binomial coefficients of (1 − L)^4. They add up to zero, so equal terms
    // cancel.
    const float hp4[5] = {1, -4, 6, -4, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(core.m[i], hp4[i]);
    core.setRequestedFilterMode(40);
    core.updateState();
    for (float w : core.m)
        EXPECT_EQ(w, 0.0f);
}

TEST(FilterCoreB, VoiceVariantUsesTheUnglidedCutoff)
{
    FilterCoreB core = makeCoreFilterCoreB(FilterCoreB::kOverdrive, 0, 0.2f, 0.8f, 0.3f);
    core.prepareCoefficients();
    const float c = core.cutoff - 0.5f;
    // An odd polynomial around cutoff 0.5: t runs from 1 at cutoff 0 through 0 at 0.5 to −1 at 1,
    // which takes a from 0 to 1. For a cutoff of 0.8, c = 0.3, t ≈ −0.509 and a ≈ 0.755.
    const float t = ((-2.200619f * c * c - 1.1424173f) * c * c - 1.576857f) * c;
    EXPECT_FLOAT_EQ(core.t, t);
    EXPECT_FLOAT_EQ(core.a, (1.0f - t) * 0.5f);
    const float a = core.a;
    for (float x : noise(1000))
        core.processVoice(x);
    EXPECT_EQ(core.a, a);
    // The smoothed cutoff still has its default after 1000 voice samples, which shows that
    // processVoice does not advance the glide.
    EXPECT_EQ(core.smoothedCutoff, FilterCoreB::kDefaultCutoff);
}

TEST(FilterCoreB, FrameVariantMatchesTheBlockVariantWithoutHoldOrRectifier)
{
    FilterCoreB block = makeCoreFilterCoreB(FilterCoreB::kDistort, 3, 0.6f, 0.5f, 0.5f);
    // Both variants start from the same state and then run on their own, so a small difference in
    // one step could build up over the 5000 samples.
    FilterCoreB frame = block;
    for (float x : noise(5000))
        ASSERT_NEAR(block.process(x), frame.processFrame(x), 1e-5f);
}
