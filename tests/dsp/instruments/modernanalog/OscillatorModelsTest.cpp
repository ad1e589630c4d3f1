#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include "dsp/instruments/modernanalog/models/BlampTriangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// Normalised correlation of two equally long signals.
double modelCorrelation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    double ma = 0.0;
    double mb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

TEST(OscillatorModels, AdditiveWithoutSpacingStacksEveryPartialOnTheFundamental)
{
    const float rate = 48000.0f;
    OscillatorModelContext context;
    context.initModel(OscillatorModelContext::kAdditive, rate, 0.0f);
    // First partial 0, spacing 0, no morph, tilt 0 (all partials at full level), no detune, no glide.
    context.updateModel(true, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 220.0f);
    std::vector<float> left;
    std::vector<float> right;
    const std::vector<float> mono = Felu::Test::modelSamples(context, 500.0f, 16384, &left, &right);
    for (int k = 0; k < AdditiveModel::kPartials; ++k) {
        EXPECT_FLOAT_EQ(context.additive.increments[k], 500.0f / rate) << k;
        EXPECT_FLOAT_EQ(context.additive.amplitudes[k], 1.0f) << k;
    }
    EXPECT_NEAR(Felu::Test::peakFrequency(mono, rate, 16384), 500.0, 1.0);
    float highest = 0.0f;
    for (float v : mono)
        highest = std::max(highest, v);
    EXPECT_NEAR(highest, 0.35f * 8.0f, 0.02f);
    EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 0.7f * 5.0f, 0.02f);
    EXPECT_NEAR(*std::max_element(right.begin(), right.end()), 0.7f * 4.0f, 0.02f);

    // With detune the partials spread around the fundamental only.
    context.updateModel(true, 0.3f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 220.0f);
    Felu::Test::modelSamples(context, 500.0f, 16);
    for (int k = 0; k < AdditiveModel::kPartials; ++k)
        EXPECT_NEAR(context.additive.increments[k] / (500.0f / rate), 1.0f, 0.1001f) << k;
}

TEST(OscillatorModels, AdditivePartialsAboveTheLimitFallSilent)
{
    const float rate = 44100.0f;
    OscillatorModelContext context;
    context.initModel(OscillatorModelContext::kAdditive, rate, 0.0f);
    // Spacing 9 (c1 = 1): partial k at (9k + 1) × f0; tilt 1 (c3 = 0.5).
    context.updateModel(true, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 220.0f);
    const float f0 = 2000.0f;
    Felu::Test::modelSamples(context, f0, 16);
    for (int k = 0; k < AdditiveModel::kPartials; ++k) {
        const float inc = (9.0f * k + 1.0f) * f0 / rate;
        EXPECT_NEAR(context.additive.increments[k], inc, 1e-5f) << k;
        EXPECT_EQ(context.additive.amplitudes[k], inc <= 0.49f ? 1.0f / (k + 1.0f) : 0.0f) << k;
    }
    // Whole-number morph rounds the spacing: 9 × k + 1 again for a spacing of 9.
    EXPECT_EQ(context.additive.spacingWhole, 9.0f);
    EXPECT_EQ(OscillatorModelContext::isStereo(OscillatorModelContext::kAdditive), true);
    EXPECT_EQ(OscillatorModelContext::isStereo(OscillatorModelContext::kWaveshaper), false);
}

