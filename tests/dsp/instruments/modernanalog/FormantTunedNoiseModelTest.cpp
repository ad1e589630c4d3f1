// The Formant and Tuned Noise oscillator models: the fixed formant, alternate grains, the noise
// paths, the crackle switch and the tuned resonator.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include "dsp/base/math/RandomGenerators.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

constexpr float kFormantTestRate = 48000.0f;

// The harmonic of `note` with the most energy, up to `highest`.
int formantStrongestHarmonic(const std::vector<float>& out, float note, int highest)
{
    int best = 1;
    double bestLevel = 0.0;
    for (int h = 1; h <= highest; ++h) {
        const double m = windowedMagnitudeAt(out, kFormantTestRate, note * h);
        if (m > bestLevel) {
            bestLevel = m;
            best = h;
        }
    }
    return best;
}

} // namespace

TEST(FormantModel, WithoutTrackingTheFormantStaysAtOneHundredHertzTimesTheRatio)
{
    // c0 = 3/8: ratio 2^3 = 8, an 800 Hz formant whatever the note.
    for (float note : { 100.0f, 125.0f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kFormant, kFormantTestRate, { 0.375f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f },
                   note);
        EXPECT_NEAR(context.formant.ratio, 8.0f, 1e-3f);
        const std::vector<float> out = modelSamples(context, note, 48000);
        EXPECT_NEAR(context.formant.grainInc, 800.0f / kFormantTestRate, 1e-6f) << note;
        // The grains repeat at twice the note: the strongest harmonic of that is the one nearest 800 Hz.
        const int h = formantStrongestHarmonic(out, 2.0f * note, 8);
        EXPECT_NEAR(2.0f * note * static_cast<float>(h), 800.0f, note) << note;
    }
    // Tracking: the formant is the ratio times the note.
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kFormant, kFormantTestRate, { 0.375f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f },
               150.0f);
    modelSamples(context, 150.0f, 100);
    EXPECT_NEAR(context.formant.grainInc, 8.0f * 150.0f / kFormantTestRate, 1e-6f);
}

TEST(FormantModel, ShapeZeroSilencesEverySecondGrainAndTheMiddleMakesThemEqual)
{
    const float note = 150.0f;
    struct Case {
        float c3;
        bool fundamentalSounds;
    };
    const Case cases[] = { { 0.0f, true }, { 0.5f, false } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kFormant, kFormantTestRate, { 0.375f, 0.0f, 0.0f, k.c3, 0.2f, 0.0f },
                   note);
        const std::vector<float> out = modelTail(modelSamples(context, note, 48000 + 4800), 4800);
        const double db = modelRelativeDb(out, kFormantTestRate, note, 2.0 * note * 3.0);
        if (k.fundamentalSounds)
            EXPECT_GT(db, -20.0) << k.c3;
        else
            EXPECT_LT(db, -50.0) << k.c3;
        EXPECT_LT(peakAbs(out), 1.5f);
    }
}

TEST(FormantModel, DecayMakesTheFormantFallWithinEachGrain)
{
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kFormant, kFormantTestRate, { 0.375f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f },
               100.0f);
    modelSamples(context, 100.0f, 10);
    const float early = context.formant.grainInc;
    modelSamples(context, 100.0f, 100);
    EXPECT_LT(context.formant.grainInc, early * 0.9f);
    // And returns at the next grain (every 240 samples at 200 grains a second).
    modelSamples(context, 100.0f, 250 - 110);
    EXPECT_GT(context.formant.grainInc, early * 0.9f);
}

TEST(TunedNoiseModel, TheLeastResonanceIsLowPassedNoiseThatIgnoresTheNote)
{
    std::vector<float> outs[2];
    int n = 0;
    for (float note : { 200.0f, 2000.0f }) {
        RandomTesting::seedThisThread(77);
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kTunedNoise, kFormantTestRate, { 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f },
                   note);
        EXPECT_EQ(context.tunedNoise.resonatorGain, 0.0f);
        EXPECT_EQ(context.tunedNoise.dryGain, 1.0f);
        outs[n++] = modelSamples(context, note, 24000);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_GT(rmsLinear(outs[0]), 0.05);
    // A 16 kHz one-pole leaves the band up to 4 kHz near flat.
    const std::vector<double> spectrum = welchSpectrum(outs[0], 1024);
    EXPECT_NEAR(bandLevelDb(spectrum, kFormantTestRate, 500.0, 1500.0), bandLevelDb(spectrum, kFormantTestRate, 3000.0, 4000.0), 1.5);
}

TEST(TunedNoiseModel, WithoutLengthThereIsNoCrackleOnEitherPath)
{
    // No noise and no bursts: what sounds is the crackle alone.
    for (float c2 : { 0.0f, 1.0f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kTunedNoise, kFormantTestRate, { 0.5f, 0.0f, c2, 0.0f, 1.0f, 0.5f },
                   440.0f);
        std::vector<float> left;
        std::vector<float> right;
        modelSamples(context, 440.0f, 48000, &left, &right);
        if (c2 == 0.0f) {
            EXPECT_EQ(context.tunedNoise.crackleScale, 0.0f);
            EXPECT_EQ(context.tunedNoise.resCrackleGain, 0.0f);
            EXPECT_EQ(peakAbs(left), 0.0f);
            EXPECT_EQ(peakAbs(right), 0.0f);
        } else {
            EXPECT_GT(peakAbs(left), 1e-3f);
            EXPECT_GT(peakAbs(right), 1e-3f);
        }
    }
}

TEST(TunedNoiseModel, TheFullResonatorRingsAtTheNote)
{
    for (float note : { 220.0f, 880.0f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kTunedNoise, kFormantTestRate, { 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f },
                   note);
        EXPECT_EQ(context.tunedNoise.dryGain, 0.0f);
        std::vector<float> left;
        std::vector<float> right;
        modelSamples(context, note, 96000, &left, &right);
        const std::vector<double> spectrum = welchSpectrum(left, 8192);
        const double atNote = bandLevelDb(spectrum, kFormantTestRate, note * 0.9, note * 1.1);
        EXPECT_GT(atNote, bandLevelDb(spectrum, kFormantTestRate, note * 1.6, note * 2.4) + 10.0) << note;
        EXPECT_GT(atNote, bandLevelDb(spectrum, kFormantTestRate, note * 0.4, note * 0.6) + 10.0) << note;
        EXPECT_LT(peakAbs(left), 20.0f);
    }
    // Above the highest tuning the resonator holds its coefficient and stays stable at full
    // resonance (followed up to half the rate, its feedback loop would grow without bound).
    for (float note : { 12000.0f, 24000.0f, 1e6f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kTunedNoise, kFormantTestRate, { 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f },
                   note);
        const std::vector<float> out = modelSamples(context, note, 96000);
        EXPECT_NEAR(context.tunedNoise.stageCoef, std::sin(TunedNoiseModel::kHighestTuning * 1.5707963f), 1e-6f) << note;
        EXPECT_TRUE(allFiniteAndNormal(out)) << note;
        EXPECT_LT(peakAbs(out), 20.0f) << note;
    }
}
