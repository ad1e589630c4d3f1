// The Organ, Poly-Saw and Poly-Square oscillator models: the partial window, the percussion,
// the sub-oscillator counts, the drift and the octaves.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

constexpr float kOrganTestRate = 48000.0f;
// Frequency ratios by partial index, with the fundamental at 0. Index 2 is twice the note and
// index 3 three times, which is why the percussion cases below use those numbers. The array is
// sized by the model's own partial count.
constexpr float kOrganRatiosTested[OrganModel::kPartials] = { 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f };

} // namespace

TEST(OrganModel, TheWindowEndsKeepOnlyTheFundamentalOrItAndTheHighestPartial)
{
    const float note = 200.0f;
    struct Case {
        float c4;
        bool eighthSounds;
    };
    // The -30 dB limit used below leaves about 8 dB of room above the -38 dB that the skewed sines
    // produce by themselves, so a partial that is really open stands out clearly.
    const Case cases[] = { { 0.0f, false }, { 1.0f, true } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        // Every drawbar up, no percussion.
        modelStart(context, OscillatorModelContext::kOrgan, kOrganTestRate, { 1.0f, 1.0f, 1.0f, 1.0f, k.c4, 0.5f }, note);
        const std::vector<float> out = modelSamples(context, note, 48000);
        // The partials are skewed sines: their own second harmonic stands near −38 dB.
        for (int p = 1; p < 7; ++p)
            EXPECT_LT(modelRelativeDb(out, kOrganTestRate, note * kOrganRatiosTested[p], note), -30.0) << k.c4 << " " << p;
        // The highest partial is at 1600 Hz here and is measured apart from the loop, as it is the
        // one that may sound. At full setting it must come within 1 dB of the fundamental.
        const double eighth = modelRelativeDb(out, kOrganTestRate, note * 8.0, note);
        if (k.eighthSounds)
            EXPECT_NEAR(eighth, 0.0, 1.0) << k.c4;
        else
            EXPECT_LT(eighth, -30.0) << k.c4;
    }
    // The middle opens every partial at its drawbar's level.
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kOrgan, kOrganTestRate, { 1.0f, 1.0f, 0.5f, 0.25f, 0.5f, 0.5f }, note);
    // A few samples are rendered before the amplitudes are read. They come straight from the
    // model's state, which allows a much tighter comparison than a measured spectrum.
    modelSamples(context, note, 16);
    for (int p = 0; p < OrganModel::kPartials; ++p) {
        // Partials above the fundamental share drawbars in groups: group 0 takes the second
        // setting, 1.0, group 1 the third, 0.5, and the remaining ones the fourth, 0.25.
        const float expected = p == 0 ? 1.0f : (OrganModel::drawbarOf(p) == 0 ? 1.0f : (OrganModel::drawbarOf(p) == 1 ? 0.5f : 0.25f));
        EXPECT_FLOAT_EQ(context.organ.amplitudes[p], expected) << p;
    }
}

TEST(OrganModel, PercussionDecaysOnTheSecondOrThirdPartialAndTheMiddleHasNone)
{
    const float note = 200.0f;
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kOrgan, kOrganTestRate, { 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f }, note);
    // The middle of the percussion control must be exactly neutral: no percussion and a level
    // factor of exactly 1, so neither check allows a tolerance.
    EXPECT_EQ(context.organ.percAmount, 0.0f);
    EXPECT_EQ(context.organ.levelComp, 1.0f);
    const std::vector<float> flat = modelSamples(context, note, 24000);
    // The first and last 2400 samples are 50 ms each, which holds 15 whole cycles of this 300 Hz
    // partial. With no percussion the two magnitudes must agree within 2 percent.
    const double flatEarly = windowedMagnitudeAt(std::vector<float>(flat.begin(), flat.begin() + 2400), kOrganTestRate, note * 1.5);
    const double flatLate = windowedMagnitudeAt(std::vector<float>(flat.end() - 2400, flat.end()), kOrganTestRate, note * 1.5);
    EXPECT_NEAR(flatEarly / flatLate, 1.0, 0.02);

    struct Case {
        float c5;
        int partial;
    };
    // c5 = 0: percussion alone on partial 2 (×2) and the rest scaled by 0.6; c5 = 1: on partial 3 (×3).
    const Case cases[] = { { 0.0f, 2 }, { 1.0f, 3 } };
    for (const Case& k : cases) {
        // The same context is used for both cases, so this start must also clear what the previous
        // note's percussion left behind.
        modelStart(context, OscillatorModelContext::kOrgan, kOrganTestRate, { 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, k.c5 }, note);
        modelSamples(context, note, 8);
        EXPECT_NEAR(context.organ.amplitudes[0], 0.6f, 1e-5f);
        // The percussion level is already falling during the eight samples rendered, so it gets a
        // tolerance of 0.01, while the steady 0.6 of the fundamental is held to 0.00001.
        EXPECT_NEAR(context.organ.amplitudes[k.partial], 1.5f, 0.01f);
        const std::vector<float> out = modelSamples(context, note, 24000);
        const double early = windowedMagnitudeAt(std::vector<float>(out.begin(), out.begin() + 2400), kOrganTestRate,
                                                 note * kOrganRatiosTested[k.partial]);
        const double late = windowedMagnitudeAt(std::vector<float>(out.end() - 2400, out.end()), kOrganTestRate,
                                                note * kOrganRatiosTested[k.partial]);
        // The late window starts 450 ms after the early one. A factor of ten means the partial has
        // dropped by more than 20 dB in that time.
        EXPECT_GT(early, late * 10.0) << k.c5;
    }
}

