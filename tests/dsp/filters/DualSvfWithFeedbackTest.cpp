/*
 * Checks DualSvfWithFeedback, a two-channel filter of two stages with a feedback state, in
 * variants with 1, 2 or 4 steps per sample and with polynomial or library coefficients. The check
 * helpers are templates over the variant, so the same silence and settling checks run on all six.
 * A filter gets its coefficients from setCoefficients and then runs through step, whose template
 * arguments select the output mode and one of two slopes. The remaining tests look at the soft
 * clipper, the polynomials and the cutoff handling directly.
 */
#include "dsp/filters/DualSvfWithFeedback.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vudarar::Dsp;

namespace {

template <typename K>
struct Steps {
    template <int M, bool Twelve>
    static float run(K& k, int c, float x)
    {
        return k.template step<M, Twelve>(c, x);
    }
};

// Every state value of both channels.
template <typename K>
bool allStatesAre(const K& k, float value)
{
    for (int c = 0; c < 2; ++c)
        for (float v : { k.stage1Band[c], k.stage1Low[c], k.stage2Band[c], k.stage2Low[c], k.feedback[c] })
            if (v != value)
                return false;
    return true;
}

template <typename K, int M, bool Twelve>
float settleOn(float x, float cutoff)
{
    K k;
    // Zero resonance keeps the response damped, so 20000 samples are enough for a constant input
    // to settle.
    k.setCoefficients(cutoff, 0.0f);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        y = k.template step<M, Twelve>(0, x);
        k.template step<M, Twelve>(1, x);
    }
    return y;
}

template <typename K>
void checkSettling(const char* name)
{
    constexpr float x = 0.3f;
    constexpr float cutoff = 0.05f;
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's arguments.
    EXPECT_NEAR((settleOn<K, K::LowPass, true>(x, cutoff)), x, 1e-4) << name;
    EXPECT_NEAR((settleOn<K, K::LowPass, false>(x, cutoff)), x, 1e-4) << name;
    EXPECT_NEAR((settleOn<K, K::HighPass, true>(x, cutoff)), 0.0f, 1e-4) << name;
    EXPECT_NEAR((settleOn<K, K::HighPass, false>(x, cutoff)), 0.0f, 1e-4) << name;
    EXPECT_NEAR((settleOn<K, K::BandPass, true>(x, cutoff)), 0.0f, 1e-4) << name;
    EXPECT_NEAR((settleOn<K, K::BandPass, false>(x, cutoff)), 0.0f, 1e-4) << name;
}

template <typename K>
void checkSilence(const char* name)
{
    K k;
    k.setCoefficients(0.1f, 0.9f);
    for (int i = 0; i < 100; ++i) {
        // The three calls mix modes, slopes and channels on one object, so no combination used
        // here may push its shared states away from zero.
        EXPECT_EQ((k.template step<K::LowPass, false>(0, 0.0f)), 0.0f) << name;
        EXPECT_EQ((k.template step<K::HighPass, true>(1, 0.0f)), 0.0f) << name;
        EXPECT_EQ((k.template step<K::BandPass, false>(0, 0.0f)), 0.0f) << name;
    }
    EXPECT_TRUE(allStatesAre(k, 0.0f)) << name;
}

} // namespace