TEST(OscillatorModels, WaveshaperAtTheIdentityTableWithLeastDriveFollowsTheTriangle)
{
    for (float rate : { 44100.0f, 48000.0f }) {
        OscillatorModelContext context;
        context.initModel(OscillatorModelContext::kWaveshaper, rate, 0.0f);
        // tablePos 2 (c0 0.5), peak 0.5 + 0.49 × 0.6, least drive and fold, open low-pass, full mix.
        context.updateModel(true, 0.5f, 0.6f, 0.0f, 1.0f, 0.0f, 1.0f, 220.0f);
        EXPECT_NEAR(context.waveshaper.tablePos, 2.0f, 1e-3f);
        EXPECT_NEAR(context.waveshaper.drive, 0.03f, 1e-6f);
        EXPECT_NEAR(context.waveshaper.fold, 0.03f, 1e-6f);
        const float f = 220.0f;
        const std::vector<float> out = Felu::Test::modelSamples(context, f, 8000);
        BlampTriangle reference;
        reference.reset(0.0f);
        std::vector<float> triangle;
        for (int i = 0; i < 8000; ++i)
            triangle.push_back(reference.render(f / rate, context.waveshaper.peak));
        const std::vector<float> a(out.begin() + 200, out.end());
        const std::vector<float> b(triangle.begin() + 200, triangle.end());
        EXPECT_GT(modelCorrelation(a, b), 0.995) << rate;
    }
}

TEST(OscillatorModels, TheBandLimitedTriangleReachesItsCornersAndStaysInRange)
{
    BlampTriangle t;
    t.reset(0.0f);
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const float v = t.render(0.0123f, 0.3f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_NEAR(lowest, -1.0f, 0.02f);
    EXPECT_NEAR(highest, 1.0f, 0.02f);
    EXPECT_GT(lowest, -1.01f);
    EXPECT_LT(highest, 1.01f);
    // A residual is 0 at half a sample and 3/16 at the corner.
    EXPECT_NEAR(BlampTriangle::residual(0.5f), 0.0f, 1e-7f);
    EXPECT_NEAR(BlampTriangle::residual(0.0f), 0.1875f, 1e-7f);
}

TEST(OscillatorModels, EveryModelSoundsAndThePitchedOnesSitAtTheNote)
{
    struct Case {
        int model;
        bool pitched;
        float c[6];
    };
    // Plain settings; the Formant's alternate grains differ (so the note, not its octave, is the
    // grain pair's rate) and the Tuned Noise is fully resonant; the Poly models do not drift.
    const Case cases[] = {
        { OscillatorModelContext::kWaveshaper, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kThreeOpFm, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kFormant, true, { 0.375f, 0.0f, 1.0f, 0.0f, 0.2f, 0.0f } },
        { OscillatorModelContext::kPolySaw, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f } },
        { OscillatorModelContext::kPolySquare, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f } },
        { OscillatorModelContext::kPhysical, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kElectric, true, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kFeedback, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kAdditive, true, { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kOrgan, true, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { OscillatorModelContext::kTunedNoise, false, { 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    };
    const float rate = 48000.0f;
    const float note = 261.6256f; // note 60
    for (const Case& k : cases) {
        OscillatorModelContext context;
        Felu::Test::modelStart(context, k.model, rate, k.c, note);
        std::vector<float> mono = Felu::Test::modelSamples(context, note, 48000 + 8192);
        mono.erase(mono.begin(), mono.begin() + 8192);
        double energy = 0.0;
        for (float v : mono) {
            ASSERT_TRUE(std::isfinite(v)) << k.model;
            energy += static_cast<double>(v) * v;
        }
        EXPECT_GT(energy / static_cast<double>(mono.size()), 1e-5) << k.model;
        if (!k.pitched)
            continue;
        // The fundamental stands out of the band below it, and no partial sits between it and
        // the next harmonic's neighbourhood.
        const double atNote = Felu::Test::windowedMagnitudeAt(mono, rate, note);
        const double below = Felu::Test::windowedMagnitudeAt(mono, rate, note * 0.5);
        const double between = Felu::Test::windowedMagnitudeAt(mono, rate, note * 1.25);
        EXPECT_GT(atNote, 10.0 * below) << k.model;
        EXPECT_GT(atNote, 10.0 * between) << k.model;
    }
    OscillatorModelContext context;
    context.initModel(42, 48000.0f, 0.0f);
    EXPECT_EQ(context.selected, OscillatorModelContext::kWaveshaper);
}
