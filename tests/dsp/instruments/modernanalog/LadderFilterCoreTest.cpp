/*
 * Drives a ladder filter core sample by sample and checks its gains, clipping, frequency response
 * and coefficients against expected values. The usual order is setMode, which loads the mode's
 * gains and limits, then setCoefficients, which sets g, k and the feedback weights from cutoff
 * over sample rate and resonance, then tick. The clipping test instead writes the coefficient
 * fields directly after setMode. Spectrum checks share one helper that feeds a quiet sine and
 * compares the steady output with the input.
 */
#include "dsp/instruments/modernanalog/LadderFilterCore.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ysk::Z5M::LadderFilterCore;

namespace {

constexpr double kLadderPiD = 3.14159265358979323846;

// The steady level in dB of the core's output for a sine at f (Hz), small enough not to clip.
double ladderLevelDb(std::uint32_t mode, float cutoffHz, float resonance, double f, float rate)
{
    LadderFilterCore core;
    core.setMode(mode);
    core.setCoefficients(cutoffHz / rate, resonance);
    const int n = static_cast<int>(rate);
    double sum = 0.0;
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const float y = core.tick(0.01f * static_cast<float>(std::sin(2.0 * kLadderPiD * f * i / rate)));
        // Only the second half of the one-second run is measured, so the filter's start-up
        // transient does not count towards the level.
        if (i >= n / 2) {
            sum += static_cast<double>(y) * y;
            ++counted;
        }
    }
    const double rms = std::sqrt(sum / counted);
    // Dividing by the input sine's own RMS, 0.01 / √2, makes unity gain read 0 dB. The 1e-30 keeps
    // the logarithm finite for a silent output, which then reads -600 dB.
    return 20.0 * std::log10(rms / (0.01 / std::sqrt(2.0)) + 1e-30);
}

} // namespace

TEST(LadderFilterCore, ModeZeroWithoutResonancePassesDcAtItsGainProduct)
{
    for (float rate : { 44100.0f, 48000.0f }) {
        LadderFilterCore core;
        core.setMode(0);
        core.setCoefficients(1000.0f / rate, 0.0f);
        EXPECT_EQ(core.k, 0.0f);
        float y = 0.0f;
        for (int i = 0; i < 20000; ++i)
            y = core.tick(0.001f);
        // At DC each stage settles at its input, 0.001 × 0.7 = 0.0007, far below the clip level of
        // 1.5. What remains is the product of the gains, with 0.7 and 1.6 being mode 0's input and
        // mode gain.
        const float expected = 0.001f * core.outputGain * 1.6f * 0.7f * core.solveGain;
        EXPECT_NEAR(y, expected, expected * 1e-4f);
        for (float s : core.stage)
            EXPECT_NEAR(s, 0.001f * 0.7f, 1e-7f);
    }
}

TEST(LadderFilterCore, ModeTableRowsAreLoadedAndHighModesOnlyClearTheStages)
{
    struct Case {
        std::uint32_t mode;
        float inputGain;
        float modeGain;
        float clipLevel;
        float maxResonance;
        bool softClip;
    };
    const Case cases[] = { { 0, 0.7f, 1.6f, 1.5f, 4.1f, true },         { 1, 0.7f, 1.3142857f, 1.5f, 4.1f, true },
                           { 2, 0.7f, 1.0857143f, 1.5f, 4.0f, true },   { 3, 0.7f, 0.9142857f, 1.5f, 3.7f, false },
                           { 4, 0.3f, 2.1333334f, 3.0f, 3.5f, false },  { 5, 0.3f, 2.1333334f, 3.0f, 3.5f, false },
                           { 6, 0.5f, 1.2f, 3.0f, 3.5f, false },        { 7, 0.5f, 1.2f, 3.0f, 3.5f, false } };
    for (const Case& c : cases) {
        LadderFilterCore core;
        core.setMode(c.mode);
        EXPECT_EQ(core.inputGain, c.inputGain) << c.mode;
        EXPECT_EQ(core.modeGain, c.modeGain) << c.mode;
        EXPECT_EQ(core.clipLevel, c.clipLevel) << c.mode;
        EXPECT_EQ(core.maxResonance, c.maxResonance) << c.mode;
        EXPECT_EQ(core.softClip != 0, c.softClip) << c.mode;
    }

    LadderFilterCore core;
    core.setMode(4);
    core.setCoefficients(0.1f, 0.5f);
    for (int i = 0; i < 10; ++i)
        core.tick(1.0f);
    // The ten loud samples have charged the stages, so the clearing can be seen. This copy holds
    // the gains, coefficients and taps that must survive the switch to mode 8, one past the last
    // table row.
    const LadderFilterCore before = core;
    core.setMode(8);
    EXPECT_EQ(core.mode, 8u);
    EXPECT_EQ(core.dirty, 1);
    for (float s : core.stage)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(core.inputGain, before.inputGain);
    EXPECT_EQ(core.modeGain, before.modeGain);
    EXPECT_EQ(core.clipLevel, before.clipLevel);
    EXPECT_EQ(core.softClip, before.softClip);
    EXPECT_EQ(core.g, before.g);
    EXPECT_EQ(core.k, before.k);
    for (int i = 0; i < LadderFilterCore::kTaps; ++i)
        EXPECT_EQ(core.tap[i], before.tap[i]);
}

