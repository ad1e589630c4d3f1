/*
 * Exercises a biquad that holds target coefficients, a smoothed copy of them and per-channel delay
 * state. The first tests measure impulse responses and compare them with known gains and with the
 * filter's own magnitude function. The later ones step through coefficient changes, which can
 * snap, glide sample by sample, or fade to dry and back around a swap. The first argument of the
 * setters decides between the two sides: true resets and snaps, false leaves the running filter to
 * move to its new targets.
 */
#include "dsp/filters/sections/Biquad.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using Ysk::Z5M::Biquad;
using namespace Felu::Test::Blocks;

namespace {

constexpr float kRate = 48000.0f;
// The magnitudes come from a truncated impulse response, so it must be long enough for the slowest
// measured design to die away.
constexpr std::size_t kResponseLength = 16384;

// The filter is taken by value, so measuring it leaves the caller's delay state and coefficients
// as they were.
std::vector<float> responseOf(Biquad biquad)
{
    biquad.resetState();
    return impulseResponse(kResponseLength, [&](float x) { return biquad.processSample(x); });
}

std::vector<float> firstOrderResponseOf(Biquad biquad)
{
    biquad.resetState();
    return impulseResponse(kResponseLength, [&](float x) { return biquad.processFirstOrder(x); });
}

} // namespace

TEST(Biquad, PeakingWithUnitAmplitudeIsFlatTimesGain)
{
    Biquad b;
    // An amplitude of 1 makes the peaking numerator equal its denominator, which leaves just the
    // gain of 0.5 at each frequency. The probe 0.02083333 is the centre itself, 1000 / 48000.
    b.setPeaking(true, 1000.0f, 1.0f, 0.7f, 0.5f, kRate);
    const auto ir = responseOf(b);
    for (double f : {0.0, 0.01, 0.02083333, 0.2, 0.5})
        EXPECT_NEAR(magnitudeAt(ir, f), 0.5, 1e-4) << f;
}

TEST(Biquad, ShelvesGainASquaredTimesGainOnTheirSideAndGainOnTheOther)
{
    const float A = 1.5f;
    const float gain = 0.8f;
    Biquad low;
    low.setLowShelf(true, 2000.0f, A, 0.7f, gain, kRate);
    const auto lowIr = responseOf(low);
    // The shelf side reaches 1.5 · 1.5 · 0.8 = 1.8, and the far side stays at 0.8.
    EXPECT_NEAR(magnitudeAt(lowIr, 0.0), A * A * gain, 1e-4);
    EXPECT_NEAR(magnitudeAt(lowIr, 0.5), gain, 1e-4);

    Biquad high;
    high.setHighShelf(true, 2000.0f, A, 0.7f, gain, kRate);
    const auto highIr = responseOf(high);
    EXPECT_NEAR(magnitudeAt(highIr, 0.0), gain, 1e-4);
    EXPECT_NEAR(magnitudeAt(highIr, 0.5), A * A * gain, 1e-4);
}

TEST(Biquad, BandpassPeaksAtItsGainAtItsFrequency)
{
    for (float gain : {1.0f, 0.5f}) {
        Biquad b;
        b.setBandpass(true, 3000.0f, 2.0f, gain, kRate);
        const auto ir = responseOf(b);
        // As a fraction of the sample rate the centre is 0.0625, so the two side probes fall at
        // 0.05 and 0.075.
        const double centre = 3000.0 / kRate;
        EXPECT_NEAR(magnitudeAt(ir, centre), gain, 1e-4) << gain;
        EXPECT_LT(magnitudeAt(ir, centre * 0.8), gain);
        EXPECT_LT(magnitudeAt(ir, centre * 1.2), gain);
    }
}

TEST(Biquad, FirstOrderSectionsPassOneEndAndZeroTheOther)
{
    Biquad lp;
    lp.setFirstOrderLowpass(true, 1000.0f, kRate);
    const auto lpIr = firstOrderResponseOf(lp);
    EXPECT_NEAR(magnitudeAt(lpIr, 0.0), 1.0, 1e-4);
    EXPECT_NEAR(magnitudeAt(lpIr, 0.5), 0.0, 1e-4);
    EXPECT_NEAR(magnitudeAt(lpIr, 1000.0 / kRate), std::sqrt(0.5), 1e-3);

    Biquad hp;
    hp.setFirstOrderHighpass(true, 1000.0f, kRate);
    const auto hpIr = firstOrderResponseOf(hp);
    EXPECT_NEAR(magnitudeAt(hpIr, 0.0), 0.0, 1e-4);
    EXPECT_NEAR(magnitudeAt(hpIr, 0.5), 1.0, 1e-4);
}

