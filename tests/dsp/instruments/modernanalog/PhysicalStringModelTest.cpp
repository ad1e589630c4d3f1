// The Physical oscillator model: pitch of the plucked string, the second filter's silence, the
// longest line and the unfiltered loop of the least damping.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

constexpr float kPhysicalTestRate = 48000.0f;

} // namespace

TEST(PhysicalStringModel, ThePluckedStringSoundsAtTheNote)
{
    // The read of the loop makes up for the delays of its low-pass, its DC blocker and its
    // all-pass at the note: the fundamental stays within 5 cents with any damping and dispersion.
    struct Case {
        float dispersion;
        float decay;
    };
    const Case cases[] = { { 0.0f, 0.3f }, { 0.1f, 0.9f }, { 1.0f, 0.5f }, { 0.5f, 0.0f }, { 0.3f, 1.0f } };
    const double tolerance = std::pow(2.0, 5.0 / 1200.0) - 1.0;
    for (const Case& k : cases) {
        for (float note : { 55.0f, 110.0f, 220.0f, 440.0f, 1760.0f }) {
            OscillatorModelContext context;
            modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate,
                       { k.dispersion, 0.5f, k.decay, 0.0f, 0.5f, 0.0f }, note);
            const std::vector<float> out = modelSamples(context, note, 40000);
            // The strongest partial may be a stretched overtone: the peak near the note is read.
            const std::vector<float> tail = modelTail(out, 2000);
            const double heard = peakFrequencyNear(tail, kPhysicalTestRate, 32768, note);
            EXPECT_NEAR(heard, note, note * tolerance) << note << " dispersion " << k.dispersion << " decay " << k.decay;
            EXPECT_GT(rmsLinear(out), 1e-3) << note;
            EXPECT_LT(peakAbs(out), 2.0f) << note;
        }
    }
}

TEST(PhysicalStringModel, TheMiddleOfTheSecondFilterControlSilencesIt)
{
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate, { 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
               220.0f);
    EXPECT_EQ(context.physical.noiseLevel2, 0.0f);
    EXPECT_EQ(context.physical.triangleLevel2, 0.0f);
    modelSamples(context, 220.0f, 4800);
    EXPECT_EQ(context.physical.filter2.s1, 0.0f);
    EXPECT_EQ(context.physical.filter2.s2, 0.0f);
    // Off the middle it is driven.
    modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate, { 0.3f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f },
               220.0f);
    modelSamples(context, 220.0f, 4800);
    EXPECT_NE(context.physical.filter2.s2, 0.0f);
    // c3 = 0 drives the first filter with the triangle alone.
    modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate, { 0.3f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f },
               220.0f);
    EXPECT_EQ(context.physical.noiseMix, 0.0f);
    EXPECT_EQ(context.physical.triangleMix, 1.0f);
}

TEST(PhysicalStringModel, PeriodsBeyondTheLineAreHeldAtItsLongestLength)
{
    struct Case {
        float note;
        float expectedLength;
    };
    // 20 Hz at 48 kHz would be 2400 × the period factor; 0.5 × the rate would be under 4.
    const Case cases[] = { { 20.0f, WaveguideString::kLongest }, { 24000.0f, WaveguideString::kShortest } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
                   k.note);
        const std::vector<float> out = modelSamples(context, k.note, 9600);
        EXPECT_EQ(context.physical.string.mainLength, k.expectedLength) << k.note;
        EXPECT_LE(context.physical.string.lengthSmoothed, WaveguideString::kLongest) << k.note;
        EXPECT_LE(context.physical.string.resampleInc, 1.0f) << k.note;
        EXPECT_TRUE(allFiniteAndNormal(out)) << k.note;
    }
}

TEST(PhysicalStringModel, TheLeastDampingPassesTheLoopUnfiltered)
{
    struct Case {
        float c2;
        float expectedMix;
    };
    // Damping (1 − c2) × 0.65 below 0.05 scales the loop filter's share down to 0.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 1.0f }, { 1.0f - 0.025f / 0.65f, 0.5f }, { 1.0f, 0.0f } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate, { 0.0f, 0.5f, k.c2, 0.0f, 0.5f, 0.0f },
                   220.0f);
        EXPECT_NEAR(context.physical.string.filterMix, k.expectedMix, 1e-4f) << k.c2;
    }
    // Less damping rings longer: the level a quarter second in stands higher.
    double level[2] = {};
    int n = 0;
    for (float c2 : { 0.2f, 1.0f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kPhysical, kPhysicalTestRate, { 0.0f, 0.5f, c2, 0.0f, 0.5f, 0.0f },
                   220.0f);
        const std::vector<float> out = modelSamples(context, 220.0f, 24000);
        level[n++] = levelDbBetween(out, kPhysicalTestRate, 0.25, 0.5, -200.0) - levelDbBetween(out, kPhysicalTestRate, 0.0, 0.05, -200.0);
    }
    EXPECT_GT(level[1], level[0]);
}
