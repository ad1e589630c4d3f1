// The 3 OP FM and Electric oscillator models: pitch, modulator tracking, key scaling and the
// high-frequency fade of the electric modulation.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

constexpr float kFmTestRate = 48000.0f;

} // namespace

TEST(FmModel, WithoutModulatorLevelsItIsASineAtTheNoteTimesSevenTenths)
{
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.7f, 0.0f, 0.3f, 0.0f, 0.0f, 1.0f }, 440.0f);
    const std::vector<float> out = modelSamples(context, 440.0f, 48000);
    EXPECT_NEAR(peakFrequency(out, kFmTestRate, 32768), 440.0, 1.0);
    EXPECT_NEAR(peakAbs(out), 0.7f, 0.002f);
    for (int h = 2; h <= 5; ++h)
        EXPECT_LT(modelRelativeDb(out, kFmTestRate, 440.0 * h, 440.0), -60.0) << h;
}

TEST(FmModel, ModulatorsFollowTheNoteOrHoldTheirFixedFrequencies)
{
    // The ratio knob's plateaus: ×1 around 30/128, ×2 around 61/128.
    EXPECT_NEAR(std::exp2(OscillatorModelTables::ratioKnobSemitones(30.0f / 128.0f) / 12.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(std::exp2(OscillatorModelTables::ratioKnobSemitones(61.0f / 128.0f) / 12.0f), 2.0f, 1e-5f);
    for (float track : { 0.0f, 1.0f }) {
        std::uint32_t phases[2] = {};
        int n = 0;
        for (float note : { 200.0f, 300.0f }) {
            OscillatorModelContext context;
            modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate,
                       { 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, track }, note);
            modelSamples(context, note, 1000);
            phases[n++] = context.fm.phase2;
        }
        if (track == 0.0f)
            EXPECT_EQ(phases[0], phases[1]);
        else
            EXPECT_NE(phases[0], phases[1]);
    }
    // The fixed modulator puts its sidebands at the note ± the fixed frequency, whatever the note.
    const float fixedHz = FmModel::fixedHz(0.5f);
    for (float note : { 200.0f, 300.0f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.5f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f },
                   note);
        const std::vector<float> out = modelSamples(context, note, 48000);
        EXPECT_GT(modelRelativeDb(out, kFmTestRate, note + fixedHz, note), -30.0) << note;
        EXPECT_LT(modelRelativeDb(out, kFmTestRate, note + 0.5 * fixedHz, note), -60.0) << note;
    }
}

TEST(FmModel, KeyScalingAndFeedbackShapeTheSpectrum)
{
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f }, 440.0f);
    EXPECT_FLOAT_EQ(context.fm.keyScale, 1.0f);
    EXPECT_FLOAT_EQ(context.fm.level2, 2.0f);
    // An octave above 500 Hz: 12 × 2.5 % less, squared.
    modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f }, 1000.0f);
    EXPECT_NEAR(context.fm.keyScale, 0.7f * 0.7f, 1e-3f);
    // Far above, the modulation is gone.
    modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f }, 9000.0f);
    EXPECT_EQ(context.fm.level2, 0.0f);

    // Feedback alone (no modulator levels) still bends the carrier through the modulators only:
    // with both levels 0 the carrier stays a sine.
    modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 220.0f);
    const std::vector<float> plain = modelSamples(context, 220.0f, 24000);
    EXPECT_LT(modelRelativeDb(plain, kFmTestRate, 440.0, 220.0), -60.0);
    float without = 0.0f;
    float with = 0.0f;
    for (float fb : { 0.0f, 1.0f }) {
        modelStart(context, OscillatorModelContext::kThreeOpFm, kFmTestRate, { 0.5f, 0.3f, 0.5f, 0.0f, fb, 1.0f },
                   220.0f);
        const std::vector<float> out = modelSamples(context, 220.0f, 24000);
        (fb == 0.0f ? without : with) = static_cast<float>(modelRelativeDb(out, kFmTestRate, 220.0 * 5, 220.0));
    }
    EXPECT_GT(with, without + 3.0f);
}

TEST(FmModel, NegativePhaseOffsetsWrapAsWholeCycles)
{
    EXPECT_EQ(FmModel::offsetPhase(0.25f), 0x40000000u);
    EXPECT_EQ(FmModel::offsetPhase(-0.25f), 0xC0000000u);
    EXPECT_EQ(FmModel::offsetPhase(-3.5f), 0x80000000u);
    EXPECT_EQ(FmModel::offsetPhase(std::nanf("")), 0u);
}

TEST(ElectricModel, PitchedAtTheNoteWithTheSecondPhaseAtItsRatio)
{
    OscillatorModelContext context;
    modelStart(context, OscillatorModelContext::kElectric, kFmTestRate, { 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f }, 330.0f);
    EXPECT_FLOAT_EQ(context.electric.ratio, 1.0f);
    const std::vector<float> out = modelTail(modelSamples(context, 330.0f, 48000 + 4800), 4800);
    // Periodic at the note: its harmonics carry the energy (the pickup makes the second the
    // strongest), nothing sits between them.
    const double fundamental = windowedMagnitudeAt(out, kFmTestRate, 330.0);
    const double second = windowedMagnitudeAt(out, kFmTestRate, 660.0);
    for (double between : { 165.0, 495.0, 825.0 }) {
        EXPECT_GT(fundamental, 30.0 * windowedMagnitudeAt(out, kFmTestRate, between)) << between;
        EXPECT_GT(second, 30.0 * windowedMagnitudeAt(out, kFmTestRate, between)) << between;
    }
    // c4 = 0.25 puts the second phase an octave up.
    modelStart(context, OscillatorModelContext::kElectric, kFmTestRate, { 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f }, 330.0f);
    EXPECT_NEAR(context.electric.ratio, 2.0f, 1e-3f);
    EXPECT_LT(peakAbs(out), 20.0f);
}

TEST(ElectricModel, ModulationFadesOutAboveTwentyKilohertzOfRatioTimesNote)
{
    struct Case {
        float c4;
        float startFreq;
        float expectedFade;
    };
    // ratio 16 (c4 = 1): 16 × 300 = 4800 Hz keeps it, 16 × 800 = 12800 Hz halves it roughly,
    // 16 × 1500 = 24000 Hz drops it.
    const Case cases[] = { { 1.0f, 300.0f, 1.0f }, { 1.0f, 800.0f, (20000.0f - 12800.0f) / 14000.0f }, { 1.0f, 1500.0f, 0.0f } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kElectric, kFmTestRate, { 0.5f, 0.5f, 0.5f, 0.5f, k.c4, 1.0f },
                   k.startFreq);
        EXPECT_NEAR(context.electric.modDepth, k.expectedFade, 1e-3f) << k.startFreq;
    }
    // Without modulation the second phase has no effect: the output equals c5 = 0's.
    OscillatorModelContext a;
    OscillatorModelContext b;
    modelStart(a, OscillatorModelContext::kElectric, kFmTestRate, { 0.5f, 0.3f, 0.5f, 0.5f, 1.0f, 1.0f }, 1500.0f);
    modelStart(b, OscillatorModelContext::kElectric, kFmTestRate, { 0.5f, 0.3f, 0.5f, 0.5f, 1.0f, 0.0f }, 1500.0f);
    const std::vector<float> ya = modelSamples(a, 1500.0f, 4800);
    const std::vector<float> yb = modelSamples(b, 1500.0f, 4800);
    EXPECT_EQ(ya, yb);
}
