/*
 * Checks the knob filter from its lookup tables up to its sound. The static tables are compared
 * with their formulas first. The other tests prepare a filter with prepareAsOwner, set the knob or
 * resonance, and push noise through it with run until the glides end, then read back cutoffs,
 * gains, coefficients and design counts. Mode and bypass flags change at the setter call, while
 * cutoff and levels move only as samples are processed, which decides where the expectations
 * stand.
 */
#include "dsp/filters/sections/DJFilter.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using Ysk::Z5M::DJFilter;
using namespace Felu::Test::Blocks;

namespace {

// Holds copies of two low-pass coefficients, so that a later comparison sees the values from
// before the change.
struct StereoCoefficients {
    float b0;
    float a1;
};

namespace DJFilterTestHelpers {
constexpr float kRate = 44100.0f;
} // namespace DJFilterTestHelpers

// The owners' prepare sequence.
void prepareAsOwner(DJFilter& filter, float rate = DJFilterTestHelpers::kRate)
{
    // The knob position is left alone, so a new filter keeps its initial one, which the tests find
    // on the high-pass side at 60 Hz.
    filter.setSampleRate(rate);
    filter.setResonance(0.0f);
    filter.setBypass(false);
    filter.setKeepEngaged(false);
}

// Runs frames of stereo noise; returns the last block's left output.
std::vector<float> run(DJFilter& filter, std::size_t frames, std::uint32_t seed = kNoiseSeed)
{
    // The channels get different seeds so that they differ. With the default seed a repeated call
    // plays the same noise again.
    std::vector<float> left = noise(frames, seed);
    std::vector<float> right = noise(frames, seed + 1);
    float* channels[2] = {left.data(), right.data()};
    filter.process(channels, channels, static_cast<std::int64_t>(frames));
    return left;
}

} // namespace

