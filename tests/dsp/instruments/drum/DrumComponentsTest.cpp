/*
 * Checks the building blocks of the drum voices one at a time: wave tables, sample readers, ladder
 * filter, shapers, pitch sweep and oscillator. The stateful ones are armed by a start, init or
 * setUp call and then yield their output call by call, and the tests read their public fields
 * beside that output. Expected figures are worked out from the curves, or measured as levels and
 * spectra where only the shape matters.
 */
#include "dsp/base/math/DspMath.h"
#include "dsp/instruments/drum/BandLimitedOscillator.h"
#include "dsp/instruments/drum/DrumLadderFilter.h"
#include "dsp/instruments/drum/DrumPitchSweep.h"
#include "dsp/instruments/drum/DrumSampleReader.h"
#include "dsp/instruments/drum/DrumShapers.h"
#include "dsp/instruments/drum/DrumWaveTables.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Ysk::Z5M;

namespace {
constexpr float kDrumTestRate = 48000.0f;
}

TEST(DrumWaveTables, HoldTheirTellingRowsAndAreOddSymmetric)
{
    struct Row {
        int index;
        float sine;
        float peaked;
    };
    // The table runs downwards first, and the peaked column is the cube of the sine column:
    // (−0.5968)³ = −0.2126. The sine itself is only near a true one: −sin(18°) is −0.3090 where
    // row 500 holds −0.3101, so filling it from std::sin would fail the 1e-4 tolerance.
    const Row rows[] = {
        { 0, 0.0f, 0.0f },           { 500, -0.3101f, -0.0298f }, { 1000, -0.5968f, -0.2126f },
        { 1250, -0.7188f, -0.3714f }, { 1500, -0.8214f, -0.5543f }, { 2000, -0.9596f, -0.8837f },
        { 2500, -1.0f, -1.0f },      { 3000, -0.9421f, -0.8361f }, { 3500, -0.7946f, -0.5016f },
        { 3750, -0.692f, -0.3314f },  { 4000, -0.5734f, -0.1886f }, { 4500, -0.3002f, -0.0271f },
        { 5000, 0.0f, 0.0f },
    };
    const float* sine = DrumWaveTables::sine();
    const float* peaked = DrumWaveTables::peaked();
    for (const Row& r : rows) {
        EXPECT_NEAR(sine[r.index], r.sine, 1e-4f) << r.index;
        EXPECT_NEAR(peaked[r.index], r.peaked, 2e-4f) << r.index;
    }
    float extreme = 0.0f;
    for (int i = 1; i < DrumWaveTables::kSize; ++i) {
        ASSERT_EQ(sine[i], -sine[DrumWaveTables::kSize - i]) << i;
        ASSERT_EQ(peaked[i], -peaked[DrumWaveTables::kSize - i]) << i;
        extreme = std::fmax(extreme, std::fabs(sine[i]));
        // One fall and one rise per half: no ripple between the rows.
        if (i <= 2500) {
            ASSERT_LE(sine[i], sine[i - 1]) << i;
        } else if (i <= 5000) {
            ASSERT_GE(sine[i], sine[i - 1]) << i;
        }
    }
    EXPECT_EQ(extreme, 1.0f);
}

