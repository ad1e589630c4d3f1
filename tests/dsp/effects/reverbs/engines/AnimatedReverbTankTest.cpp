/*
 * Drives a tank of modulated allpass chains with silence, constants, an impulse and noise, and
 * checks its line lengths, filter values, modulation, fades and stability through getters and
 * output. Two kinds of change are told apart: size and diffusion wait for a block end and are
 * swapped in behind a fade, while modulation rate and depth wait for set points of the sweep. Many
 * sample counts therefore stop a run just before or just after such a point.
 */
#include "dsp/effects/reverbs/engines/AnimatedReverbTank.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

// A tank at the rate with the modulation given, cleared as its owner leaves it before a block.
void prepareAnimatedTank(AnimatedReverbTank& tank, float rate, float modRate, float modDepth, int row = 7)
{
    // Right after this helper the depth already reads as set, whereas a later setModulation on its
    // own is taken up only as the sweep moves on. The default row 7 gives all eight chains the
    // plain offset.
    tank.setSampleRate(rate);
    tank.setModulation(modRate, modDepth);
    tank.setModulationRouting(row);
    tank.clear();
}

// Runs blocks of silence (or a constant) of the given size and answers the block count.
void runAnimatedTankBlocks(AnimatedReverbTank& tank, int blocks, int blockSize, float input = 0.0f)
{
    std::vector<float> l(static_cast<std::size_t>(blockSize)), r(static_cast<std::size_t>(blockSize));
    for (int b = 0; b < blocks; ++b) {
        // process writes its output over its input, so both buffers are filled again for each
        // block; otherwise one block's output would become the next block's input.
        std::fill(l.begin(), l.end(), input);
        std::fill(r.begin(), r.end(), input);
        tank.process(l.data(), r.data(), blockSize);
    }
}

} // namespace

TEST(AnimatedReverbTank, LinesAndHeadroomFollowTheRate)
{
    AnimatedReverbTank tank;
    tank.setSampleRate(48000.0f);
    EXPECT_EQ(tank.getMaxModulation(), 1200);
    EXPECT_EQ(tank.chain(0).length(), 4609);
    EXPECT_EQ(tank.chain(7).length(), 1200 + 5179 + 2);
    EXPECT_NEAR(static_cast<double>(tank.allocatedFloats()), 260000.0, 1000.0);
    // At size 1 the longest stage of each chain leaves exactly the headroom free.
    for (int k = 0; k < AnimatedReverbTank::kChains; ++k)
        EXPECT_EQ(tank.chain(k).tap(5) + tank.getMaxModulation(), tank.chain(k).length() - 1) << k;

    AnimatedReverbTank low;
    AnimatedReverbTank reference;
    low.setSampleRate(22050.0f);
    reference.setSampleRate(32000.0f);
    EXPECT_FLOAT_EQ(low.getSampleRate(), 32000.0f);
    EXPECT_EQ(low.getMaxModulation(), reference.getMaxModulation());
    EXPECT_EQ(low.getMaxModulation(), 800);
    for (int k = 0; k < AnimatedReverbTank::kChains; ++k) {
        EXPECT_EQ(low.chain(k).length(), reference.chain(k).length()) << k;
        for (int s = 0; s < ModulatedAllpassChain::kStages; ++s) {
            EXPECT_EQ(low.chain(k).tap(s), reference.chain(k).tap(s)) << k << "/" << s;
            EXPECT_FLOAT_EQ(low.chain(k).coefficient(s), reference.chain(k).coefficient(s));
        }
    }
    // Each pair is tied together: lowpass B is (1 - A) / 2, here (1 - 0.969067) / 2 = 0.0154665,
    // and highpass B is (1 + A) / 2, here (1 - 0.72654) / 2 = 0.13673.
    EXPECT_NEAR(low.getLowpassA(), 0.969067f, 1e-5f);
    EXPECT_NEAR(low.getLowpassB(), 0.0154663f, 1e-6f);
    EXPECT_NEAR(low.getHighpassA(), -0.72654f, 1e-5f);
    EXPECT_NEAR(low.getHighpassB(), 0.13673f, 1e-5f);
    EXPECT_FLOAT_EQ(low.getFeedbackGain(), 0.35f);
    EXPECT_FLOAT_EQ(low.chain(3).coefficient(0), 0.8f);
    EXPECT_FLOAT_EQ(low.chain(3).coefficient(5), 0.3f);
}