TEST(LadderFilterCore, TheClippedInputStaysWithinItsLimit)
{
    for (std::uint32_t mode = 0; mode < LadderFilterCore::kModeCount; ++mode) {
        LadderFilterCore core;
        core.setMode(mode);
        // Read the clipped value through the input tap alone, with the stages held still.
        core.g = 0.0f;
        // With g and k at zero the stages neither move nor feed back, and with unit gains and only
        // tap 0 open, tick returns the clipped input. These writes must follow setMode, which
        // would reload the mode's gain.
        core.k = 0.0f;
        core.solveGain = 1.0f;
        core.outputGain = 1.0f;
        core.modeGain = 1.0f;
        for (float& t : core.tap)
            t = 0.0f;
        core.tap[0] = 1.0f;
        // Soft clipping levels off at two thirds of clipLevel, so mode 0 stops at 1.5 × 2 / 3 =
        // 1.0, while the hard-clipping mode 3 reaches the full 1.5.
        const float limit = core.softClip ? core.clipLevel * 2.0f / 3.0f : core.clipLevel;
        float highest = 0.0f;
        for (float x : { 0.5f, 2.0f, 10.0f, 1000.0f, -1000.0f, -3.0f }) {
            const float v = core.tick(x);
            ASSERT_LE(std::fabs(v), limit * (1.0f + 1e-6f)) << mode << " " << x;
            highest = std::max(highest, std::fabs(v));
        }
        // The bound alone would also hold for a clipper that stops too early; the loudest inputs
        // must actually reach the limit.
        EXPECT_NEAR(highest, limit, 1e-5f) << mode;
    }
}

TEST(LadderFilterCore, ModesShapeTheSpectrumAsTheirNamesSay)
{
    const float rate = 48000.0f;
    const float fc = 1000.0f;
    // Low-passes fall by about their slope per octave above the cutoff; high-passes below it.
    struct Case {
        std::uint32_t mode;
        double passHz;
        double stopHz;
        double minDrop; // dB between pass and stop probe
    };
    // The stop probes of modes 0 to 5 lie three octaves from the 1000 Hz cutoff, so mode 0's 60 dB
    // asks for 20 dB per octave. Modes 6 and 7 pass the cutoff itself and are probed four octaves
    // below; mode 6 appears again to check its upper side.
    const Case cases[] = {
        { 0, 100.0, 8000.0, 60.0 }, { 1, 100.0, 8000.0, 45.0 }, { 2, 100.0, 8000.0, 30.0 },
        { 3, 100.0, 8000.0, 14.0 }, { 4, 8000.0, 125.0, 60.0 }, { 5, 8000.0, 125.0, 30.0 },
        { 6, 1000.0, 62.5, 30.0 },  { 7, 1000.0, 62.5, 14.0 },  { 6, 1000.0, 16000.0, 25.0 },
    };
    for (const Case& c : cases) {
        const double pass = ladderLevelDb(c.mode, fc, 0.0f, c.passHz, rate);
        const double stop = ladderLevelDb(c.mode, fc, 0.0f, c.stopHz, rate);
        EXPECT_GT(pass - stop, c.minDrop) << c.mode;
        EXPECT_GT(pass, -12.0) << c.mode;
    }
    // Resonance lifts the low-pass at its cutoff.
    EXPECT_GT(ladderLevelDb(0, fc, 0.9f, fc, rate), ladderLevelDb(0, fc, 0.0f, fc, rate) + 6.0);
}

TEST(LadderFilterCore, CoefficientsFollowTheCutoffRuleAndPreChargeWritesTheStages)
{
    LadderFilterCore core;
    core.setMode(1);
    core.setCoefficients(0.7f, 1.0f); // held to 0.49
    // The held cutoff gives t of about 31.82, hence g = 31.82 / 32.82, about 0.97, and a last
    // feedback weight of about 0.03.
    const float t = std::tan(3.14159265f * 0.49f);
    EXPECT_FLOAT_EQ(core.cutoff, 0.49f);
    EXPECT_FLOAT_EQ(core.g, t / (t + 1.0f));
    EXPECT_FLOAT_EQ(core.feedbackWeight[3], 1.0f / (t + 1.0f));
    EXPECT_FLOAT_EQ(core.feedbackWeight[0], core.g * core.g * core.g / (t + 1.0f));
    // Full resonance reaches mode 1's maxResonance, 4.1, which in turn raises the output gain to
    // 4.1 × 0.65 + 1 = 3.665.
    EXPECT_FLOAT_EQ(core.k, 4.1f);
    EXPECT_FLOAT_EQ(core.outputGain, 4.1f * 0.65f + 1.0f);
    EXPECT_EQ(core.dirty, 0);
    core.preCharge(0.5f);
    EXPECT_FLOAT_EQ(core.stage[0], 0.3712f);
    EXPECT_FLOAT_EQ(core.stage[3], -0.09462f);
    // A pre-charged core below self-oscillation starts with a transient and settles back to silence.
    core.setCoefficients(0.05f, 0.5f);
    core.preCharge(0.5f);
    // The input is zero, so a non-zero first sample can only come from the pre-charged stages.
    float first = core.tick(0.0f);
    EXPECT_NE(first, 0.0f);
    float y = first;
    for (int i = 0; i < 48000; ++i)
        y = core.tick(0.0f);
    EXPECT_LT(std::fabs(y), 1e-6f);
    EXPECT_TRUE(std::isfinite(y));
}