TEST(DrumWaveTables, LookupInterpolatesAndWrapsAnyPhaseIntoTheTable)
{
    const float* sine = DrumWaveTables::sine();
    struct Case {
        float phase;
        float expected;
    };
    // Only the fraction of the phase counts, and negative phases wrap upwards: −9.25 lies 0.75
    // above −10, so it reads 1. The last case falls halfway between entries 0 and 1, as 0.00005 ×
    // 10000 = 0.5.
    const Case cases[] = {
        { 0.0f, 0.0f },     { 0.25f, -1.0f }, { 0.5f, 0.0f },  { 0.75f, 1.0f },
        { -0.25f, 1.0f },   { 1.25f, -1.0f }, { -9.25f, 1.0f }, { 3.75f, 1.0f },
        { 0.00005f, 0.5f * sine[1] },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DrumWaveTables::lookup(sine, c.phase), c.expected, 2e-3f) << c.phase;

    // Phases below the fast path's offset, and beyond an int index, still read one cycle.
    const float wrapped[] = { -10.25f, -12.75f, -1000.25f, -1.0e6f - 0.25f, 3.0e5f + 0.75f };
    const float expected[] = { 1.0f, -1.0f, 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(DrumWaveTables::lookup(sine, wrapped[i]), expected[i], 2e-2f) << wrapped[i];
    // At such sizes the fraction may be lost altogether, so no particular value is expected, only
    // a finite one within ±1.
    const float hostile[] = { 2.5e5f, 3.0e9f, -3.0e9f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN() };
    for (float p : hostile) {
        for (const float* table : { sine, DrumWaveTables::peaked() }) {
            const float v = DrumWaveTables::lookup(table, p);
            EXPECT_TRUE(std::isfinite(v)) << p;
            EXPECT_LE(std::fabs(v), 1.0f) << p;
        }
    }
}

TEST(DrumSampleReader, InterpolatesLoopsAndEndsInADitherSquare)
{
    const std::int16_t mono[] = { 0, 16384, -16384, 32767 };
    DrumSampleReader oneShot;
    oneShot.start(mono, 4, false, false, 0.5f);
    // Samples are scaled by 1/32768, so the data read 0, 0.5, −0.5 and nearly 1. At rate 0.5 every
    // second read lies midway: between 0.5 and −0.5 gives 0, between −0.5 and 1 gives 0.25.
    const float expected[] = { 0.0f, 0.25f, 0.5f, 0.0f, -0.5f, 0.25f };
    for (float e : expected)
        EXPECT_NEAR(oneShot.readMono(), e, 1e-4f);
    // The sixth read moves the position to 3, the last frame, which has no successor to
    // interpolate towards, so a one-shot ends there and that frame is never read alone.
    EXPECT_EQ(oneShot.finished, 1);
    // Finished: ±1e-8 flipping each sample, never the stale data.
    float last = oneShot.readMono();
    EXPECT_EQ(std::fabs(last), 1.0e-8f);
    for (int i = 0; i < 6; ++i) {
        const float v = oneShot.readMono();
        EXPECT_EQ(v, -last);
        last = v;
    }

    DrumSampleReader looping;
    looping.start(mono, 4, false, true, 1.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(looping.readMono(), mono[i % 4] / 32768.0f, 1e-6f) << i;
    EXPECT_EQ(looping.finished, 0);
    // A rate far beyond the length wraps into the data instead of walking off it.
    looping.start(mono, 4, false, true, 1001.0f);
    // 1001 % 4 = 1, so a fully wrapped step lands one frame further on; subtracting the length
    // just once would leave the position far outside the data.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(looping.position >= 0.0f && looping.position < 4.0f);
        (void)looping.readMono();
    }

    const std::int16_t interleaved[] = { 1000, -1000, 2000, -2000, 3000, -3000 };
    DrumSampleReader stereo;
    stereo.start(interleaved, 3, true, false, 1.0f);
    float l = 0.0f;
    float r = 0.0f;
    stereo.readStereo(l, r);
    stereo.readStereo(l, r);
    EXPECT_NEAR(l, 2000.0f / 32768.0f, 1e-7f);
    EXPECT_NEAR(r, -2000.0f / 32768.0f, 1e-7f);

    DrumSampleReader empty;
    // A null pointer with a length of 100 and looping on must still be treated as no data, giving
    // the finished reader's tiny output.
    empty.start(nullptr, 100, false, true, 1.0f);
    EXPECT_EQ(std::fabs(empty.readMono()), 1.0e-8f);

    DrumPitchedSampleReader pitched;
    pitched.start(mono, 4, false);
    pitched.setFrequency(50.0f);
    EXPECT_FLOAT_EQ(pitched.rate, 0.5f);
    for (int i = 0; i < 100; ++i)
        (void)pitched.readMono();
    EXPECT_EQ(pitched.finished, 0) << "the pitched reader always loops";
}

TEST(DrumLadderFilter, SettlesAtTheClippedSaturationForVeryLoudInput)
{
    DrumLadderFilter ladder;
    ladder.setUp(DrumLadderFilter::kLowpass24, true, kDrumTestRate, 0.6f, 1.0f, 0.5f, 0.0f, 1.0f);
    float out = 0.0f;
    for (int i = 0; i < 20000; ++i)
        out = ladder.process(1.0e6f);
    // 1.3333 is x − x³/12 at x = 2, the top of that cubic. The input has to be clipped to 2 before
    // such a curve; past its top the cubic turns down, and a huge input would flip sign.
    const float settled = 2.0f - 8.0f / 12.0f;
    for (float s : ladder.channel[0].stage)
        EXPECT_NEAR(s, settled, 1e-3f);
    EXPECT_NEAR(out, settled, 1e-3f);
}

TEST(DrumLadderFilter, TapsShapeTheSpectrumAndMixBlendsTheDrySignal)
{
    // Measures the gain at one frequency in dB. The input is only 0.1 so that the saturation
    // hardly bends it, and the peak is taken over the second half of the run, after the filter has
    // settled.
    auto responseDb = [](std::int32_t tap, float mix, float hz) {
        DrumLadderFilter ladder;
        ladder.setUp(tap, true, kDrumTestRate, 0.45f, 0.0f, 0.5f, 0.0f, mix);
        std::vector<float> out(16384);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = ladder.process(0.1f * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kDrumTestRate));
        double peak = 0.0;
        for (std::size_t i = out.size() / 2; i < out.size(); ++i)
            peak = std::fmax(peak, std::fabs(out[i]));
        return 20.0 * std::log10(peak / 0.1);
    };
    // Cutoff 0.45 puts each stage's corner near 490 Hz at 48 kHz.
    EXPECT_GT(responseDb(DrumLadderFilter::kLowpass24, 1.0f, 100.0f) - responseDb(DrumLadderFilter::kLowpass24, 1.0f, 10000.0f), 40.0);
    EXPECT_GT(responseDb(DrumLadderFilter::kLowpass6, 1.0f, 100.0f) - responseDb(DrumLadderFilter::kLowpass6, 1.0f, 10000.0f), 10.0);
    EXPECT_LT(responseDb(DrumLadderFilter::kLowpass6, 1.0f, 100.0f) - responseDb(DrumLadderFilter::kLowpass6, 1.0f, 10000.0f),
              responseDb(DrumLadderFilter::kLowpass12, 1.0f, 100.0f) - responseDb(DrumLadderFilter::kLowpass12, 1.0f, 10000.0f));
    EXPECT_GT(responseDb(DrumLadderFilter::kHighpass, 1.0f, 10000.0f) - responseDb(DrumLadderFilter::kHighpass, 1.0f, 100.0f), 10.0);
    const double band = responseDb(DrumLadderFilter::kBandpass, 1.0f, 300.0f);
    EXPECT_GT(band, responseDb(DrumLadderFilter::kBandpass, 1.0f, 30.0f) + 10.0);
    EXPECT_GT(band, responseDb(DrumLadderFilter::kBandpass, 1.0f, 3000.0f) + 10.0);
    EXPECT_NEAR(responseDb(DrumLadderFilter::kLowpass24, 0.0f, 10000.0f), 0.0, 0.05);
}

