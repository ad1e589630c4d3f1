/*
 * Checks ButterFilter, a low or high pass made of one or two second-order sections whose cutoff is
 * a fraction of the sample rate. Some tests write cutoff, resonance and highPass directly and then
 * call updateCoefficients, which is what turns these fields into section coefficients. Others go
 * through setCutoffAndResonance and run samples to check the state and the settled output.
 */
#include "dsp/filters/ButterFilter.h"

#include <gtest/gtest.h>

#include <cmath>

using Butter12 = Vudarar::Dsp::ButterFilter<float, float, 1>;
using Butter24 = Vudarar::Dsp::ButterFilter<float, float, 2>;

namespace {

template <typename F>
void expectSameCoefficients(const F& a, const F& b, const char* what)
{
    // The loop takes its length from the filter, so the same check serves one section or two.
    for (int i = 0; i < static_cast<int>(std::size(a.sections)); ++i) {
        EXPECT_EQ(a.sections[i].b0, b.sections[i].b0) << what;
        EXPECT_EQ(a.sections[i].b1, b.sections[i].b1) << what;
        EXPECT_EQ(a.sections[i].b2, b.sections[i].b2) << what;
        EXPECT_EQ(a.sections[i].a1, b.sections[i].a1) << what;
        EXPECT_EQ(a.sections[i].a2, b.sections[i].a2) << what;
    }
}

} // namespace

TEST(ButterFilter, StartsAsTheLowPassAtItsInitialCutoffInEverySection)
{
    Butter24 f;
    f.cutoff = 0.12f;
    f.resonance = 0.0f;
    // The expected values can be traced: K = tan(0.12π) is about 0.3959 and the damping without
    // resonance is √2, so b0 = K² / (1 + √2K + K²) = 0.1568 / 1.7167 = 0.0913, and b1 is twice
    // that.
    f.updateCoefficients(true);
    for (const auto& s : f.sections) {
        EXPECT_FLOAT_EQ(s.b0, 0.091314897f);
        EXPECT_FLOAT_EQ(s.b1, 0.18262979f);
        EXPECT_FLOAT_EQ(s.b2, 0.091314897f);
        EXPECT_FLOAT_EQ(s.a1, -0.98240584f);
        EXPECT_FLOAT_EQ(s.a2, 0.34766543f);
        EXPECT_EQ(s.type, Butter24::Section::None);
        EXPECT_EQ(s.sampleRate, 44100.0f);
    }
    EXPECT_EQ(f.cutoff, 0.12f);
    EXPECT_EQ(f.resonance, 0.0f);
    EXPECT_FALSE(f.highPass);
}

TEST(ButterFilter, HoldsTheCutoffInsideItsUsableRange)
{
    for (bool exact : { true, false }) {
        Butter12 over, top, zero, bottom;
        over.cutoff = 0.6f;
        top.cutoff = 0.49f;
        zero.cutoff = 0.0f;
        bottom.cutoff = 0.0001f;
        for (Butter12* f : { &over, &top, &zero, &bottom })
            f->updateCoefficients(exact);
        // The limits are judged by the resulting coefficients, in both the exact and the fast
        // form.
        expectSameCoefficients(over, top, "0.6 acts as 0.49");
        expectSameCoefficients(zero, bottom, "0 acts as 0.0001");
    }
}

TEST(ButterFilter, ResonanceLowersTheDampingToAFloorOfEachSlope)
{
    // Resonance is held to 0 through 1. At 1.5 the damping is at its floor, near 0.05 for one
    // section and 0.2 for two; at -1 it is √2 for both. The odd last digits are float rounding.
    EXPECT_EQ(Butter12::dampingFor(1.5f), 0.049999952f);
    EXPECT_EQ(Butter24::dampingFor(1.5f), 0.20000005f);
    EXPECT_EQ(Butter12::dampingFor(-1.0f), 1.4142135f);
    EXPECT_EQ(Butter24::dampingFor(-1.0f), 1.4142135f);
    EXPECT_NEAR(Butter12::dampingFor(1.0f), 0.05f, 1e-6);
    EXPECT_NEAR(Butter24::dampingFor(1.0f), 0.2f, 1e-6);
}

TEST(ButterFilter, LowAndHighPassAtOneCutoffShareTheirFeedbackAndMirrorTheMiddleTap)
{
    for (float cutoff : { 0.01f, 0.12f, 0.3f }) {
        Butter12 low, high;
        low.cutoff = high.cutoff = cutoff;
        low.resonance = high.resonance = 0.3f;
        high.highPass = true;
        low.updateCoefficients(true);
        high.updateCoefficients(true);
        const auto& l = low.sections[0];
        const auto& h = high.sections[0];
        EXPECT_NEAR(l.a1, h.a1, 1e-6) << cutoff;
        EXPECT_NEAR(l.a2, h.a2, 1e-6) << cutoff;
        // The numerators are proportional to 1, 2, 1 for the low pass and 1, -2, 1 for the high
        // pass.
        EXPECT_NEAR(l.b1 / l.b0, 2.0f, 1e-5) << cutoff;
        EXPECT_NEAR(h.b1 / h.b0, -2.0f, 1e-5) << cutoff;
    }
}

TEST(ButterFilter, TheShortSineStaysWithinHalfAPercentOverAQuarterTurn)
{
    // Starts at 1 because the ratio at t = 0 would divide zero by zero.
    for (int i = 1; i <= 100; ++i) {
        const float t = 1.5707964f * static_cast<float>(i) / 100.0f;
        EXPECT_NEAR(Ysk::Z5M::FastMath::shortSine(t) / std::sin(t), 1.0, 0.0046) << t;
    }
}

TEST(ButterFilter, ARateChangeClearsTheStateButACutoffChangeKeepsIt)
{
    Butter24 f;
    f.setCutoffAndResonance(0.05f, 0.2f);
    for (int i = 0; i < 10; ++i) {
        f.process(0, 1.0f);
        f.process(1, -1.0f);
    }
    // The new cutoff must leave the memory of the ten samples in place, while the new sample rate
    // further down must zero it in every section.
    f.setCutoffAndResonance(0.06f, 0.2f);
    EXPECT_NE(f.sections[0].state[0], 0.0f);
    EXPECT_NE(f.sections[1].state[2], 0.0f);
    f.setSampleRate(48000.0f);
    for (const auto& s : f.sections)
        for (float v : s.state)
            EXPECT_EQ(v, 0.0f);
}

TEST(ButterFilter, PassesDcAtTheLowPassAndBlocksItAtTheHighPass)
{
    Butter24 low, high;
    high.highPass = true;
    low.setCutoffAndResonance(0.02f, 0.0f);
    high.setCutoffAndResonance(0.02f, 0.0f);
    float l = 0.0f, h = 0.0f;
    // 20000 samples let the start transient die away before the last output is read.
    for (int i = 0; i < 20000; ++i) {
        l = low.process(0, 1.0f);
        h = high.process(1, 1.0f);
    }
    EXPECT_NEAR(l, 1.0f, 1e-4);
    // At a constant input the taps add up to b0 + b1 + b2, which is zero when b1 is -2 times b0
    // and b2 equals b0.
    EXPECT_NEAR(h, 0.0f, 1e-4);
}