TEST(DJFilter, CutoffTableFollowsItsGeometricSeries)
{
    const float start[] = {60, 63, 66, 69, 72, 75, 79, 82, 86, 90};
    // Entry i is 60 x 1.04641^i rounded to a whole number: entry 1 is 62.78, so 63, and entry 2 is
    // 65.70, so 66.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(DJFilter::cutoffAt(i), start[i]) << i;
    const float end[] = {15198, 15903, 16641, 17414, 18222, 20000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(DJFilter::cutoffAt(122 + i), end[i]) << i;
    EXPECT_EQ(DJFilter::cutoffAt(64), 1094.0f);
    EXPECT_EQ(DJFilter::cutoffAt(99), 5354.0f);
    EXPECT_EQ(DJFilter::cutoffAt(106), 7355.0f);
    // Stops before entry 127, which is set to 20000 where the series would give about 19068.
    for (int i = 0; i < 127; ++i) {
        if (i != 99 && i != 106) { // the two entries set apart from the series
            EXPECT_EQ(DJFilter::cutoffAt(i), std::round(60.0 * std::pow(1.04641, i))) << i;
        }
    }
}

TEST(DJFilter, QTableRunsInSixteenEqualSteps)
{
    // Sixteen entries span fifteen intervals, so one step is 2.3 / 15, about 0.153; entry 3 is 0.7
    // + 0.46 = 1.16.
    for (int i = 0; i < DJFilter::kQCount; ++i)
        EXPECT_NEAR(DJFilter::qAt(i), 0.7 + 2.3 * i / 15.0, 1e-6) << i;
    EXPECT_FLOAT_EQ(DJFilter::qAt(15), 3.0f);
}

TEST(DJFilter, AfterTheOwnersPrepareTheHighPassRunsFullyWet)
{
    DJFilter filter;
    prepareAsOwner(filter);
    EXPECT_FALSE(filter.isBypassed());
    EXPECT_FALSE(filter.isLowPassMode());
    EXPECT_EQ(filter.getHighPassCutoff(), 60.0f);
    EXPECT_FLOAT_EQ(filter.getQ(), 0.7f);
    // The wet level moves only while samples are processed, so it can be read as settled only
    // after this run.
    run(filter, 20000);
    EXPECT_TRUE(filter.getWet().isSettled());
    EXPECT_EQ(filter.getWet().getCurrent(), 1.0f);
    // A high-pass: the numerator vanishes at DC.
    const auto& h = filter.getHighPassSection();
    EXPECT_NEAR(static_cast<double>(h.b0) + h.b1 + h.b2, 0.0, 1e-6);
}

TEST(DJFilter, KnobPositionsSelectSideCutoffAndLevel)
{
    { // 0: low-pass at 60 Hz, fading to silence.
        DJFilter filter;
        prepareAsOwner(filter);
        filter.setPosition(0.0f);
        EXPECT_TRUE(filter.isLowPassMode());
        const auto out = run(filter, 20000);
        EXPECT_EQ(filter.getLowPassCutoff(), 60.0f);
        EXPECT_EQ(filter.getOutputGain().getCurrent(), 0.0f);
        EXPECT_EQ(out.back(), 0.0f);
        // 0.002: 63 Hz, the output comes back.
        filter.setPosition(0.002f);
        const auto back = run(filter, 20000);
        EXPECT_EQ(filter.getLowPassCutoff(), 63.0f);
        EXPECT_EQ(filter.getOutputGain().getCurrent(), 1.0f);
        EXPECT_NE(back.back(), 0.0f);
    }
    { // 1.0 behaves as 0.992.
        DJFilter filter;
        prepareAsOwner(filter);
        filter.setPosition(1.0f);
        run(filter, 20000);
        // On the upper side the position is 2 x knob - 1, and 2 x 0.992 - 1 = 0.984. Since 127 x
        // 0.984 = 124.97 rounds to 125, the knob at its top stops two entries short of the table's
        // end.
        EXPECT_FLOAT_EQ(filter.getHighPassPosition(), 0.984f);
        EXPECT_EQ(filter.getHighPassCutoff(), 17414.0f);
        EXPECT_EQ(filter.getHighPassCutoff(), DJFilter::cutoffAt(125));
        EXPECT_EQ(filter.getOutputGain().getCurrent(), 1.0f);
    }
    { // 0.5: dry; once settled a bit-exact copy.
        DJFilter filter;
        prepareAsOwner(filter);
        // Makes the filter wet first, so that the move to the centre has something to fade out.
        filter.setPosition(0.8f);
        run(filter, 20000);
        filter.setPosition(0.5f);
        // The flag flips with the setter, but the wet level still has to fade; comparing bits
        // before it settles would catch a mix of dry and filtered sound.
        EXPECT_TRUE(filter.isBypassed());
        run(filter, 20000);
        ASSERT_TRUE(filter.getWet().isSettled());
        std::vector<float> left = noise(1024, 7), right = noise(1024, 8);
        // Separate outputs leave the inputs untouched as the reference for the comparison.
        std::vector<float> outL(1024), outR(1024);
        const float* in[2] = {left.data(), right.data()};
        float* out[2] = {outL.data(), outR.data()};
        filter.process(const_cast<float* const*>(in), out, 1024);
        EXPECT_EQ(outL, left);
        EXPECT_EQ(outR, right);
    }
}

TEST(DJFilter, FullResonanceChangesOnlyTheActiveSide)
{
    DJFilter filter;
    prepareAsOwner(filter);
    const StereoCoefficients before{filter.getLowPassSection().b0, filter.getLowPassSection().a1};
    const float hpBefore = filter.getHighPassSection().a2;
    // No processing is needed: a resonance change redesigns the active side at once. After the
    // prepare that is the high-pass.
    filter.setResonance(1.0f);
    EXPECT_FLOAT_EQ(filter.getQ(), 3.0f);
    EXPECT_NE(filter.getHighPassSection().a2, hpBefore);
    EXPECT_EQ(filter.getLowPassSection().b0, before.b0);
    EXPECT_EQ(filter.getLowPassSection().a1, before.a1);
    // The high-pass now has a resonant peak of about Q at its cutoff.
    const auto& s = filter.getHighPassSection();
    // Evaluates the transfer function on the unit circle at 60 Hz. The feedback coefficients are
    // stored with the sign that adds them to the output, hence the minus signs in the denominator.
    // Doubles matter because at so low a frequency its terms nearly cancel.
    const double w = 2.0 * 3.14159265358979 * 60.0 / DJFilterTestHelpers::kRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    const double mag = std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 - a1 * z1 - a2 * z2));
    EXPECT_NEAR(mag, 3.0, 0.01);
}