TEST(Biquad, GetMagnitudeAgreesWithTheMeasuredResponse)
{
    struct Case {
        const char* name;
        std::function<void(Biquad&)> design;
        // Selects the processing path for the measurement: a first-order design has to be run
        // through processFirstOrder to give its response.
        bool firstOrder;
    };
    const Case cases[] = {
        {"peaking", [](Biquad& b) { b.setPeaking(true, 1500.0f, 2.0f, 1.0f, 0.9f, kRate); }, false},
        {"lowpass", [](Biquad& b) { b.setLowpass(true, 5000.0f, 0.8f, 1.0f, kRate); }, false},
        {"highpass", [](Biquad& b) { b.setHighpass(true, 300.0f, 1.5f, 0.7f, kRate); }, false},
        {"bandpass", [](Biquad& b) { b.setBandpass(true, 800.0f, 3.0f, 1.0f, kRate); }, false},
        {"low shelf", [](Biquad& b) { b.setLowShelf(true, 400.0f, 0.5f, 0.7f, 1.0f, kRate); }, false},
        {"high shelf", [](Biquad& b) { b.setHighShelf(true, 6000.0f, 1.8f, 0.9f, 1.2f, kRate); }, false},
        {"first-order lowpass", [](Biquad& b) { b.setFirstOrderLowpass(true, 700.0f, kRate); }, true},
        {"first-order highpass", [](Biquad& b) { b.setFirstOrderHighpass(true, 700.0f, kRate); }, true},
    };
    for (const Case& c : cases) {
        Biquad b;
        c.design(b);
        const auto ir = c.firstOrder ? firstOrderResponseOf(b) : responseOf(b);
        for (double f : {0.001, 0.01, 0.03, 0.1, 0.25, 0.45})
            EXPECT_NEAR(b.getMagnitude(static_cast<float>(f)), magnitudeAt(ir, f), 1e-4) << c.name << " at " << f;
    }
}