TEST(AnimatedReverbTank, SettingsAreSetOnceAndReusedLinesAreNotReallocated)
{
    AnimatedReverbTank tank;
    tank.setSampleRate(48000.0f);
    CountingAllocator::Scope counting;
    tank.setSampleRate(48000.0f);
    prepareAnimatedTank(tank, 48000.0f, 1.0f, 0.5f);
    tank.setSize(0.3f);
    tank.setDiffusion(0.2f);
    tank.setFeedback(0.9f);
    // Plain arrays instead of runAnimatedTankBlocks, whose vectors would allocate inside the
    // counted scope.
    float left[64];
    float right[64];
    for (int b = 0; b < 4; ++b) {
        std::fill(std::begin(left), std::end(left), 0.1f);
        std::fill(std::begin(right), std::end(right), 0.1f);
        tank.process(left, right, 64);
    }
    EXPECT_EQ(counting.allocations(), 0u);
}

TEST(AnimatedReverbTank, SizeZeroStillDelaysEveryStageAndTheFadeAppliesIt)
{
    AnimatedReverbTank tank;
    prepareAnimatedTank(tank, 48000.0f, 1.0f, 0.0f);
    tank.setSize(0.0f);
    // The new size arrives only after a fade-out, so blocks run until nothing is pending or
    // fading. The limit of 200 blocks, about 267 ms, ends the loop in any case.
    for (int b = 0; b < 200 && (tank.hasPendingChange() || tank.isFading()); ++b)
        runAnimatedTankBlocks(tank, 1, 64);
    EXPECT_FALSE(tank.hasPendingChange());
    EXPECT_FLOAT_EQ(tank.getSize(), 0.0f);
    for (int k = 0; k < AnimatedReverbTank::kChains; ++k)
        for (int s = 0; s < ModulatedAllpassChain::kStages; ++s)
            EXPECT_GE(tank.chain(k).tap(s), 1) << k << "/" << s;
    EXPECT_EQ(tank.chain(0).tap(0), 5);  // trunc(487.1 × 0.01) + 1
    EXPECT_EQ(tank.chain(7).tap(5), 52); // trunc(5179.8 × 0.01) + 1
}

