/*
 * Measures the two phasers from outside, by rendering sines and noise, and through getters for
 * control period, sweep range and feedback. Notch tests set depth and feedback to zero so that the
 * filter stands still, then step a sine through the spectrum and look for minima in the output
 * level. The VintagePhaser tests mostly compare getters with a table of values per model.
 */
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintagePhaser.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The level in dB of the phaser's left output for a sine at hz, once settled.
double phaserLevelDb(Phaser& phaser, ModulationRig& rig, double hz)
{
    // The phaser is not reset between frequencies, so the first half of each render, which still
    // holds the change from the last sine, is left out of the measurement.
    const ModulationSignal out = rig.render(phaser, rig.sine(hz, 0.5f, 0.25));
    const std::size_t n = out.size();
    // The level is absolute: a sine of amplitude 0.5 passed unchanged reads about −9 dB. The small
    // addend keeps the logarithm finite for pure silence, at −240 dB.
    return 20.0 * std::log10(rmsLinear(out.left, n / 2, n) + 1e-12);
}

} // namespace

// ---- Phaser

TEST(Phaser, TheControlPeriodScalesWithTheRate)
{
    struct PeriodCase {
        float rate;
        int period;
    };
    // The period is 16 samples at 44100 Hz, scaled by the rate and cut to a whole number: 96000 Hz
    // gives 34.8 and so 34, not 35.
    for (const PeriodCase& c : { PeriodCase { 44100.0f, 16 }, PeriodCase { 48000.0f, 17 }, PeriodCase { 96000.0f, 34 } }) {
        ModulationRig rig(c.rate);
        Phaser phaser(nullptr, nullptr);
        phaser.prepare(&rig.info);
        EXPECT_EQ(phaser.getControlPeriod(), c.period) << c.rate;
    }
}

// At rest (no depth, no feedback) each pair of allpass poles cuts one notch deeper than 20 dB
// into the spectrum between 20 Hz and 20 kHz: 2, 4, 6 (the default) and 8 poles give 1 to 4.
TEST(Phaser, EachPairOfPolesCutsOneNotchAndTheDefaultCutsThree)
{
    constexpr double kNotchDb = -20.0;
    constexpr double kSweepStep = 1.03;
    struct Case {
        float poles; // < 0 keeps the default
        int notches;
    };
    const Case cases[] = { { 0.0f, 1 }, { 1.0f / 3.0f, 2 }, { -1.0f, 3 }, { 1.0f, 4 } };
    for (const Case& c : cases) {
        ModulationRig rig;
        Phaser phaser(nullptr, nullptr);
        phaser.setParameter(Phaser::kDepth, 0.0f);
        phaser.setParameter(Phaser::kFeedback, 0.0f);
        if (c.poles >= 0.0f)
            phaser.setParameter(Phaser::kPoles, c.poles);
        phaser.prepare(&rig.info);
        std::vector<double> levels;
        for (double hz = 20.0; hz < 20000.0; hz *= kSweepStep)
            levels.push_back(phaserLevelDb(phaser, rig, hz));
        int notches = 0;
        // A notch is a local minimum below the limit. Being strict on the left and not on the
        // right counts a bottom of two equal levels once. The first and last frequencies have only
        // one neighbour and are not tested.
        for (std::size_t i = 1; i + 1 < levels.size(); ++i)
            if (levels[i] < kNotchDb && levels[i] < levels[i - 1] && levels[i] <= levels[i + 1])
                ++notches;
        EXPECT_EQ(notches, c.notches) << c.poles;
    }
    Phaser phaser(nullptr, nullptr);
    phaser.setParameter(Phaser::kFeedback, 1.0f);
    EXPECT_FLOAT_EQ(phaser.getFeedbackTarget(), 0.92f);
}