TEST(DJFilter, KnobMoveReachesItsFinalPositionAfterRampLengthPlusOneUpdates)
{
    DJFilter filter;
    prepareAsOwner(filter);
    // Lets the knob settle at 0.2 first, so the next move begins a glide from rest.
    filter.setPosition(0.2f);
    run(filter, 20000);
    filter.setPosition(0.3f);
    EXPECT_EQ(filter.getRampLength(), 8820);
    // Two updates per stereo frame: 4410 frames are 8820 updates, one short of the end.
    run(filter, 4410);
    EXPECT_NE(filter.getLowPassPosition(), 0.6f);
    std::vector<float> l{0.1f}, r{0.1f};
    float* ch[2] = {l.data(), r.data()};
    // This frame adds updates 8821 and 8822. The first of them lands exactly on 2 x 0.3 = 0.6, and
    // the second must leave it there.
    filter.process(ch, ch, 1);
    EXPECT_EQ(filter.getLowPassPosition(), 0.6f);
    // 127 x 0.6 = 76.2, which rounds to entry 76.
    EXPECT_EQ(filter.getLowPassCutoff(), DJFilter::cutoffAt(76));
}

TEST(DJFilter, FullSweepDesignsEachSideAtMostOncePerTableEntry)
{
    DJFilter filter;
    prepareAsOwner(filter);
    // Read after the prepare, so designs made there do not count towards the sweep.
    const auto lowStart = filter.getLowPassDesignCount();
    filter.setPosition(0.0f);
    run(filter, 20000);
    // A glide passes many samples within one table entry, so the bound of 128 holds only if a new
    // design waits for the entry to change. The lower bound shows that the sweep really steps
    // through the table and does not jump to its end.
    EXPECT_LE(filter.getLowPassDesignCount() - lowStart, 128);
    EXPECT_GT(filter.getLowPassDesignCount() - lowStart, 64);
    const auto highStart = filter.getHighPassDesignCount();
    filter.setPosition(1.0f);
    run(filter, 20000);
    EXPECT_LE(filter.getHighPassDesignCount() - highStart, 128);
    EXPECT_GT(filter.getHighPassDesignCount() - highStart, 64);
    filter.setPosition(0.506f);
    run(filter, 20000);
    // The count still starts at highStart, so it covers the way up and the way back: two passes of
    // at most 128 designs.
    EXPECT_LE(filter.getHighPassDesignCount() - highStart, 2 * 128);
}

TEST(DJFilter, SwitchingSidesCrossfadesWithoutJumps)
{
    DJFilter filter;
    prepareAsOwner(filter);
    filter.setPosition(0.9f);
    run(filter, 20000);
    // Crosses from the high-pass to the low-pass side, which starts the crossfade in the setter.
    filter.setPosition(0.1f);
    EXPECT_FALSE(filter.getCrossfade().isSettled());
    std::vector<float> tone(4000), right(4000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = right[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265 * 1000.0 * i / DJFilterTestHelpers::kRate));
    float* ch[2] = {tone.data(), right.data()};
    filter.process(ch, ch, 4000);
    // A 1 kHz sine of amplitude 0.5 moves by at most about 0.071 per sample at this rate, so a
    // step of 0.5 can only come from a break in the output. The first sample has no predecessor in
    // this buffer and is not judged.
    for (std::size_t i = 1; i < tone.size(); ++i)
        ASSERT_LT(std::fabs(tone[i] - tone[i - 1]), 0.5f) << i;
    // The 4000 frames, about 91 ms, are enough for the crossfade to end.
    EXPECT_TRUE(filter.getCrossfade().isSettled());
}