TEST(AnimatedReverbTank, RoutingRowsChooseWhichChainsTakeTheOffsetOrItsInverse)
{
    // entries holds what each chain takes: 0 for no offset, 1 for the offset, 2 for the inverse,
    // which is the smoothed depth minus the offset.
    struct AnimatedRoutingCase {
        int row;
        int entries[8];
    };
    const AnimatedRoutingCase cases[] = {
        { 0, { 1, 0, 0, 0, 0, 0, 0, 0 } },
        { 7, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { 8, { 1, 2, 2, 1, 1, 2, 2, 1 } },
    };
    for (const AnimatedRoutingCase& c : cases) {
        AnimatedReverbTank tank;
        prepareAnimatedTank(tank, 48000.0f, 2.0f, 0.05f, c.row);
        // A quarter of the rise: the offset is low, the inverse high.
        runAnimatedTankBlocks(tank, 1, 3000);
        ASSERT_GT(tank.getModOffset(), 1.0f);
        const float offset = std::clamp(tank.getModOffset(), 0.0f, 1199.0f);
        const float inverse = std::clamp(tank.getSmoothedDepth() - offset, 0.0f, 1199.0f);
        // The gap keeps the comparison telling: with offset and inverse close together, a chain
        // given the wrong one could still pass.
        ASSERT_GT(inverse, offset + 100.0f);
        for (int k = 0; k < 8; ++k) {
            const float expected = c.entries[k] == 0 ? 0.0f : (c.entries[k] == 1 ? offset : inverse);
            EXPECT_FLOAT_EQ(tank.getChainOffset(k), expected) << "row " << c.row << " chain " << k;
        }
    }
}

TEST(AnimatedReverbTank, TheOffsetRisesAndFallsOnceAPeriodWithDepthShrinkingWithTheSquareRootOfTheRate)
{
    AnimatedReverbTank tank;
    prepareAnimatedTank(tank, 48000.0f, 1.0f, 1.0f);
    EXPECT_EQ(tank.getModDepth(), 24000); // √1 × 1 × 24000, beyond the headroom
    AnimatedReverbTank faster;
    prepareAnimatedTank(faster, 48000.0f, 4.0f, 0.05f);
    EXPECT_EQ(faster.getModDepth(), 600); // √4 × 0.05 × 24000 / 4
    float highest = 0.0f;
    float lowestAfterPeak = 1e9f;
    // One-sample blocks let the offset be read after each sample. At 4 Hz it rises for 6000
    // samples and falls for 6000, so the minimum is gathered only past sample 6500; the low start
    // of the rise would otherwise hide a fall that stops short of 0.
    std::vector<float> l(1), r(1);
    for (int i = 0; i < 12000; ++i) { // one period at 4 Hz
        faster.process(l.data(), r.data(), 1);
        highest = std::max(highest, faster.getModOffset());
        if (i > 6500)
            lowestAfterPeak = std::min(lowestAfterPeak, faster.getModOffset());
    }
    EXPECT_NEAR(highest, 600.0f, 2.0f);
    EXPECT_NEAR(lowestAfterPeak, 0.0f, 2.0f);
}

TEST(AnimatedReverbTank, DepthZeroLeavesTheOffsetAtZeroAndTheInverseGlidesDown)
{
    AnimatedReverbTank tank;
    prepareAnimatedTank(tank, 48000.0f, 4.0f, 0.05f, 8);
    EXPECT_EQ(tank.getModDepth(), 600);
    // Without a clear, the depth of 600 stays in force until the running sweep ends after 48000 /
    // 4 = 12000 samples. The two runs below stop at 11990 and 12010, on either side of that point.
    tank.setModulation(4.0f, 0.0f);
    // The new depth is taken when the offset is back at 0, one period later.
    runAnimatedTankBlocks(tank, 1, 11990);
    EXPECT_EQ(tank.getModDepth(), 600);
    runAnimatedTankBlocks(tank, 1, 20);
    EXPECT_EQ(tank.getModDepth(), 0);
    const float startDepth = tank.getSmoothedDepth();
    EXPECT_GT(startDepth, 590.0f);
    std::vector<float> l(1), r(1);
    // With the offset at 0, row 8 gives chain 1 the whole smoothed depth as its inverse. That
    // falls by 0.1 a sample, so 600 takes about 6000 samples to die away instead of moving the
    // chain's delay in one jump.
    for (int i = 0; i < 100; ++i) {
        const float before = tank.getSmoothedDepth();
        tank.process(l.data(), r.data(), 1);
        EXPECT_EQ(tank.getModOffset(), 0.0f);
        EXPECT_NEAR(before - tank.getSmoothedDepth(), 0.1f, 1e-3f);
        EXPECT_FLOAT_EQ(tank.getChainOffset(1), tank.getSmoothedDepth());
    }
    runAnimatedTankBlocks(tank, 1, 6000);
    EXPECT_NEAR(tank.getSmoothedDepth(), 0.0f, 0.1f);
    EXPECT_EQ(tank.getModOffset(), 0.0f);
    for (int k = 0; k < 8; ++k)
        EXPECT_LT(tank.getChainOffset(k), 0.1f) << k;
}

TEST(AnimatedReverbTank, ANewRateIsTakenAtTheNextHalfCycleAndTheFallStillEndsAtZero)
{
    AnimatedReverbTank tank;
    prepareAnimatedTank(tank, 48000.0f, 4.0f, 0.05f);
    runAnimatedTankBlocks(tank, 1, 3000); // a quarter period: rising
    // Rate and depth are taken at different points. The increment changes at the top, after 24000
    // / 4 = 6000 samples. The depth for 8 Hz would be √8 × 0.05 × 24000 / 8, about 424, yet 600
    // must stay until the offset is back at 0, since a swap at the top would make the offset jump.
    tank.setModulation(8.0f, 0.05f);
    EXPECT_FLOAT_EQ(tank.getModIncrement(), 4.0f / 24000.0f);
    runAnimatedTankBlocks(tank, 1, 3010); // past the top
    EXPECT_FLOAT_EQ(tank.getModIncrement(), 8.0f / 24000.0f);
    EXPECT_EQ(tank.getModDepth(), 600);
    // The fall now lasts half as long and still ends at 0.
    float lowest = 1e9f;
    std::vector<float> l(1), r(1);
    for (int i = 0; i < 2990; ++i) {
        tank.process(l.data(), r.data(), 1);
        lowest = std::min(lowest, tank.getModOffset());
    }
    EXPECT_NEAR(lowest, 0.0f, 2.0f);
    EXPECT_GT(lowest, -2.0f);
}

TEST(AnimatedReverbTank, StructuralChangesWaitForTheBlockEndAndFadeAboutTwentyMilliseconds)
{
    constexpr float kAnimatedFadeRate = 48000.0f;
    constexpr int kAnimatedFadeBlock = 32;
    AnimatedReverbTank tank;
    prepareAnimatedTank(tank, kAnimatedFadeRate, 1.0f, 0.0f);
    runAnimatedTankBlocks(tank, 2, kAnimatedFadeBlock, 0.1f);
    tank.setDiffusion(0.3f);
    tank.setDiffusion(0.6f);
    // The setters only note a request. The fade starts at the end of the next processed block, and
    // of two requests made before it only the last, 0.6, is taken up.
    EXPECT_FALSE(tank.isFading());
    runAnimatedTankBlocks(tank, 1, kAnimatedFadeBlock, 0.1f);
    EXPECT_FLOAT_EQ(tank.getDiffusion(), 1.0f); // the rest of that block unchanged
    EXPECT_TRUE(tank.isFading());
    EXPECT_TRUE(tank.isFadingOut());
    int fadeOutBlocks = 0;
    while (tank.isFadingOut() && fadeOutBlocks < 1000) {
        EXPECT_FLOAT_EQ(tank.getDiffusion(), 1.0f);
        runAnimatedTankBlocks(tank, 1, kAnimatedFadeBlock, 0.1f);
        ++fadeOutBlocks;
    }
    EXPECT_FLOAT_EQ(tank.getDiffusion(), 0.6f); // the last value requested
    EXPECT_FLOAT_EQ(tank.chain(2).coefficient(0), 0.8f * 0.6f);
    const double fadeOutMs = 1000.0 * fadeOutBlocks * kAnimatedFadeBlock / kAnimatedFadeRate;
    // 20 ms at 48000 Hz is 960 samples, or 30 blocks of 32. The count moves in steps of 0.67 ms,
    // so the tolerance allows about two blocks either way.
    EXPECT_NEAR(fadeOutMs, 20.0, 1.5);
    int fadeInBlocks = 0;
    while (tank.isFading() && fadeInBlocks < 1000) {
        runAnimatedTankBlocks(tank, 1, kAnimatedFadeBlock, 0.1f);
        ++fadeInBlocks;
    }
    EXPECT_NEAR(1000.0 * fadeInBlocks * kAnimatedFadeBlock / kAnimatedFadeRate, 20.0, 1.5);
    EXPECT_FALSE(tank.hasPendingChange());
}

TEST(AnimatedReverbTank, AnImpulseRingsOutOnBothSidesAndNoiseStaysBounded)
{
    AnimatedReverbTank tank;
    prepareAnimatedTank(tank, 44100.0f, 0.5f, 1.0f, 8);
    tank.setFeedback(1.0f);
    tank.setLowTilt(1.0f);
    tank.setHighTilt(0.0f);
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    l[0] = 1.0f;
    tank.process(l.data(), r.data(), 44100);
    double energyL = 0.0, energyR = 0.0;
    for (std::size_t i = 22050; i < l.size(); ++i) {
        energyL += l[i] * l[i];
        energyR += r[i] * r[i];
    }
    EXPECT_GT(energyL, 1e-6);
    EXPECT_GT(energyR, 1e-6);
    unsigned seed = 1;
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b) {
        for (std::size_t i = 0; i < l.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits; dividing by 2^23 and taking away 1 maps them to the range
            // from -1 to just under 1.
            l[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            r[i] = -l[i];
        }
        tank.process(l.data(), r.data(), 44100);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // The peak alone would miss a NaN: comparisons with NaN are false, so std::max(peak,
            // NaN) keeps the old peak.
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            peak = std::max(peak, std::max(std::fabs(l[i]), std::fabs(r[i])));
        }
    }
    EXPECT_LT(peak, 100.0f);
}
