/*
 * Checks HarmonicEQ's pitch analysis and the modes that depend on it. A test sets the mode and
 * gain, prepares the effect with the rig's rate, renders a sawtooth or noise, and then compares
 * the output with the input or reads the tracked period through getters. The period counts frames
 * at the full rate, so dividing the rate by it gives the pitch in Hz.
 */
#include "dsp/effects/filters/HarmonicEQ.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::HarmonicEQ;

namespace {

constexpr float kHarmonicRate = 44100.0f;

float harmonicMode(int step)
{
    return HarmonicEQ::typeModes()->fromStep(step);
}

} // namespace

// The analysis rate is 44100 / 6 = 7350 Hz, where the longest lag of 77 reaches down to about 95
// Hz. Before any audio the period starts at that of 1800 Hz, which is 24.5 frames.
TEST(HarmonicEQ, At44kHzTheAnalysisRunsAtASixthWithLagsUpTo77)
{
    DspBlockRig rig(kHarmonicRate);
    HarmonicEQ eq(nullptr, nullptr);
    eq.prepare(&rig.info);
    EXPECT_EQ(eq.getDecimation(), 6);
    EXPECT_EQ(eq.getMaxLag(), 77);
    EXPECT_EQ(eq.getAnalysisLength(), 162);
    EXPECT_NEAR(eq.getPeriod(), kHarmonicRate / 1800.0f, 1e-3f);
}

TEST(HarmonicEQ, TracksASawtoothsPeriodWithinTwoPercent)
{
    for (const double hz : { 110.0, 220.0, 440.0, 880.0 }) {
        DspBlockRig rig(kHarmonicRate);
        HarmonicEQ eq(nullptr, nullptr);
        eq.prepare(&rig.info);
        const auto x = Drive::sawtooth(hz, 0.5f, 44100, kHarmonicRate);
        rig.rendered(eq, Drive::stereo(x, x));
        // At 880 Hz the period is about 8.35 samples of the analysis rate. A whole lag of 8 would
        // read as 919 Hz, over 4 % off, so the tracker must resolve finer than whole lags to pass.
        EXPECT_NEAR(kHarmonicRate / eq.getSmoothedPeriod(), hz, 0.02 * hz) << hz;
    }
}

TEST(HarmonicEQ, TheFilterNamesPassTheInputWhileTheAnalysisRuns)
{
    const auto x = Drive::sawtooth(220.0, 0.5f, 22050, kHarmonicRate);
    const auto y = Drive::noise(0.3f, 22050, 5);
    for (int step = 0; step < 4; ++step) {
        DspBlockRig rig(kHarmonicRate);
        HarmonicEQ eq(nullptr, nullptr);
        eq.setParameter(HarmonicEQ::kMode, harmonicMode(step));
        eq.prepare(&rig.info);
        // The channels carry different signals, so swapping or summing them would break the exact
        // match. The analysis count then shows that the tracker ran although the audio passed
        // unchanged.
        const DspChannels in = Drive::stereo(x, y);
        EXPECT_EQ(rig.rendered(eq, in), in) << step;
        EXPECT_GT(eq.getAnalysisCount(), 10u) << step;
    }
}

TEST(HarmonicEQ, HalfGainMakesTheCombVanishAndRingModHalfWet)
{
    const auto x = Drive::sawtooth(220.0, 0.5f, 22050, kHarmonicRate);
    DspBlockRig rig(kHarmonicRate);
    HarmonicEQ comb(nullptr, nullptr);
    // The gain is left at its default here, and the output must equal the input exactly.
    comb.setParameter(HarmonicEQ::kMode, harmonicMode(HarmonicEQ::kComb));
    comb.prepare(&rig.info);
    const DspChannels in = Drive::stereo(x, x);
    EXPECT_EQ(rig.rendered(comb, in), in);

    HarmonicEQ full(nullptr, nullptr);
    full.setParameter(HarmonicEQ::kMode, harmonicMode(HarmonicEQ::kComb));
    full.setParameter(HarmonicEQ::kGain, 1.0f);
    full.setParameter(HarmonicEQ::kHarmonic, 0.0f); // ratio 0.5: a delay of two periods
    full.prepare(&rig.info);
    // At 220 Hz a period is about 200.5 frames, so the comb delays by about 401. Levels are taken
    // from the second half only, when the tracker has had a quarter of a second to settle.
    const DspChannels doubled = rig.rendered(full, in);
    // Two periods back the sawtooth repeats: the comb doubles it once the period is tracked.
    EXPECT_NEAR(rmsLinear(doubled[0], 11025, 22050), 2.0 * rmsLinear(x, 11025, 22050), 0.15);

    HarmonicEQ ring(nullptr, nullptr);
    ring.setParameter(HarmonicEQ::kMode, harmonicMode(HarmonicEQ::kRingMod));
    ring.setParameter(HarmonicEQ::kGain, 0.0f);
    ring.prepare(&rig.info);
    EXPECT_EQ(rig.rendered(ring, in), in);
}

TEST(HarmonicEQ, SmoothingAndTailFollowThePreparedRateWhateverTheConstructionRecord)
{
    DspBlockRig at44(44100.0f, 128);
    DspBlockRig at96(96000.0f, 128);
    DspBlockRig at48(48000.0f, 128);
    // One effect is built with a 44.1 kHz record and prepared at 96 kHz, the other is built with
    // none. A value still tied to construction would miss the expectations below.
    HarmonicEQ early(nullptr, &at44.info);
    early.prepare(&at96.info);
    HarmonicEQ late(nullptr, nullptr);
    late.prepare(&at48.info);
    struct TimingCase {
        HarmonicEQ* eq;
        float rate;
    };
    for (const TimingCase& c : { TimingCase { &early, 96000.0f }, TimingCase { &late, 48000.0f } }) {
        EXPECT_FLOAT_EQ(c.eq->getRampStep(), 32.0f / c.rate) << c.rate;
        EXPECT_EQ(c.eq->getTailLength(), static_cast<std::int64_t>(0.2f * c.rate)) << c.rate;
        // The exponent is 8 - 6 = 2, a rate of about 7.39 per second, which gives a coefficient of
        // about 0.000154 at 48 kHz and half that at 96 kHz.
        const float expected = 1.0f - std::exp(-std::exp(8.0f - 12.0f * 0.5f) / c.rate);
        EXPECT_NEAR(c.eq->getSmoothingCoefficient(), expected, 1e-7f) << c.rate;
    }
}
