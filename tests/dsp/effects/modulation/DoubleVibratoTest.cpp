/*
 * Checks a two-wave vibrato by comparing its getters and its rendered audio with formulas written
 * out in the tests. Parameters are generally set first, then prepare takes the rig's info, and
 * audio follows through rig.render, through process on raw blocks or through the per-sample calls.
 * The getters for the delay and the two phases show the state the last call left behind, so they
 * are read straight after it. Each test builds its own instances, so nothing carries over from one
 * to the next.
 */
#include "dsp/effects/modulation/DoubleVibrato.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/effects/modulation/TapeWobbleTable.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kVibratoRampStep = 1e-3f; // the fixture's input rises by this per sample

// A vibrato at 44.1 kHz, full depth, no vary, the given fast/slow balance, prepared.
void setUpVibrato(DoubleVibrato& vibrato, ModulationRig& rig, float balance)
{
    vibrato.setParameter(DoubleVibrato::kDepth, 1.0f);
    vibrato.setParameter(DoubleVibrato::kBalance, balance);
    vibrato.prepare(&rig.info);
}

} // namespace

TEST(DoubleVibrato, NoDepthLeavesTheSignalUnchanged)
{
    ModulationRig rig;
    DoubleVibrato vibrato(nullptr, nullptr);
    // These three are turned up so that a path ignoring the depth would show. The depth itself is
    // not set, so the exact equality below also relies on its default giving a fully dry output.
    vibrato.setParameter(DoubleVibrato::kVary, 1.0f);
    vibrato.setParameter(DoubleVibrato::kCrossMod, 0.7f);
    vibrato.setParameter(DoubleVibrato::kStereo, 1.0f);
    vibrato.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.5f, 2.0);
    const ModulationSignal out = rig.render(vibrato, input);
    EXPECT_EQ(out.left, input.left);
    EXPECT_EQ(out.right, input.right);
}

TEST(DoubleVibrato, ShallowDepthCrossfadesTheDrySignalIn)
{
    struct BypassCase {
        float depth;
        float bypass;
    };
    // The expected share is 1 − depth / 0.05, held at 0 from 5 % upwards: a depth of 0.01 gives 1
    // − 0.2 = 0.8, and 0.025 gives 0.5.
    const BypassCase cases[] = { { 0.0f, 1.0f }, { 0.01f, 0.8f }, { 0.025f, 0.5f }, { 0.05f, 0.0f }, { 0.5f, 0.0f } };
    for (const BypassCase& c : cases) {
        DoubleVibrato vibrato(nullptr, nullptr);
        vibrato.setParameter(DoubleVibrato::kDepth, c.depth);
        EXPECT_NEAR(vibrato.getBypassTarget(), c.bypass, 1e-6f) << c.depth;
    }
    // The hidden depth offset scales the depth before both rules.
    DoubleVibrato scaled(nullptr, nullptr);
    scaled.setParameter(DoubleVibrato::kDepth, 0.04f);
    scaled.setParameter(DoubleVibrato::kDepthOffset, 0.5f);
    // An offset of 0.5 halves the depth from 0.04 to 0.02, and 1 − 0.02 / 0.05 is 0.6. Unscaled,
    // the result would be 0.2.
    EXPECT_NEAR(scaled.getBypassTarget(), 0.6f, 1e-6f);
}

TEST(DoubleVibrato, ExternalRateModeRemapsTheFastRateAndStaysOn)
{
    DoubleVibrato vibrato(nullptr, nullptr);
    vibrato.setParameter(DoubleVibrato::kFastRate, 0.5f);
    // In the normal mode the rate is linear from 0.5 to 20, so the middle setting gives 10.25.
    EXPECT_FLOAT_EQ(vibrato.getFastRateTarget(), 0.5f + 19.5f * 0.5f);
    EXPECT_FALSE(vibrato.setData(fourCharCode("exfx"), nullptr, 0));
    EXPECT_FALSE(vibrato.setData(0, nullptr, 0));
    EXPECT_FALSE(vibrato.isExternalRate());
    EXPECT_TRUE(vibrato.setData(fourCharCode("exfr"), nullptr, 0));
    EXPECT_TRUE(vibrato.isExternalRate());
    for (const float v : { 0.0f, 0.5f, 1.0f }) {
        vibrato.setParameter(DoubleVibrato::kFastRate, v);
        // The external mode follows a square law instead, giving 0.2, 5.2 and 20.2 for the three
        // settings.
        EXPECT_FLOAT_EQ(vibrato.getFastRateTarget(), 20.0f * v * v + 0.2f) << v;
    }
    ModulationRig rig;
    vibrato.prepare(&rig.info);
    // Preparing must not clear the mode, or a host that prepares again would fall back to the
    // linear rate.
    EXPECT_TRUE(vibrato.isExternalRate());
}