TEST(DrumLadderFilter, EnvelopeSweepsTheCutoffAndStopsAtItsFloor)
{
    DrumLadderFilter ladder;
    ladder.setUp(DrumLadderFilter::kLowpass24, false, kDrumTestRate, 0.2f, 0.0f, 0.3f, 4.0f, 1.0f);
    const float openA = ladder.a;
    float l = 0.0f;
    float r = 0.0f;
    // The envelope runs on silent input as well. The limit of 480000 samples, ten seconds, only
    // keeps the loop finite should it never reach its floor.
    for (int i = 0; i < 48000 * 10 && ladder.envelopeRunning; ++i)
        ladder.process(l, r);
    EXPECT_EQ(ladder.envelopeRunning, 0);
    EXPECT_EQ(ladder.envelope, 1.0e-8f);
    // Recomputed by hand so that a is taken from the envelope at its floor and not from an earlier
    // update.
    ladder.updateCoefficients();
    EXPECT_LT(ladder.a, 0.2f * openA) << "the envelope's depth opened the cutoff at the start";
    // Stereo filters treat both channels; mono ones leave the right input alone.
    ladder.setUp(DrumLadderFilter::kLowpass24, true, kDrumTestRate, 0.2f, 0.0f, 0.3f, 0.0f, 1.0f);
    l = 1.0f;
    r = 1.0f;
    ladder.process(l, r);
    EXPECT_EQ(r, 1.0f);
    EXPECT_NE(l, 1.0f);
}