TEST(DualSvfWithFeedback, SoftClipsTheBandStatesLinearlyThenTowardsOne)
{
    using K = DualSvfWithFeedback<float, 1, true>;
    struct Case {
        float in;
        float out;
    };
    // The values fit a line up to 0.75, then 1 - (1.25 - x)² up to 1.25, then a constant 1, with
    // the sign mirrored. At 1 this gives 1 - 0.0625 = 0.9375. Both pieces meet at 0.75 with the
    // same slope. The huge inputs check that the flat part holds where squaring could overflow a
    // float.
    const Case cases[] = { { 0.0f, 0.0f },     { 0.5f, 0.5f },   { 0.75f, 0.75f }, { -0.75f, -0.75f },
                           { 1.0f, 0.9375f },  { -1.0f, -0.9375f }, { 1.25f, 1.0f }, { 7.0f, 1.0f }, { 3.0e7f, 1.0f }, { -1.0e30f, -1.0f },
                           { -1.25f, -1.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(K::softClip(c.in), c.out) << c.in;
}

TEST(DualSvfWithFeedback, SilenceFromZeroStateStaysExactlyZeroInEveryInstance)
{
    checkSilence<DualSvfWithFeedback<float, 1, true>>("1 poly");
    checkSilence<DualSvfWithFeedback<float, 1, false>>("1 lib");
    checkSilence<DualSvfWithFeedback<float, 2, true>>("2 poly");
    checkSilence<DualSvfWithFeedback<float, 2, false>>("2 lib");
    checkSilence<DualSvfWithFeedback<float, 4, true>>("4 poly");
    checkSilence<DualSvfWithFeedback<float, 4, false>>("4 lib");
}

TEST(DualSvfWithFeedback, WithoutResonanceAConstantSettlesToItselfAtLowPassAndToZeroOtherwise)
{
    checkSettling<DualSvfWithFeedback<float, 1, true>>("1 poly");
    checkSettling<DualSvfWithFeedback<float, 1, false>>("1 lib");
    checkSettling<DualSvfWithFeedback<float, 2, true>>("2 poly");
    checkSettling<DualSvfWithFeedback<float, 2, false>>("2 lib");
    checkSettling<DualSvfWithFeedback<float, 4, true>>("4 poly");
    checkSettling<DualSvfWithFeedback<float, 4, false>>("4 lib");
}

TEST(DualSvfWithFeedback, ThePolynomialsMeetSineAndCosineAtAHalfTurn)
{
    using K = DualSvfWithFeedback<float, 1, true>;
    const auto c = K::coefficientsFor(0.5f, 0.0f);
    EXPECT_NEAR(c.g0, 0.0f, 1e-6);
    EXPECT_NEAR(c.g1, -1.0f, 1e-6);
    EXPECT_NEAR(c.g2, 1.0f, 1e-6);
    for (int i = 0; i <= 50; ++i) {
        // The angle is π times y, so stopping at 0.5 covers a quarter turn from 0 to π/2.
        const float y = 0.5f * static_cast<float>(i) / 50.0f;
        float s = 0.0f, co = 0.0f;
        K::sineAndCosine(y, s, co);
        EXPECT_NEAR(s, std::sin(3.14159265 * y), 0.0004) << y;
        EXPECT_NEAR(co, std::cos(3.14159265 * y), 0.0028) << y;
    }
}

TEST(DualSvfWithFeedback, MoreStepsPerSampleDesignForTheCutoffDividedByThem)
{
    DualSvfWithFeedback<float, 2, false> two;
    DualSvfWithFeedback<float, 1, false> one;
    DualSvfWithFeedback<float, 4, true> four;
    DualSvfWithFeedback<float, 1, true> onePoly;
    for (float x : { 0.01f, 0.1f, 0.3f }) {
        two.setCoefficients(x, 0.4f);
        // Two steps at 0.3 must match one step at 0.15, and four steps must match one at 0.075.
        // Dividing by 2 or 4 is exact in binary floating point, so the coefficients can be
        // compared for equality.
        one.setCoefficients(x / 2.0f, 0.4f);
        EXPECT_EQ(two.g0, one.g0) << x;
        EXPECT_EQ(two.g1, one.g1) << x;
        EXPECT_EQ(two.g2, one.g2) << x;
        EXPECT_EQ(two.k, one.k) << x;
        four.setCoefficients(x, 0.4f);
        onePoly.setCoefficients(x / 4.0f, 0.4f);
        EXPECT_EQ(four.g1, onePoly.g1) << x;
    }
    // k depends on the resonance and not on the number of steps: 2 - 2 * 0.4 = 1.2.
    EXPECT_FLOAT_EQ(two.k, 2.0f - 2.0f * 0.4f);
}

TEST(DualSvfWithFeedback, HoldsTheStepCutoffWhereTheLoopStaysFinite)
{
    DualSvfWithFeedback<float, 1, true> high, bound;
    // This variant takes one step per sample, so the cutoff reaches the limit undivided. 0.57 must
    // give the same coefficients as kMaxStepCutoff itself.
    high.setCoefficients(0.57f, 1.0f);
    bound.setCoefficients(DualSvfWithFeedback<float, 1, true>::kMaxStepCutoff, 1.0f);
    EXPECT_EQ(high.g0, bound.g0);
    EXPECT_EQ(high.g1, bound.g1);
    EXPECT_EQ(high.g2, bound.g2);
}