TEST(DoubleVibrato, PrepareSizesOneSecondLinesAndTheRateSmoothing)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f }) {
        ModulationRig rig(rate);
        DoubleVibrato vibrato(nullptr, nullptr);
        vibrato.prepare(&rig.info);
        EXPECT_EQ(vibrato.getLineLength(), static_cast<std::size_t>(rate));
        // At 44.1 kHz this is about 881.1 samples, just under 20 ms.
        EXPECT_FLOAT_EQ(vibrato.getMaxExcursion(), 0.02f * 0.999f * rate);
        // The exponent rescales a per-sample factor of 0.999 at 48 kHz, so the smoothing lasts
        // equally long at each rate: the coefficient is 0.001 at 48 kHz and about 0.0005 at 96
        // kHz.
        EXPECT_NEAR(vibrato.getRateCoefficient(), 1.0 - std::pow(0.999, 48000.0 / rate), 2e-6) << rate;
    }
}

TEST(DoubleVibrato, PerSampleFormsReadTheirDelayFormulas)
{
    // A rising input makes the delayed read show its delay: y = x[n] − (D − 1) × step.
    struct PerSampleCase {
        const char* label;
        float balance;
        bool fastOnly;
    };
    const PerSampleCase cases[] = { { "fast wave", 0.0f, false }, { "slow wave", 1.0f, false },
                                    { "both waves", 0.5f, false }, { "fast only", 1.0f, true } };
    const float* table = TapeWobbleTable::values();
    for (const PerSampleCase& c : cases) {
        ModulationRig rig;
        DoubleVibrato vibrato(nullptr, nullptr);
        setUpVibrato(vibrato, rig, c.balance);
        const float excursion = 0.5f * vibrato.getMaxExcursion();
        // Both waves have full weight at balance 0.5, and moving towards one end fades the other
        // out: balance 0 gives fast 1 and slow 0, balance 1 gives fast 0 and slow 1. The fast-only
        // case at balance 1 therefore expects a constant delay of one sample.
        const float fastScale = excursion * (c.balance < 0.5f ? 1.0f : 2.0f - 2.0f * c.balance) * (6.0f / 7.325f);
        const float slowScale = excursion * (c.balance < 0.5f ? 2.0f * c.balance : 1.0f);
        float worst = 0.0f;
        for (int n = 0; n < 20000; ++n) {
            const float x = kVibratoRampStep * static_cast<float>(n);
            float left = x;
            float right = x;
            if (c.fastOnly)
                vibrato.processStereoSampleFastOnly(left, right);
            else
                vibrato.processStereoSample(left, right);
            // The phases read after the call must be the ones this delay was computed from.
            // Advancing them between the table read and the return would shift the expected value
            // by one step.
            const float d = vibrato.getDelay(0);
            float expected = DoubleVibrato::lfoAt(table, vibrato.getFastPhase()) * fastScale + 1.0f;
            if (!c.fastOnly)
                expected += DoubleVibrato::lfoAt(table, vibrato.getSlowPhase()) * slowScale;
            ASSERT_NEAR(d, expected, 1e-3f) << c.label << " at " << n;
            // Until more samples than the delay have gone in, the read still reaches back before
            // the first sample of the ramp, where the formula does not hold.
            if (static_cast<float>(n) > d + 1.0f) {
                worst = std::max(worst, std::fabs(left - (x - (d - 1.0f) * kVibratoRampStep)));
                ASSERT_EQ(left, right) << c.label;
            }
        }
        // With a ramp of 1e-3 per sample, 2e-5 stands for a fiftieth of a sample of delay error.
        EXPECT_LT(worst, 2e-5f) << c.label;
        // The fast-only form must leave the slow wave's phase where it started.
        if (c.fastOnly) {
            EXPECT_EQ(vibrato.getSlowPhase(), 0.0f);
        }
    }
}

