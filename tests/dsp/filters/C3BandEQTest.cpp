/*
 * Checks C3BandEQ, which turns three band gains in dB and two corner frequencies in hertz into one
 * second-order section. The helper `designed` sets rate, gains and corners and then calls
 * updateCoefficients. responseDb computes the gain from the coefficients alone, so the band and
 * corner tests need no audio. The last two tests run the section sample by sample to check its
 * channels and its states.
 */
#include "dsp/filters/C3BandEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using Eq = Vudarar::Dsp::C3BandEQ<float>;

namespace {
namespace C3BandEQTestHelpers {
constexpr double kPi = 3.141592653589793;
} // namespace C3BandEQTestHelpers

// |H| in dB of the section at `hz`.
double responseDb(const Eq& f, double hz)
{
    // z1 is a delay of one sample at this frequency: 1 at 0 Hz and -1 at half the rate.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * C3BandEQTestHelpers::kPi * hz / f.rate);
    const std::complex<double> z2 = z1 * z1;
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    // a1 and a2 enter the denominator with a plus sign, so the section must subtract its feedback
    // terms.
    return 20.0 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
}

Eq designed(float rate, float gL, float gM, float gH, float f1, float f2, bool fast = false)
{
    Eq f;
    f.setRate(rate);
    f.setGains(gL, gM, gH);
    f.setCorners(f1, f2);
    // Computed last, so that the coefficients reflect the rate, gains and corners set above.
    f.updateCoefficients(fast);
    return f;
}

} // namespace

TEST(C3BandEQ, StartsAtItsConstructionValues)
{
    const Eq f;
    EXPECT_EQ(f.rate, 44100.0f);
    EXPECT_EQ(f.inverseRate, 1.0f / 44100.0f);
    EXPECT_EQ(f.f1, 250.0f);
    EXPECT_EQ(f.f2, 8000.0f);
    EXPECT_EQ(f.gL, 0.0f);
    EXPECT_EQ(f.type, Eq::None);
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.a2, 1.0f);
    EXPECT_EQ(f.denormalOffset, 1e-24f);
}

TEST(C3BandEQ, EachBandHasItsGainAndEachCornerHalfTheStep)
{
    struct Case {
        float gL, gM, gH;
        double at;
        double expectedDb;
        double tolerance;
    };
    // At a corner the gain in dB is midway between its two bands: -48 beside 0 gives -24 at f1,
    // and 0 beside 6 gives 3 at f2. The middle band is read at 1000 Hz, near the geometric centre
    // of about 1030 Hz, where both transitions still reach, hence the wide 1.5 dB tolerance.
    const double f1 = 193.6, f2 = 5477.0;
    const Case cases[] = {
        { 0, 0, 0, 0.0, 0.0, 1e-4 },          { 0, 0, 0, 1000.0, 0.0, 1e-4 },      { 0, 0, 0, 22049.0, 0.0, 1e-4 },
        { -48, 0, 0, 0.0, -48.0, 1e-3 },      { -48, 0, 0, f1, -24.0, 0.05 },      { -48, 0, 0, 20000.0, 0.0, 0.05 },
        { 0, 0, 6, f2, 3.0, 0.05 },           { 0, 0, 6, 22050.0, 6.0, 1e-3 },     { 0, -12, 0, 1000.0, -12.0, 1.5 },
        { 6, -6, 3, 0.0, 6.0, 1e-3 },         { 6, -6, 3, 22050.0, 3.0, 1e-3 },
    };
    for (const auto& c : cases) {
        const Eq f = designed(44100.0f, c.gL, c.gM, c.gH, static_cast<float>(f1), static_cast<float>(f2));
        EXPECT_NEAR(responseDb(f, c.at), c.expectedDb, c.tolerance)
            << c.gL << " " << c.gM << " " << c.gH << " at " << c.at;
    }
    const Eq flat = designed(44100.0f, 0, 0, 0, 250.0f, 8000.0f);
    // With all gains at 0 dB the numerator equals the denominator and the two cancel.
    EXPECT_FLOAT_EQ(flat.b0, 1.0f);
    EXPECT_FLOAT_EQ(flat.b1, flat.a1);
    EXPECT_FLOAT_EQ(flat.b2, flat.a2);
}