TEST(Biquad, CoefficientChangesGlideOrSnap)
{
    const auto input = noise(512);
    // Without reset: every smoothed coefficient closes its distance by 1 − smoothing per sample.
    Biquad glide;
    // The first call snaps the smoothed set to 500 Hz, so the second, without reset, opens a gap
    // to the 8 kHz targets for the glide to close.
    glide.setLowpass(true, 500.0f, 0.7f, 1.0f, kRate);
    glide.setLowpass(false, 8000.0f, 0.7f, 1.0f, kRate);
    EXPECT_NE(glide.sb0, glide.b0);
    for (int i = 0; i < 200; ++i) {
        const float before0 = glide.b0 - glide.sb0;
        const float before1 = glide.a1 - glide.sa1;
        glide.processSmoothed(input[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(glide.b0 - glide.sb0, before0 * (1.0f - glide.smoothing), 1e-7f) << i;
        EXPECT_NEAR(glide.a1 - glide.sa1, before1 * (1.0f - glide.smoothing), 1e-6f) << i;
    }
    // The gap must still be open after 200 samples, otherwise the long run below would prove
    // nothing about how a glide ends.
    EXPECT_GT(std::fabs(glide.b0 - glide.sb0), 0.0f);
    // The glide ends exactly on the targets instead of stalling where a step rounds away.
    for (int i = 0; i < 20000; ++i)
        glide.processSmoothed(0.0f);
    EXPECT_EQ(glide.sb0, glide.b0);
    EXPECT_EQ(glide.sb1, glide.b1);
    EXPECT_EQ(glide.sb2, glide.b2);
    EXPECT_EQ(glide.sa1, glide.a1);
    EXPECT_EQ(glide.sa2, glide.a2);

    // With reset: the smoothed set equals the targets and the state is cleared.
    Biquad snap;
    snap.setLowpass(true, 500.0f, 0.7f, 1.0f, kRate);
    // Noise on both channels fills the delay state first, so the zero checks below can only pass
    // if the reset really clears it.
    for (float x : input)
        snap.processStereoSmoothed(x, x, x, x);
    snap.setLowpass(true, 8000.0f, 0.7f, 1.0f, kRate);
    EXPECT_EQ(snap.sb0, snap.b0);
    EXPECT_EQ(snap.sb1, snap.b1);
    EXPECT_EQ(snap.sb2, snap.b2);
    EXPECT_EQ(snap.sa1, snap.a1);
    EXPECT_EQ(snap.sa2, snap.a2);
    EXPECT_EQ(snap.z1L, 0.0f);
    EXPECT_EQ(snap.z2L, 0.0f);
    EXPECT_EQ(snap.z1R, 0.0f);
    EXPECT_EQ(snap.z2R, 0.0f);
}

TEST(Biquad, ZeroSmoothingTimeMakesSmoothedProcessingIdentical)
{
    const auto input = noise(4096);
    Biquad smoothed;
    smoothed.setPeaking(true, 1000.0f, 2.0f, 1.0f, 1.0f, kRate);
    smoothed.setPeaking(false, 3000.0f, 0.5f, 2.0f, 1.0f, kRate);
    smoothed.setSmoothingTime(0.0f);
    // The copy is made while the smoothed set still lags the new targets. With a smoothing time of
    // zero the smoothed path has to reach them on the first sample, or the exact comparison fails
    // at once.
    Biquad plain = smoothed;
    for (float x : input) {
        float sl = 0, sr = 0, pl = 0, pr = 0;
        smoothed.processStereoSmoothed(sl, sr, x, -x);
        plain.processStereo(pl, pr, x, -x);
        ASSERT_EQ(sl, pl);
        ASSERT_EQ(sr, pr);
    }
    // The mono calls carry on from the delay state the stereo loop left, so both objects enter
    // this loop alike.
    for (float x : input)
        ASSERT_EQ(smoothed.processSmoothed(x), plain.processSample(x));
}

TEST(Biquad, OnePoleHighpassReturnsInputMinusStateInBothOutputs)
{
    const auto input = noise(256);
    Biquad hp;
    hp.setOnePoleHighpass(true, 1000.0f, kRate);
    Biquad lp;
    lp.setOnePoleLowpass(true, 1000.0f, kRate);
    for (float x : input) {
        const Biquad::OnePoleOutput h = hp.processOnePole(x);
        const Biquad::OnePoleOutput l = lp.processOnePole(x);
        // The state is read after the call, so the high-pass subtracts the already updated
        // low-pass value. Both designs run the same recursion, which is why their states stay
        // equal to the last bit.
        EXPECT_EQ(h.first, x - hp.z1L);
        EXPECT_EQ(h.second, x - hp.z1L);
        EXPECT_EQ(l.first, lp.z1L);
        EXPECT_EQ(l.second, x);
        EXPECT_EQ(hp.z1L, lp.z1L);
    }
}

TEST(Biquad, CrossfadedChangeFadesToDrySwapsAndFadesBackIn)
{
    // At 0.05 per sample the mix takes about 20 samples to reach dry and about 20 to return, so
    // 200 samples cover the whole change.
    const float fadeStep = 0.05f;
    Biquad b;
    b.fadeStep = fadeStep;
    b.setPeakingCrossfaded(true, 1000.0f, 2.0f, 1.0f, 1.0f, kRate);
    EXPECT_EQ(b.mix, 1.0f);
    const float oldB0 = b.sb0;
    b.setPeakingCrossfaded(false, 5000.0f, 0.5f, 1.0f, 1.0f, kRate);
    EXPECT_EQ(b.mixStep, -fadeStep);

    const auto input = noise(200);
    float previousMix = b.mix;
    bool swapped = false;
    for (float x : input) {
        Biquad reference = b; // the recursion with the smoothed set it is about to use
        const float out = b.processCrossfaded(x);
        // The copy keeps the delays from before the call, but takes the mix and smoothed
        // coefficients from after it, because the call updates those before it computes its
        // output.
        reference.mix = b.mix;
        reference.sb0 = b.sb0;
        reference.sb1 = b.sb1;
        reference.sb2 = b.sb2;
        reference.sa1 = b.sa1;
        reference.sa2 = b.sa2;
        // Direct form II: the feedback terms are taken from the input first, then the result and
        // the two delays are weighted by the feedforward coefficients.
        const float wet = reference.sb0 * (x - reference.sa1 * reference.z1L - reference.sa2 * reference.z2L) +
                          reference.sb1 * reference.z1L + reference.sb2 * reference.z2L;
        EXPECT_NEAR(out, (1.0f - b.mix) * x + b.mix * wet, 1e-6f);
        if (!swapped) {
            // The swap falls on the sample where the mix is exactly 0. Only dry signal is heard
            // then, so the jump in coefficients does not reach the output.
            if (b.mix == 0.0f) {
                swapped = true;
                EXPECT_EQ(b.sb0, b.b0);
                EXPECT_EQ(b.mixStep, fadeStep);
            } else {
                EXPECT_EQ(b.sb0, oldB0);
                EXPECT_NEAR(b.mix, previousMix - fadeStep, 1e-6f);
            }
        } else {
            EXPECT_NEAR(b.mix, std::min(previousMix + fadeStep, 1.0f), 1e-6f);
        }
        previousMix = b.mix;
    }
    EXPECT_TRUE(swapped);
    EXPECT_EQ(b.mix, 1.0f);
    EXPECT_EQ(b.mixStep, 0.0f);
}

TEST(Biquad, GlideBetweenNarrowLowFrequencyDesignsStaysBounded)
{
    // Poles this close to z = 1 leave almost no margin: a glide that stalls a few hundred
    // units in the last place short of its target can put them outside the unit circle.
    Biquad b;
    b.setPeaking(true, 10.0f, 8.0f, 20.0f, 1.0f, 44100.0f);
    // At 10 Hz and Q 20, alpha is about 0.000036, and the low-pass poles lie only about that far
    // inside the unit circle.
    b.setLowpass(false, 10.0f, 20.0f, 1.0f, 44100.0f);
    float peak = 0.0f;
    for (float x : noise(44100 * 2)) {
        float l = 0.0f, r = 0.0f;
        b.processStereoSmoothed(l, r, x, -x);
        // The right channel is fed the negated input and mirrors the left, so one peak covers
        // both.
        peak = std::max(peak, std::fabs(l));
    }
    EXPECT_LT(peak, 100.0f);
}
