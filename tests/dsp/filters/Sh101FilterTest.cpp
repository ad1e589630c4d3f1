/*
 * Tests a two-lane resonant filter kernel whose template arguments set the steps per sample and
 * whether the coefficients use an approximation. The coefficients are compared with the design
 * formulas, the static resonance and clamp functions with hand-worked values, and the running
 * filter with single-lane runs and a manual step. In the runs setCoefficients comes first, and
 * each process call then advances the state by one sample.
 */
#include "dsp/filters/Sh101Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

using Vudarar::Dsp::Float2;

namespace {

template <int N, bool Approx>
using Kernel = Ysk::Z5M::SH101::Sh101Filter<Float2, N, Approx>;

} // namespace

TEST(Sh101Filter, CoefficientsFollowTheTwoPoleDesignAndTheStepCutoffIsHeldBelowHalfTheRate)
{
    Kernel<1, false> exact;
    exact.setCoefficients(0.01f, 0.3f);
    const float s = std::sin(3.1415927f * 0.01f);
    const float s2 = 2.0f * s * std::cos(3.1415927f * 0.01f);
    // The damping term is 2 - 2r, here 2 - 2 × 0.3 = 1.4, so more resonance means less damping.
    const float d = 2.0f - 0.6f;
    EXPECT_FLOAT_EQ(exact.a, s2 / (2.0f + d * s2));
    EXPECT_FLOAT_EQ(exact.b, (-2.0f * s * s - d * s2) / (2.0f + d * s2));
    EXPECT_FLOAT_EQ(exact.c, 2.0f * s * s / (2.0f + d * s2));

    Kernel<1, true> polynomial;
    polynomial.setCoefficients(0.01f, 0.3f);
    EXPECT_NEAR(polynomial.a, exact.a, 1e-4f);

    Kernel<2, true> twice;
    // With two steps per sample, 0.02 / 2 = 0.01 is the cutoff of each step, the same as in the
    // single-step kernel above.
    twice.setCoefficients(0.02f, 0.3f);
    EXPECT_EQ(twice.a, polynomial.a) << "w is f / N";

    struct Case {
        float f;
    };
    for (const Case c : { Case { 0.52f }, Case { 0.57f }, Case { 3.0f } }) {
        Kernel<1, true> high, held;
        high.setCoefficients(c.f, 0.8f);
        held.setCoefficients(0.49f, 0.8f);
        // Cutoffs above 0.49 per step must give exactly the coefficients of 0.49, so the
        // comparison has no tolerance.
        EXPECT_EQ(high.a, held.a) << c.f;
        EXPECT_EQ(high.b, held.b) << c.f;
        EXPECT_EQ(high.c, held.c) << c.f;
    }
}

TEST(Sh101Filter, TheResonancePathAveragesAHardClipAndFeedbackIsHeldToOne)
{
    using K = Kernel<1, true>;
    // Inside ±0.45 the path is linear: ((p + 0.55)² − (p − 0.55)²) × 0.4545 = p.
    EXPECT_NEAR(K::resonance(Float2 { 0.3f, -0.2f })[0], 0.3f, 1e-6f);
    EXPECT_NEAR(K::resonance(Float2 { 0.3f, -0.2f })[1], -0.2f, 1e-6f);
    // Fully outside: (2(p + 0.55) − 2(p − 0.55)) × 0.4545 = 1, a clip at ±1.
    EXPECT_NEAR(K::resonance(Float2 { 5.0f, -5.0f })[0], 1.0f, 1e-6f);
    EXPECT_NEAR(K::resonance(Float2 { 5.0f, -5.0f })[1], -1.0f, 1e-6f);
    EXPECT_EQ(K::clampUnit(Float2 { 3.0f, -3.0f })[0], 1.0f);
    EXPECT_EQ(K::clampUnit(Float2 { 3.0f, -3.0f })[1], -1.0f);
}

TEST(Sh101Filter, TheLanesRunIndependentlyAndTheBlendMixesTheTwoOutputs)
{
    Kernel<2, false> both, left, right;
    for (auto* k : { &both, &left, &right })
        k->setCoefficients(0.02f, 0.5f);
    for (int i = 0; i < 200; ++i) {
        const float a = std::sin(0.1f * static_cast<float>(i));
        const float b = i == 0 ? 1.0f : 0.0f;
        const Float2 y = both.process(Float2 { a, b }, 0.25f);
        // The reference kernels get the same signal in both lanes, so any influence of the other
        // lane on the combined run would show as a difference.
        EXPECT_EQ(y[0], left.process(Float2 { a, a }, 0.25f)[0]) << i;
        EXPECT_EQ(y[1], right.process(Float2 { b, b }, 0.25f)[1]) << i;
    }
    Kernel<1, true> k;
    k.setCoefficients(0.05f, 0.0f);
    // Copied before process runs, because both calls advance the state and have to start from the
    // same point.
    auto copy = k;
    Float2 y2 {}, y4 {};
    copy.step(Float2 { 1.0f, 1.0f }, y2, y4);
    const Float2 mixed = k.process(Float2 { 1.0f, 1.0f }, 0.5f);
    // A blend of 0.5 weighs both outputs equally, and with one step per sample a single call to
    // step yields both.
    EXPECT_FLOAT_EQ(mixed[0], 0.5f * (y2[0] + y4[0]));
}

TEST(Sh101Filter, StaysFiniteOnNoiseAtTheTopCutoffWithOneStepPerSample)
{
    constexpr std::uint32_t kSeed = 4049;
    std::printf("seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> noise(-5.3f, 5.3f);
    for (float r : { 0.0f, 0.5f, 0.828f })
        for (float m : { 0.0f, 0.5f, 1.0f }) {
            Kernel<1, true> k;
            // The requested cutoff is above the limit, so the kernel runs at its highest held
            // value.
            k.setCoefficients(0.57f, r);
            bool finite = true;
            // Stops at the first value that is not finite, since the flag is overwritten on each
            // pass and a later sample could hide it.
            for (int i = 0; i < 48000 && finite; ++i) {
                const Float2 y = k.process(Float2 { noise(random), noise(random) }, m);
                finite = std::isfinite(y[0]) && std::isfinite(y[1]);
            }
            EXPECT_TRUE(finite) << "r " << r << " blend " << m;
        }
}