TEST(DrumShapers, SoftClipperAndDistortionsFollowTheirCurves)
{
    DrumSoftClipper clipper;
    clipper.setUp(1.0f, 1.0f, 0.5f);
    struct Case {
        float in;
        float out;
    };
    // The points fit a knee of x − (x − 0.5)²/2 between 0.5 and 1.5: at 1 it gives 1 − 0.125 =
    // 0.875, and at 1.5 it gives 1 with zero slope, so it joins the flat top smoothly.
    const Case clip[] = { { 0.0f, 0.0f },   { 0.25f, 0.25f }, { 0.5f, 0.5f },   { -0.5f, -0.5f }, { 1.0f, 0.875f },
                          { -1.0f, -0.875f }, { 1.5f, 1.0f },   { 1.6f, 1.0f },   { -7.0f, -1.0f } };
    for (const Case& c : clip)
        EXPECT_NEAR(clipper.process(c.in), c.out, 1e-6f) << c.in;
    for (float x = 0.0f; x < 2.0f; x += 0.01f)
        ASSERT_LE(clipper.process(x), clipper.process(x + 0.01f) + 1e-7f) << "monotone at " << x;
    // The first two arguments act as separate gains for positive and negative input: 0.25 × 2 =
    // 0.5, and −0.5 × 0.5 = −0.25. Both results stay within the linear part.
    clipper.setUp(2.0f, 0.5f, 0.5f);
    EXPECT_NEAR(clipper.process(0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(clipper.process(-0.5f), -0.25f, 1e-6f);

    // Amount 0 leaves both kick curves linear; either clamps to ±1.
    const Case linear[] = { { 0.3f, 0.3f }, { -0.3f, -0.3f }, { 0.9f, 0.9f }, { 5.0f, 1.0f }, { -5.0f, -1.0f } };
    for (const Case& c : linear) {
        EXPECT_NEAR(DrumDistortion::kick(c.in, 0.0f, false), c.out, 1e-6f) << c.in;
        EXPECT_NEAR(DrumDistortion::kick(c.in, 0.0f, true), c.out, 1e-6f) << c.in;
    }
    // Normal curve at amount 1: y = 1.5 x; y > 0 → (2y − 1.177) / 1.5.
    EXPECT_NEAR(DrumDistortion::kick(0.5f, 1.0f, false), (2.0f * 0.75f - 1.177f) / 1.5f, 1e-5f);
    // Below zero the other branch applies: y = −0.3, (−1.4124 + 2) × −0.3 = −0.1763, and (−0.1763
    // − 1.177) / 1.5 = −0.902. Both branches reach −1.177 / 1.5 at y = 0, so the curve has no step
    // there.
    EXPECT_NEAR(DrumDistortion::kick(-0.2f, 1.0f, false), ((4.708f * -0.3f + 2.0f) * -0.3f - 1.177f) / 1.5f, 1e-5f);
    // The alternative curve is odd, and the membrane is it at its drive.
    EXPECT_NEAR(DrumDistortion::kick(0.2f, 0.5f, true), -DrumDistortion::kick(-0.2f, 0.5f, true), 1e-7f);
    // The amount enters squared, 0.5² = 0.25, and y = 0.3. The result is about −0.033, opposite in
    // sign to the input.
    EXPECT_NEAR(DrumDistortion::kick(0.2f, 0.5f, true), (6.6667f * 0.25f * 0.3f + 1.0f - 6.6667f * 0.25f) * 0.3f / 1.5f,
                1e-6f);
    EXPECT_EQ(DrumDistortion::membrane(0.37f, 0.8f), DrumDistortion::kick(0.37f, 0.8f, true));
}

TEST(DrumPitchSweep, FastLog2AndExp2StayWithinAThousandthOfTheLibrary)
{
    for (double x = 1.0e-3; x <= 1.0e4; x *= 1.0137) {
        const float fx = static_cast<float>(x);
        const double exact = std::log2(static_cast<double>(fx));
        // Relative above 1 and absolute below it, since the logarithm passes through zero at x =
        // 1, where a relative tolerance would shrink to nothing.
        ASSERT_NEAR(FastMath::log2(fx), exact, 1e-3 * std::fmax(1.0, std::fabs(exact))) << x;
        ASSERT_NEAR(FastMath::exp2(static_cast<float>(exact)), fx, 1e-3 * fx) << x;
        // The sweep's power: (f − F)^e as 2^(e log2(f − F)).
        const float power = FastMath::exp2(1.5f * FastMath::log2(fx));
        ASSERT_NEAR(power, std::pow(x, 1.5), 2e-3 * std::pow(x, 1.5)) << x;
    }
    EXPECT_GT(FastMath::exp2(-500.0f), 0.0f) << "held at 2^-126";
    EXPECT_LT(FastMath::exp2(-500.0f), 1.0e-37f);
}

TEST(BandLimitedOscillator, WavesHaveNoDcAndStayInRange)
{
    const float frequencies[] = { 55.0f, 440.0f, 1234.5f, 7000.0f };
    for (float hz : frequencies) {
        BandLimitedOscillator saw;
        BandLimitedOscillator square;
        BandLimitedOscillator triangle;
        saw.init(kDrumTestRate, 0.0f);
        square.init(kDrumTestRate, 0.0f);
        triangle.init(kDrumTestRate, 0.0f);
        saw.setFrequency(hz);
        square.setFrequency(hz);
        triangle.setFrequency(hz);
        // Two seconds hold a whole number of cycles at each frequency, even 1234.5 × 2 = 2469, so
        // no partial cycle adds a false offset to the mean.
        const int n = 48000 * 2;
        double sawSum = 0.0;
        double squareSum = 0.0;
        double triangleSum = 0.0;
        for (int i = 0; i < n; ++i) {
            const float s = saw.saw();
            const float q = square.square();
            const float t = triangle.triangleSync();
            ASSERT_LE(std::fabs(s), 1.0f + 1e-5f);
            ASSERT_LE(std::fabs(q), 1.0f + 1e-5f);
            ASSERT_LE(std::fabs(t), 1.0f + 1e-5f);
            sawSum += s;
            squareSum += q;
            triangleSum += t;
        }
        EXPECT_NEAR(sawSum / n, 0.0, 2e-3) << hz;
        EXPECT_NEAR(squareSum / n, 0.0, 2e-3) << hz;
        EXPECT_NEAR(triangleSum / n, 0.0, 2e-3) << hz;
    }

    // The saw's pitch, and its aliasing well below the naive saw's.
    BandLimitedOscillator saw;
    BandLimitedOscillator naive;
    saw.init(kDrumTestRate, 0.0f);
    naive.init(kDrumTestRate, 0.0f);
    saw.setFrequency(3100.0f);
    naive.setFrequency(3100.0f);
    std::vector<float> smooth(32768);
    std::vector<float> rough(32768);
    for (std::size_t i = 0; i < smooth.size(); ++i) {
        smooth[i] = saw.saw();
        rough[i] = naive.sawSync();
    }
    EXPECT_NEAR(Felu::Test::peakFrequency(smooth, kDrumTestRate, 32768), 3100.0, 3.0);
    // 3100 × 8 = 24800 folds to 23200; its neighbour alias of 3100 × 9 folds to 20100 Hz; look between harmonics.
    const auto smoothSpectrum = Felu::Test::welchSpectrum(smooth, 4096);
    const auto roughSpectrum = Felu::Test::welchSpectrum(rough, 4096);
    // Nothing of a true 3100 Hz saw lies below its fundamental, so this band holds only folded
    // harmonics: the 15th, 46500 Hz, lands on 1500 Hz and the 16th, 49600 Hz, on 1600 Hz.
    EXPECT_LT(Felu::Test::bandLevelDb(smoothSpectrum, kDrumTestRate, 1100.0, 2000.0),
              Felu::Test::bandLevelDb(roughSpectrum, kDrumTestRate, 1100.0, 2000.0) - 6.0);
}

TEST(BandLimitedOscillator, StartsAtItsPhaseReportsSyncOvershootAndHoldsTheFrequency)
{
    BandLimitedOscillator osc;
    osc.init(kDrumTestRate, 0.25f);
    EXPECT_NEAR(osc.phaseRamp(), 0.25f, 1e-6f);
    EXPECT_NEAR(osc.increment, 440.0f * BandLimitedOscillator::kTwoPi / kDrumTestRate, 1e-7f);
    osc.init(kDrumTestRate, 0.0f);
    // Each call advances 0.105 of a cycle, so ten calls cover 1.05 and wrap exactly once, with an
    // overshoot of 0.05 / 0.105 = 0.476 of a step.
    osc.setFrequency(kDrumTestRate / 10.0f * 1.05f);
    float overshoot = -1.0f;
    int wraps = 0;
    for (int i = 0; i < 10; ++i) {
        const float before = overshoot;
        (void)osc.sawSync(&overshoot);
        if (overshoot != before) {
            ++wraps;
            EXPECT_GE(overshoot, 0.0f);
            EXPECT_LT(overshoot, 1.0f);
            EXPECT_NEAR(overshoot, osc.phase / osc.increment, 1e-5f);
        }
    }
    EXPECT_EQ(wraps, 1);
    osc.setFrequency(1.0e6f);
    // π per sample is half the sample rate, the highest pitch the oscillator accepts.
    EXPECT_FLOAT_EQ(osc.increment, Ysk::Z5M::DspMath::kPi);
    osc.setFrequency(-5.0f);
    EXPECT_EQ(osc.increment, 0.0f);
    EXPECT_FLOAT_EQ(osc.triangleValue(), 2.0f * (std::fabs(osc.phase / Ysk::Z5M::DspMath::kPi - 1.0f) - 0.5f));
}

TEST(DrumPitchSweep, FallsToItsTargetAndShapesTheGainByFrequency)
{
    DrumPitchSweep sweep;
    sweep.start(1000.0f, 50.0f, 0.01f, 1.0f);
    // Exponent 1 is a plain exponential approach.
    const float first = sweep.tick();
    // The exact value is 990.5; the tolerance leaves room for the fast logarithm and power behind
    // the step.
    EXPECT_NEAR(first, 1000.0f - 0.01f * 950.0f, 0.05f);
    float previous = first;
    for (int i = 0; i < 20000; ++i) {
        const float f = sweep.tick();
        ASSERT_LE(f, previous);
        ASSERT_GE(f, 50.0f);
        previous = f;
    }
    EXPECT_NEAR(previous, 50.0f, 1e-2f);
    // A steeper exponent closes a large distance faster.
    DrumPitchSweep steep;
    steep.start(1000.0f, 50.0f, 0.01f, 2.0f);
    EXPECT_EQ(steep.tick(), 50.0f) << "0.01 × 950² overshoots, so it lands on the target";
    steep.start(1000.0f, 50.0f, 1.0e-4f, 1.5f);
    EXPECT_NEAR(steep.tick(), 1000.0f - 1.0e-4f * std::pow(950.0f, 1.5f), 0.01f);

    DrumFrequencyShaper shaper;
    shaper.start(0.5f, 2.0f);
    struct Case {
        float hz;
        float gain;
    };
    // One shaper takes the rows in order and stays ended after the 55 Hz row, so a row added below
    // that would read 1. The attack share u falls from 1 at 750 Hz to 0.5 at 562.5 Hz, giving 1 −
    // 0.5 × 0.5 = 0.75.
    const Case cases[] = {
        { 1500.0f, 0.5f },                 // full attack term, punch faded out above 1125 Hz
        { 750.0f, 0.5f * 2.0f },           // u = 1, full punch
        { 562.5f, 0.75f * 2.0f },          // u = 0.5
        { 300.0f, 2.0f },                  // punch only
        { 80.0f, 1.0f - 0.25f + 0.5f },    // punch weight (20/40)² = 0.25
        { 55.0f, 1.0f },                   // below the band: ends
        { 300.0f, 1.0f },                  // and stays ended
    };
    for (const Case& c : cases)
        EXPECT_NEAR(shaper.gain(c.hz), c.gain, 1e-5f) << c.hz;
}