TEST(DoubleVibrato, FullDepthBendsTheDelayWithinItsSpan)
{
    ModulationRig rig;
    DoubleVibrato vibrato(nullptr, nullptr);
    vibrato.setParameter(DoubleVibrato::kStereo, 1.0f);
    setUpVibrato(vibrato, rig, 0.5f);
    std::vector<float> left(128, 0.1f);
    std::vector<float> right(128, 0.1f);
    float* io[2] = { left.data(), right.data() };
    float lowest = 1e9f;
    float highest = 0.0f;
    float apart = 0.0f;
    // The buffers are processed in place, so each block takes the previous output as its input.
    // The delays are sampled once per block, over 256000 frames or about 5.8 seconds.
    for (int block = 0; block < 2000; ++block) {
        std::uint64_t flags = 0;
        vibrato.process(io, io, 128, &flags, 0);
        lowest = std::min(lowest, vibrato.getDelay(0));
        highest = std::max(highest, vibrato.getDelay(0));
        apart = std::max(apart, std::fabs(vibrato.getDelay(0) - vibrato.getDelay(1)));
        ASSERT_TRUE(std::isfinite(left[0]));
    }
    EXPECT_GE(lowest, 1.0f);
    EXPECT_LE(highest, 1.0f + 2.0f * 1.0005f * vibrato.getMaxExcursion());
    EXPECT_GT(highest - lowest, 0.3f * vibrato.getMaxExcursion());
    EXPECT_GT(apart, 0.1f * vibrato.getMaxExcursion()); // Stereo 100 %: the channels move apart
}

TEST(DoubleVibrato, DiffCrossModulationAddsTheDifference)
{
    // Depth well above 5 %, X-Mod 0, Diff, mix 1: the output is 2y − in; at X-Mod 1, y − in.
    for (const float crossMod : { 0.0f, 1.0f }) {
        ModulationRig rig;
        DoubleVibrato vibrato(nullptr, nullptr);
        DoubleVibrato plain(nullptr, nullptr);
        for (DoubleVibrato* v : { &vibrato, &plain }) {
            // The two instances are compared frame by frame, so they share drift and depth and
            // differ in the cross-modulation settings alone.
            v->setParameter(DoubleVibrato::kDrift, 0.0f);
            v->setParameter(DoubleVibrato::kDepth, 0.5f);
        }
        vibrato.setParameter(DoubleVibrato::kCrossModType, 1.0f);
        vibrato.setParameter(DoubleVibrato::kCrossMod, crossMod);
        vibrato.prepare(&rig.info);
        plain.prepare(&rig.info);
        const ModulationSignal input = rig.sine(440.0, 0.5f, 0.5);
        const ModulationSignal diff = rig.render(vibrato, input);
        const ModulationSignal wet = rig.render(plain, input); // y
        // For example, y = 0.3 and in = 0.2 must give 0.4 at X-Mod 0 and 0.1 at X-Mod 1.
        for (std::size_t n = 0; n < input.size(); n += 7)
            ASSERT_NEAR(diff.left[n], (crossMod == 0.0f ? 2.0f : 1.0f) * wet.left[n] - input.left[n], 1e-5f) << n;
    }
}

TEST(DoubleVibrato, AudioPathAllocatesNothing)
{
    ModulationRig rig;
    DoubleVibrato vibrato(nullptr, nullptr);
    vibrato.setParameter(DoubleVibrato::kDepth, 0.8f);
    vibrato.prepare(&rig.info);
    std::vector<float> left(128, 0.2f);
    std::vector<float> right(128, -0.2f);
    float* io[2] = { left.data(), right.data() };
    // Counting starts after the buffers and the first prepare, whose own allocations are allowed.
    CountingAllocator::Scope scope;
    for (int i = 0; i < DoubleVibrato::kNumParameters; ++i)
        vibrato.setParameter(i, 0.6f);
    for (int block = 0; block < 100; ++block) {
        std::uint64_t flags = 0;
        vibrato.process(io, io, 128, &flags, 0);
    }
    for (int n = 0; n < 1000; ++n) {
        vibrato.processStereoSample(left[0], right[0]);
        vibrato.processStereoSampleFastOnly(left[1], right[1]);
    }
    // Preparing again at an unchanged rate lies inside the counted scope, so it has to reuse the
    // memory it already holds.
    vibrato.prepare(&rig.info);
    EXPECT_EQ(scope.allocations(), 0u);
}