TEST(C3BandEQ, CornersAreHeldBelowTheLimitOfTheRate)
{
    Eq f;
    f.setRate(44100.0f);
    f.setCorners(-5.0f, 30000.0f);
    EXPECT_EQ(f.f1, 0.0f);
    // The limit is 0.499 times the rate: 0.499 * 44100 = 22005.9.
    EXPECT_FLOAT_EQ(f.f2, 22005.9f);
    f.setCorners(100.0f, 20000.0f);
    // A lower rate must also pull in corners that are already stored: 20000 becomes 0.499 * 8000 =
    // 3992, while 100 is below the limit and stays.
    f.setRate(8000.0f);
    EXPECT_FLOAT_EQ(f.f2, 3992.0f);
    EXPECT_EQ(f.f1, 100.0f);
    f.setGains(-10.0f, 0.0f, -20.0f);
    f.updateCoefficients(false);
    for (float c : { f.b0, f.b1, f.b2, f.a1, f.a2 })
        EXPECT_TRUE(std::isfinite(c));
}

TEST(C3BandEQ, TheFastPrewarpMovesTheCornersSlightlyDown)
{
    // The half-gain point of a -48 dB low band lies at the corner with tan, and lower
    // by the approximation's shortfall (3/π) with the fast form.
    const Eq exact = designed(44100.0f, -48, 0, 0, 200.0f, 8000.0f, false);
    const Eq fast = designed(44100.0f, -48, 0, 0, 200.0f, 8000.0f, true);
    // Bisects on a logarithmic scale. The gain rises with frequency here, so a midpoint below -24
    // dB moves the lower bound up and any other moves the upper bound down.
    auto halfGainAt = [](const Eq& f) {
        double lo = 20.0, hi = 2000.0;
        for (int i = 0; i < 60; ++i) {
            const double mid = std::sqrt(lo * hi);
            (responseDb(f, mid) < -24.0 ? lo : hi) = mid;
        }
        return lo;
    };
    EXPECT_NEAR(halfGainAt(exact), 200.0, 1.0);
    // 3/π is about 0.955, so the fast form puts the 200 Hz corner near 191 Hz.
    EXPECT_NEAR(halfGainAt(fast) / halfGainAt(exact), 3.0 / C3BandEQTestHelpers::kPi, 0.005);
}

TEST(C3BandEQ, TheStereoTickRunsTheSectionOnEachChannel)
{
    Eq f = designed(44100.0f, -12, 0, 6, 300.0f, 4000.0f);
    // Copied before any sample runs, so both filters start with equal coefficients and states.
    Eq reference = f;
    for (int i = 0; i < 1000; ++i) {
        float left = std::sin(0.01f * static_cast<float>(i));
        float right = 0.5f * left;
        // The expected values are taken first because tick overwrites left and right in place.
        const float expectedLeft = reference.step(0, left);
        const float expectedRight = reference.step(1, right);
        f.tick(left, right);
        EXPECT_NEAR(left, expectedLeft, 1e-5f) << i;
        EXPECT_NEAR(right, expectedRight, 1e-5f) << i;
    }
}

TEST(C3BandEQ, SilenceAfterSoundLeavesNoDenormalStates)
{
    Eq f = designed(44100.0f, -48, 6, -48, 50.0f, 15000.0f);
    float left = 1.0f, right = -1.0f;
    f.tick(left, right);
    // 441000 ticks are ten seconds of silence, time for the states to decay. FP_NORMAL rejects
    // denormals as well as infinities and NaN.
    for (int i = 0; i < 441000; ++i) {
        left = 0.0f;
        right = 0.0f;
        f.tick(left, right);
        for (float s : f.state)
            ASSERT_TRUE(s == 0.0f || std::fpclassify(s) == FP_NORMAL) << i;
    }
}