TEST(PolyModel, CountsAreFixedAtTheNoteStartWithinEachVariantsRange)
{
    struct Case {
        int model;
        float c0;
        int expected;
    };
    // Saws range from 2 to 6 sub-oscillators and squares from 2 to 4. The middle setting lands
    // halfway, on 4 and 3.
    const Case cases[] = { { OscillatorModelContext::kPolySaw, 0.0f, 2 },    { OscillatorModelContext::kPolySaw, 1.0f, 6 },
                           { OscillatorModelContext::kPolySaw, 0.5f, 4 },    { OscillatorModelContext::kPolySquare, 0.0f, 2 },
                           { OscillatorModelContext::kPolySquare, 1.0f, 4 }, { OscillatorModelContext::kPolySquare, 0.5f, 3 } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, k.model, kOrganTestRate, { k.c0, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f }, 220.0f);
        EXPECT_EQ(context.poly.count, k.expected) << k.model << " " << k.c0;
        // A later change of c0 keeps the count.
        context.updateModel(false, 1.0f - k.c0, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 220.0f);
        EXPECT_EQ(context.poly.count, k.expected) << k.model << " " << k.c0;
        std::vector<float> left;
        std::vector<float> right;
        const std::vector<float> out = modelSamples(context, 220.0f, 48000, &left, &right);
        // The 4 percent tolerance accepts roughly 211 to 229 Hz, because the strongest peak of a
        // detuned stack need not lie exactly on the note.
        EXPECT_NEAR(peakFrequency(modelTail(out, 4800), kOrganTestRate, 32768), 220.0, 220.0 * 0.04) << k.model;
        // Each side is checked on its own, so a stack placed entirely in one channel fails even
        // though the summed output would look normal.
        EXPECT_GT(rmsLinear(left), 0.05);
        EXPECT_GT(rmsLinear(right), 0.05);
        EXPECT_LT(peakAbs(out), 4.0f);
    }
}

TEST(PolyModel, WithoutDriftDepthThePitchesHoldAndTheMiddleOneNeverDrifts)
{
    // Increments are in cycles per sample, so 220 Hz at this rate is about 0.00458.
    const float f0 = 220.0f / kOrganTestRate;
    for (float c4 : { 0.0f, 1.0f }) {
        OscillatorModelContext context;
        // The first setting of 1 gives six saws, so index 3 exists and its check below really
        // runs. The fifth setting, c4, is the drift depth being compared.
        modelStart(context, OscillatorModelContext::kPolySaw, kOrganTestRate, { 1.0f, 0.5f, 0.0f, 1.0f, c4, 0.0f }, 220.0f);
        float spread = 0.0f;
        for (int block = 0; block < 100; ++block) {
            modelSamples(context, 220.0f, 480);
            for (int i = 0; i < context.poly.count; ++i) {
                // Each sub-oscillator is compared with the note times its own detune, so a fixed
                // detune does not count as drift; only movement away from it does.
                const float expected = f0 * context.poly.detune[i];
                const float off = std::fabs(context.poly.subs[i].increment / expected - 1.0f);
                if (i == 3) {
                    EXPECT_LT(off, 1e-4f) << c4;
                }
                // The largest deviation is kept over 100 blocks of 480 samples, one second in all.
                // With no depth it must stay under 0.0001, and at full depth at least one
                // sub-oscillator must stray more than 5 percent, nearly a semitone.
                spread = std::max(spread, off);
            }
        }
        if (c4 == 0.0f)
            EXPECT_LT(spread, 1e-4f);
        else
            EXPECT_GT(spread, 0.05f);
    }
}

TEST(PolyModel, TheOctaveControlRaisesSubOscillatorsInItsOrder)
{
    // Six saws at c2 = 1: 3 and 5 two octaves up, 2 and 4 one; four squares: 3 two, 2 one.
    const float sawFactors[6] = { 1, 1, 2, 4, 2, 4 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PolyModel::octaveFactor(i, 1.0f), sawFactors[i]) << i;
    OscillatorModelContext context;
    // The detune setting is 0, so each stored factor is the octave factor alone and can be
    // compared directly with 1, 1, 2 and 4.
    modelStart(context, OscillatorModelContext::kPolySquare, kOrganTestRate, { 1.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f }, 220.0f);
    // An assertion, since the loop below reads four entries and only means something when four
    // squares are running.
    ASSERT_EQ(context.poly.count, 4);
    const float squareFactors[4] = { 1, 1, 2, 4 };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(context.poly.detune[i], squareFactors[i]) << i;
    // At 0 the control must leave all six sub-oscillators at their own pitch. The factors are
    // powers of two, which floats hold exactly, so plain equality is enough.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PolyModel::octaveFactor(i, 0.0f), 1.0f) << i;
}