TEST(Phaser, AtDepthZeroTheNotchSitsAtTheCentreFrequency)
{
    for (const float centre : { 0.5f, 0.25f }) {
        ModulationRig rig;
        Phaser phaser(nullptr, nullptr);
        phaser.setParameter(Phaser::kDepth, 0.0f);
        phaser.setParameter(Phaser::kFeedback, 0.0f);
        phaser.setParameter(Phaser::kCentre, centre);
        phaser.prepare(&rig.info);
        // Centre runs exponentially from 100 Hz: 0.5 gives 1000 Hz and 0.25 about 316 Hz.
        const double expected = 100.0 * std::pow(100.0, centre);
        double lowest = 1e9;
        double at = 0.0;
        // With six poles, a quarter turn in each stage adds up to one and a half turns, which puts
        // the filtered signal in antiphase with the dry one. This window around the centre
        // searches for that notch in steps of 1 %.
        for (double hz = expected * 0.7; hz < expected * 1.4; hz *= 1.01) {
            const double db = phaserLevelDb(phaser, rig, hz);
            if (db < lowest) {
                lowest = db;
                at = hz;
            }
        }
        // c = 1 − ω puts each stage's quarter turn a little above ω; 8 % at 1 kHz, less below.
        EXPECT_NEAR(at, expected, expected * 0.08) << centre;
        EXPECT_LT(lowest, -30.0) << centre;
    }
}

TEST(Phaser, MixZeroWithTwoOrFourPolesPassesTheInput)
{
    ModulationRig rig;
    const ModulationSignal in = rig.noise(0.5f, 0.5);
    for (const float poles : { 0.0f, 1.0f / 3.0f }) {
        Phaser phaser(nullptr, nullptr);
        phaser.setParameter(Phaser::kPoles, poles);
        phaser.setParameter(Phaser::kMix, 0.0f);
        phaser.prepare(&rig.info);
        // The test covers two and four poles only, so a pole value that picked more would make the
        // exact comparison below meaningless.
        ASSERT_LE(phaser.getPoleCount(), 4);
        const ModulationSignal out = rig.render(phaser, in);
        EXPECT_EQ(out.left, in.left) << poles;
        EXPECT_EQ(out.right, in.right) << poles;
    }
}

TEST(Phasers, FullDepthAtLowRatesStaysFiniteAndBounded)
{
    for (const float rate : { 22050.0f, 11025.0f }) {
        ModulationRig rig(rate);
        Phaser phaser(nullptr, nullptr);
        phaser.setParameter(Phaser::kDepth, 1.0f);
        phaser.setParameter(Phaser::kFeedback, 1.0f);
        phaser.setParameter(Phaser::kRate, 1.0f);
        phaser.prepare(&rig.info);
        // peak() returns infinity for a NaN, so this one bound checks for finite output as well as
        // for level, over ten seconds at the fastest rate setting.
        EXPECT_LT(rig.render(phaser, rig.noise(0.5f, 10.0)).peak(), 20.0f) << rate;

        VintagePhaser vintage(nullptr, nullptr);
        vintage.setParameter(VintagePhaser::kDepth, 1.0f);
        vintage.setParameter(VintagePhaser::kFeedback, 1.0f);
        // At 44100 Hz this model's sweep reaches 8995 Hz at full depth, which lies above the
        // 5512.5 Hz that a rate of 11025 Hz can carry.
        vintage.setParameter(VintagePhaser::kModel, 0.0f);
        vintage.prepare(&rig.info);
        EXPECT_LT(rig.render(vintage, rig.noise(0.5f, 10.0)).peak(), 20.0f) << rate;
    }
}

// ---- VintagePhaser

