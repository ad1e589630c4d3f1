// The multimode ladder kernel: warps, saturators, the half-band decimator, the mode table and
// the loop's behaviour at rest, at the ends of its ranges and under loud noise. Every case runs
// under the flush-to-zero guard the engine sets for each block.

#include "dsp/filters/XPanderFilter.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Vudarar::Dsp;

namespace {

// Carries a kernel type as an empty value, so a generic lambda can recover it with decltype and
// build its own kernels.
template <typename K>
struct KernelTag {
    using type = K;
};

template <int O, int A, int B>
using Stereo = XPanderFilter<O, A, B, Float2>;

// Calls f(KernelTag<Stereo<O, A, B>>) for all eighteen variants.
template <typename F>
void forEachVariant(F&& f)
{
    // The numbers travel as integral_constant types because a function argument is not a constant
    // expression, while decltype(oTag)::value is and can serve as a template argument. Two ladder
    // rates, three warps and three saturators make the 2 · 3 · 3 = 18 calls.
    auto forO = [&f](auto oTag) {
        constexpr int O = decltype(oTag)::value;
        auto forA = [&f](auto aTag) {
            constexpr int A = decltype(aTag)::value;
            f(KernelTag<Stereo<O, A, 0>> {});
            f(KernelTag<Stereo<O, A, 1>> {});
            f(KernelTag<Stereo<O, A, 2>> {});
        };
        forA(std::integral_constant<int, 0> {});
        forA(std::integral_constant<int, 1> {});
        forA(std::integral_constant<int, 2> {});
    };
    forO(std::integral_constant<int, 2> {});
    forO(std::integral_constant<int, 4> {});
}

// Labels failures with the template arguments, for example "O2 A0 B1".
template <typename K>
std::string variantName()
{
    return "O" + std::to_string(K::kOversample) + " A" + std::to_string(K::kWarp) + " B" +
           std::to_string(K::kSaturator);
}

// Returns a pointer into the table without checking the index, so callers must stay below
// kNumModes.
const float* row(int index) { return XPanderModes::table[index]; }

// Row numbers in the mode table. They must move with it if rows are reordered; the mode row test
// pins row 6 to "HP1".
constexpr int kLp1 = 0;
constexpr int kLp4 = 3;
constexpr int kHp1 = 6;

// The guard is a member, so it is built before each test body and released after it, covering
// every tick in between.
class XPanderFilterTest : public ::testing::Test {
protected:
    Vudarar::DenormalGuard guard;
};

TEST_F(XPanderFilterTest, WarpGainsAtTheCutoffLimitMatchTheirForms)
{
    struct Case {
        float g;
        float expected;
        const char* name;
    };
    constexpr float fc = 0.49f;
    // With t = tan(π · 0.49 / O) the exact warp, A2, gives t / (1 + t): for O = 2, t is about
    // 0.969 and the gain 0.4921; for O = 4, t is about 0.405 and the gain 0.2883. A0 agrees with
    // it to these digits, while A1 lands higher.
    const Case cases[] = {
        { Stereo<2, 0, 0>::gainOf(fc), 0.4921f, "O2 A0" }, { Stereo<2, 1, 0>::gainOf(fc), 0.5069f, "O2 A1" },
        { Stereo<2, 2, 0>::gainOf(fc), 0.4921f, "O2 A2" }, { Stereo<4, 0, 0>::gainOf(fc), 0.2883f, "O4 A0" },
        { Stereo<4, 1, 0>::gainOf(fc), 0.2903f, "O4 A1" }, { Stereo<4, 2, 0>::gainOf(fc), 0.2883f, "O4 A2" },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.g, c.expected, 1e-4) << c.name;
}

TEST_F(XPanderFilterTest, ACutoffOfZeroGivesAZeroGainForEveryWarp)
{
    // Exact zero rather than nearly zero: the stages can hold their states without drift only if
    // nothing is added to them.
    EXPECT_EQ(XPanderShapes::warpGain<0>(0.0f), 0.0f);
    EXPECT_EQ(XPanderShapes::warpGain<1>(0.0f), 0.0f);
    EXPECT_EQ(XPanderShapes::warpGain<2>(0.0f), 0.0f);
}

TEST_F(XPanderFilterTest, ThePadeTanhSaturatorFollowsTanhAndGrowsSlowlyBeyond)
{
    EXPECT_NEAR(XPanderShapes::saturate<0>(1.0f), 0.7616f, 1e-4);
    EXPECT_NEAR(XPanderShapes::saturate<0>(3.0f), 0.9951f, 1e-4);
    EXPECT_NEAR(XPanderShapes::saturate<0>(10.0f), 1.0092f, 1e-4);
    // The curve has already passed 1 here, unlike tanh itself, so code that uses this saturator
    // must not count on ±1 as its limit.
    EXPECT_NEAR(XPanderShapes::saturate<0>(6.075f), 1.0004f, 1e-4);
    EXPECT_EQ(XPanderShapes::saturate<0>(-3.0f), -XPanderShapes::saturate<0>(3.0f));
}

TEST_F(XPanderFilterTest, TheRationalSaturatorPeaksAtOneNearFourPointSixFour)
{
    float peak = 0.0f;
    float where = 0.0f;
    for (float v = 0.0f; v <= 10.0f; v += 0.001f) {
        const float y = XPanderShapes::saturate<1>(v);
        // The strict comparison keeps the first of several equal maxima, so a flat top in float
        // does not push `where` to the right.
        if (y > peak) {
            peak = y;
            where = v;
        }
    }
    EXPECT_NEAR(peak, 1.0f, 2e-3);
    EXPECT_NEAR(where, 4.64f, 0.05f);
    // Past its peak the curve falls again, so a larger input gives a smaller output.
    EXPECT_NEAR(XPanderShapes::saturate<1>(10.0f), 0.982f, 1e-3);
    EXPECT_EQ(XPanderShapes::saturate<1>(-4.0f), -XPanderShapes::saturate<1>(4.0f));
}

TEST_F(XPanderFilterTest, TheParabolaSaturatorReachesOneFlatAtThreeAndAHalfAndStaysThere)
{
    EXPECT_NEAR(XPanderShapes::saturate<2>(3.5f), 1.0f, 1e-6);
    EXPECT_NEAR(XPanderShapes::saturate<2>(-3.5f), -1.0f, 1e-6);
    const float h = 1e-3f;
    // A one-sided difference taken from below, because the slope in question is that of the curve
    // as it arrives at the flat part.
    EXPECT_NEAR((XPanderShapes::saturate<2>(3.5f) - XPanderShapes::saturate<2>(3.5f - h)) / h, 0.0f, 1e-3);
    EXPECT_NEAR(XPanderShapes::saturate<2>(h) / h, 8.0f / 7.0f, 1e-3);
    // Beyond the flat top the shape holds at ±1 instead of folding back and growing.
    for (float v : { 4.0f, 7.0f, 10.0f, 100.0f, 1e30f }) {
        EXPECT_EQ(XPanderShapes::saturate<2>(v), 1.0f) << v;
        EXPECT_EQ(XPanderShapes::saturate<2>(-v), -1.0f) << v;
        // One lane beyond each end checks that the two-lane form picks the limit by the sign of
        // each lane.
        EXPECT_EQ(XPanderShapes::saturate<2>(Float2 { v, -v })[0], 1.0f) << v;
        EXPECT_EQ(XPanderShapes::saturate<2>(Float2 { v, -v })[1], -1.0f) << v;
    }
}

TEST_F(XPanderFilterTest, TheDecimatorIsTheElevenTapHalfBandWithUnitSum)
{
    // Each outer coefficient is used twice and the centre once: 0.5 + 2 · (208 − 44 + 9) / 692 =
    // 0.5 + 0.5 = 1.
    const double c0 = 0.5, c1 = 52.0 / 173.0, c2 = -11.0 / 173.0, c3 = 9.0 / 692.0;
    // An impulse on the earlier sample of a pair meets the outer taps, on the later one the centre.
    const double fromA[] = { c3, c2, c1, c1, c2, c3, 0.0 };
    const double fromB[] = { 0.0, 0.0, 0.0, c0, 0.0, 0.0, 0.0 };
    // Two decimators, since each keeps its own history and the two impulses must not mix.
    Decimator5<float> a, b;
    double sum = 0.0;
    // Seven steps see both responses out: the outer taps end at step 5, the centre tap comes at
    // step 3, and step 6 must already be zero.
    for (int n = 0; n < 7; ++n) {
        const float ya = a.process(n == 0 ? 1.0f : 0.0f, 0.0f);
        const float yb = b.process(0.0f, n == 0 ? 1.0f : 0.0f);
        EXPECT_NEAR(ya, fromA[n], 1e-7) << n;
        EXPECT_NEAR(yb, fromB[n], 1e-7) << n;
        sum += ya + yb;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST_F(XPanderFilterTest, ModeRowsComeFromTheValueAndStayInsideTheTable)
{
    struct Case {
        float value;
        int row;
    };
    // The row is the nearest whole number to 11 · value: 0.04 gives 0.44 and row 0, 0.05 gives
    // 0.55 and row 1. Values outside 0 to 1 go to the end rows and NaN to row 0. This has to be
    // settled before the conversion to int, which is undefined for NaN, infinities and floats too
    // large for an int.
    const Case cases[] = { { 0.0f, 0 },   { 0.04f, 0 },       { 0.05f, 1 },      { 0.5f, 6 },      { 1.0f, 11 },
                           { -0.3f, 0 },  { 1.7f, 11 },       { 1e9f, 11 },      { -1e9f, 0 },     { NAN, 0 },
                           { INFINITY, 11 }, { -INFINITY, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(XPanderModes::rowOf(c.value), c.row) << c.value;
    EXPECT_STREQ(XPanderModes::names[6], "HP1");
    EXPECT_STREQ(XPanderModes::names[11], "Phaser");
    EXPECT_EQ(XPanderModes::table[4][1], -1.0f);
    EXPECT_EQ(XPanderModes::table[4][2], 1.0f);
    EXPECT_EQ(XPanderModes::table[9][5], 0.6666f);
}

TEST_F(XPanderFilterTest, MorphEndsAreExactlyTheRowsAndEqualRowsIgnoreTheMorph)
{
    float w[XPanderModes::kNumWeights];
    for (int a = 0; a < XPanderModes::kNumModes; ++a) {
        for (int b = 0; b < XPanderModes::kNumModes; ++b) {
            XPanderModes::morph(row(a), row(b), 0.0f, w);
            for (int i = 0; i < XPanderModes::kNumWeights; ++i)
                EXPECT_EQ(w[i], row(a)[i]) << a << " " << b << " " << i;
            // Exact equality is a real demand at this end: a blend written as a + (b − a) · t can
            // miss b by a rounding step at t = 1.
            XPanderModes::morph(row(a), row(b), 1.0f, w);
            for (int i = 0; i < XPanderModes::kNumWeights; ++i)
                EXPECT_EQ(w[i], row(b)[i]) << a << " " << b << " " << i;
        }
        // Blending two equal numbers with weights 0.37 and 0.63 may also round away from them, so
        // equal rows must come through unchanged.
        XPanderModes::morph(row(a), row(a), 0.37f, w);
        for (int i = 0; i < XPanderModes::kNumWeights; ++i)
            EXPECT_EQ(w[i], row(a)[i]) << a << " " << i;
    }
}

// The tanh-like saturators have slope 1 at 0, so the loop's DC gain is exactly undone; the
// parabola pair has slope 8/7 there, which leaves (k + 1) s / (1 + k s) with s = 8/7.
TEST_F(XPanderFilterTest, FourPoleLowPassPassesASmallConstantAtTheLoopsDcGain)
{
    forEachVariant([](auto tag) {
        using K = typename decltype(tag)::type;
        for (float r : { 0.0f, 0.5f }) {
            K kernel;
            kernel.setCoefficients(0.05f, r);
            Float2 y {};
            // Long enough for the ladder to settle at this cutoff. The level of a few thousandths
            // keeps the saturators in their straight part, and the lanes differ in sign and size
            // so that a mix-up of channels would show.
            for (int n = 0; n < 20000; ++n)
                y = kernel.tick(row(kLp4), Float2 { 1e-3f, -2e-3f });
            const float slope = K::kSaturator == 2 ? 8.0f / 7.0f : 1.0f;
            // For slope 1 this is 1 whatever k is. For slope 8/7 and, say, k = 1 it is (16/7) /
            // (15/7) = 16/15, and it nears 1 as k grows.
            const float gain = (kernel.k + 1.0f) * slope / (1.0f + kernel.k * slope);
            EXPECT_NEAR(y[0], 1e-3f * gain, 1e-6) << variantName<K>() << " r " << r;
            EXPECT_NEAR(y[1], -2e-3f * gain, 2e-6) << variantName<K>() << " r " << r;
        }
    });
}

TEST_F(XPanderFilterTest, AtZeroCutoffTheStagesHoldAndOnlyTheLadderInputPasses)
{
    using K = Stereo<2, 0, 0>;
    K held;
    held.state.s1 = Float2 { 0.25f, -0.5f };
    held.state.s4 = Float2 { 0.125f, 0.75f };
    // Called after the states are planted, so it must change coefficients only and leave the
    // states alone.
    held.setCoefficients(0.0f, 0.5f);
    ASSERT_EQ(held.g, 0.0f);
    // Copied before any tick, so both kernels start from the same planted states and decimator
    // history.
    K lp4 = held;
    Float2 y1 {}, y4 {};
    // The repeated ticks fill the decimator's history with the constant; the first outputs would
    // still contain its empty start.
    for (int n = 0; n < 64; ++n) {
        y1 = held.tick(row(kLp1), Float2 { 0.3f, 0.3f });
        y4 = lp4.tick(row(kLp4), Float2 { 0.3f, 0.3f });
    }
    EXPECT_NEAR(y1[0], 0.25f * XPanderShapes::kOutputGain, 1e-6);
    EXPECT_NEAR(y1[1], -0.5f * XPanderShapes::kOutputGain, 1e-6);
    EXPECT_NEAR(y4[0], 0.125f * XPanderShapes::kOutputGain, 1e-6);
    EXPECT_NEAR(y4[1], 0.75f * XPanderShapes::kOutputGain, 1e-6);
    // Compared exactly: after 64 ticks with input and feedback present, a stage at zero gain must
    // not have moved at all.
    EXPECT_EQ(held.state.s1[0], 0.25f);
    EXPECT_EQ(lp4.state.s4[1], 0.75f);

    // HP1 with empty stages: u alone, the saturated driven input.
    K pass;
    pass.setCoefficients(0.0f, 0.0f);
    const float x = 0.01f;
    Float2 y {};
    for (int n = 0; n < 64; ++n)
        y = pass.tick(row(kHp1), Float2 { x, x });
    // Follows the input up to the saturator: the drive, the make-up factor k + 1 and the row's
    // weight at index 5 all scale it before the curve is applied.
    const float driven = x * ((pass.k + 1.0f) * XPanderShapes::kInputDrive * row(kHp1)[5]);
    EXPECT_NEAR(y[0], XPanderShapes::saturate<0>(driven) * pass.G * XPanderShapes::kOutputGain, 1e-7);
}

TEST_F(XPanderFilterTest, SilenceInAnEmptyLadderGivesExactZeros)
{
    forEachVariant([](auto tag) {
        using K = typename decltype(tag)::type;
        K kernel;
        kernel.setCoefficients(0.3f, 1.0f);
        // One kernel goes through all the modes without being cleared, so a state that left zero
        // in one mode would also show in the next.
        for (int mode = 0; mode < XPanderModes::kNumModes; ++mode) {
            for (int n = 0; n < 256; ++n) {
                const Float2 y = kernel.tick(row(mode), Float2 {});
                ASSERT_EQ(y[0], 0.0f) << variantName<K>() << " mode " << mode;
                ASSERT_EQ(y[1], 0.0f) << variantName<K>() << " mode " << mode;
            }
        }
    });
}

TEST_F(XPanderFilterTest, TheExactWarpGivesTheSameCornerAtBothLadderRates)
{
    const double rate = 44100.0;
    constexpr float fc = 1000.0f / 44100.0f;
    const float amplitude = 1e-4f;
    // Takes the kernel by value, so each response starts from empty stages. The tiny impulse stays
    // in the straight part of the saturator, and dividing by its amplitude restores the scale of a
    // unit impulse.
    auto lowPassResponse = [&](auto kernel) {
        kernel.setCoefficients(fc, 0.0f);
        std::vector<double> h(16384);
        for (std::size_t n = 0; n < h.size(); ++n)
            h[n] = kernel.tick(row(kLp1), Float2 { n == 0 ? amplitude : 0.0f, 0.0f })[0] / amplitude;
        return h;
    };
    auto cornerOf = [&](const std::vector<double>& h) {
        const double dc = Felu::Test::responseDb(h, 0.0, rate);
        double lo = 10.0, hi = 10000.0;
        // Bisects on a logarithmic frequency scale, hence the geometric mean: the first step tries
        // √(10 · 10000), about 316 Hz. `lo` stays where the gain is above the −3 dB line and `hi`
        // where it is not, which relies on a response that only falls.
        for (int i = 0; i < 60; ++i) {
            const double mid = std::sqrt(lo * hi);
            (Felu::Test::responseDb(h, mid, rate) > dc - 3.0 ? lo : hi) = mid;
        }
        return lo;
    };
    const double twice = cornerOf(lowPassResponse(Stereo<2, 2, 0> {}));
    const double four = cornerOf(lowPassResponse(Stereo<4, 2, 0> {}));
    std::printf("-3 dB corners: %.2f Hz (2x), %.2f Hz (4x)\n", twice, four);
    // The cutoff is given relative to the outer rate, so both ladders get the same fc and must
    // allow for their own inner rate themselves.
    EXPECT_NEAR(twice / four, 1.0, 0.005);
    const double padeTwice = cornerOf(lowPassResponse(Stereo<2, 0, 0> {}));
    EXPECT_NEAR(padeTwice / twice, 1.0, 0.01);
}

TEST_F(XPanderFilterTest, FullResonanceRingsOnAfterAnImpulseAndStaysBounded)
{
    auto ring = [](auto kernel, const std::string& name) {
        // Full resonance; after the single impulse nothing but the loop can keep the output alive.
        kernel.setCoefficients(0.02f, 1.0f);
        float lateSquares = 0.0f;
        float peak = 0.0f;
        const int length = 88200;
        for (int n = 0; n < length; ++n) {
            const Float2 y = kernel.tick(row(kLp4), Float2 { n == 0 ? 1.0f : 0.0f, 0.0f });
            ASSERT_TRUE(std::isfinite(y[0])) << name << " at " << n;
            peak = std::max(peak, std::fabs(y[0]));
            // Only the last 4410 of 88200 samples count, so the level measured is that of the
            // lasting oscillation and not of the impulse's first response.
            if (n >= length - 4410)
                lateSquares += y[0] * y[0];
        }
        const float lateRms = std::sqrt(lateSquares / 4410.0f);
        std::printf("%s: late RMS %.4f, peak %.4f\n", name.c_str(), lateRms, peak);
        EXPECT_GT(lateRms, 0.01f) << name;
        EXPECT_LT(peak, 4.0f) << name;
    };
    ring(Stereo<2, 0, 0> {}, "B0 2x");
    ring(Stereo<2, 0, 1> {}, "B1 2x");
    ring(Stereo<4, 2, 0> {}, "B0 4x");
    ring(Stereo<4, 2, 1> {}, "B1 4x");
}

TEST_F(XPanderFilterTest, EveryVariantStaysFiniteUnderTenSecondsOfLoudNoiseAtFullResonance)
{
    constexpr unsigned kSeed = 6301;
    constexpr int kSamples = 441000;
    std::printf("noise seed %u\n", kSeed);
    forEachVariant([&](auto tag) {
        using K = typename decltype(tag)::type;
        for (float fc : { 0.001f, 0.05f, 0.49f }) {
            // Seeded afresh for each variant and cutoff, so all of them get the same noise and a
            // failure can be repeated on its own.
            std::mt19937 generator(kSeed);
            std::uniform_real_distribution<float> loud(-8.0f, 8.0f);
            K kernel;
            kernel.setCoefficients(fc, 1.0f);
            float peak = 0.0f;
            for (int n = 0; n < kSamples; ++n) {
                // The mode changes every 4096 samples while the states carry on, so the switches
                // themselves are tested too. A round through rows 0 to 11 takes 12 · 4096 = 49152
                // samples, which gives almost nine rounds.
                const int mode = (n / 4096) % XPanderModes::kNumModes;
                const Float2 y = kernel.tick(row(mode), Float2 { loud(generator), loud(generator) });
                // Checked before the peak is updated, because std::max(peak, NaN) returns peak and
                // would hide the NaN.
                if (!std::isfinite(y[0]) || !std::isfinite(y[1])) {
                    ADD_FAILURE() << variantName<K>() << " fc " << fc << " not finite at " << n;
                    // Leaves the lambda for this variant only, skipping its remaining cutoffs;
                    // forEachVariant goes on with the next one.
                    return;
                }
                peak = std::max(peak, std::max(std::fabs(y[0]), std::fabs(y[1])));
            }
            EXPECT_LT(peak, 1e4f) << variantName<K>() << " fc " << fc;
        }
    });
}

} // namespace