TEST(VintagePhaser, EachModelSweepsItsOwnRangeByDepth)
{
    struct RangeCase {
        float model;
        float depth;
        float lowHz;
        float highHz;
    };
    // At depth zero the sweep stands on one frequency. At half depth the low edge is the geometric
    // mean of its outer values, such as √(2399 · 316) ≈ 871. The high edge follows the same rule
    // for the second and third models, √(479 · 6918) ≈ 1820, but not for the first and fourth.
    const RangeCase cases[] = {
        { 0.0f, 0.0f, 2399.0f, 2399.0f }, { 0.0f, 0.5f, 871.0f, 5302.0f }, { 0.0f, 1.0f, 316.0f, 8995.0f },
        { 1.0f / 3.0f, 0.0f, 479.0f, 479.0f }, { 1.0f / 3.0f, 0.5f, 219.0f, 1820.0f }, { 1.0f / 3.0f, 1.0f, 100.0f, 6918.0f },
        { 0.67f, 0.0f, 1000.0f, 1000.0f }, { 0.67f, 0.5f, 398.0f, 2630.0f }, { 0.67f, 1.0f, 158.0f, 6918.0f },
        { 1.0f, 0.0f, 3467.0f, 3467.0f }, { 1.0f, 0.5f, 955.0f, 5623.0f }, { 1.0f, 1.0f, 263.0f, 6607.0f },
    };
    ModulationRig rig;
    for (const RangeCase& c : cases) {
        VintagePhaser phaser(nullptr, nullptr);
        phaser.setParameter(VintagePhaser::kModel, c.model);
        phaser.setParameter(VintagePhaser::kDepth, c.depth);
        phaser.prepare(&rig.info);
        EXPECT_NEAR(phaser.getLowestHz(), c.lowHz, 1.0f) << phaser.getModel() << " at " << c.depth;
        EXPECT_NEAR(phaser.getHighestHz(), c.highHz, 1.0f) << phaser.getModel() << " at " << c.depth;
    }
}

TEST(VintagePhaser, FeedbackLawsDifferByModel)
{
    struct FeedbackCase {
        float model;
        float atZero;
        float atFull;
    };
    // The first and third models share one law, and the fourth is the only one whose feedback
    // turns positive.
    const FeedbackCase cases[] = { { 0.0f, -0.1f, -0.64f }, { 1.0f / 3.0f, 0.0f, -0.9f }, { 0.67f, -0.1f, -0.64f }, { 1.0f, 0.0f, 0.8f } };
    ModulationRig rig;
    for (const FeedbackCase& c : cases) {
        VintagePhaser phaser(nullptr, nullptr);
        phaser.setParameter(VintagePhaser::kModel, c.model);
        phaser.prepare(&rig.info);
        // Feedback has not been set yet, so this reads the value at the parameter's default. The
        // new setting below shows in the getter without another prepare() or render.
        EXPECT_NEAR(phaser.getModelFeedback(), c.atZero, 1e-6f) << c.model;
        phaser.setParameter(VintagePhaser::kFeedback, 1.0f);
        EXPECT_NEAR(phaser.getModelFeedback(), c.atFull, 1e-6f) << c.model;
    }
}

TEST(VintagePhaser, TheDefaultModelIsNinetyAndTheControlPeriodStaysAt64)
{
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f }) {
        ModulationRig rig(rate);
        VintagePhaser phaser(nullptr, nullptr);
        phaser.prepare(&rig.info);
        EXPECT_EQ(phaser.getModel(), VintagePhaser::kNinety);
        // Unlike the Phaser's, this period is a fixed number of samples, so its duration shrinks
        // with the rate: about 1.45 ms at 44100 Hz and 0.33 ms at 192000 Hz.
        EXPECT_EQ(phaser.getControlPeriod(), 64);
    }
}

TEST(VintagePhaser, PhaseModeAtZeroDegreesGivesBothChannelsTheSameSweep)
{
    ModulationRig rig;
    VintagePhaser phaser(nullptr, nullptr);
    phaser.prepare(&rig.info);
    // Offset 2 units: the right phase is the left one up to rounding.
    EXPECT_LT(rig.render(phaser, rig.monoNoise(0.5f, 0.5)).channelDifference(), 1e-4f);
    // With the offset at full the channels must part, which shows that the small difference above
    // comes from the default offset.
    VintagePhaser apart(nullptr, nullptr);
    apart.setParameter(VintagePhaser::kOffset, 1.0f);
    apart.prepare(&rig.info);
    EXPECT_GT(rig.render(apart, rig.monoNoise(0.5f, 0.5)).channelDifference(), 0.01f);
}
