/*
 * Checks the biquad section in two ways: by evaluating the transfer function of its public
 * coefficients at chosen frequencies, and by stepping samples through it to watch its per-channel
 * state. Most tests set type, frequency, Q and gain as plain fields and then ask for a design,
 * since assigning a field does not recompute anything. The last tests cover the fast tangent
 * approximation and the low-pass and high-pass designs built on it.
 */
#include "dsp/filters/BiquadFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using Biquad = Vudarar::Dsp::BiquadFilter<float, float>;

namespace {

constexpr float kRate = 48000.0f;
constexpr float kFrequency = 1000.0f;
constexpr float kQ = 0.70710677f;
constexpr double kPi = 3.141592653589793;

// |H| in dB of the section's coefficients at `hz`.
double responseDb(const Biquad& f, double hz)
{
    // The coefficients are taken as normalised, with a leading denominator term of 1 and the
    // feedback terms added. At 0 Hz z1 is 1, and at half the rate it is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    const std::complex<double> z2 = z1 * z1;
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

Biquad designed(std::uint32_t type, float gainDb = 0.0f)
{
    Biquad f(kRate);
    f.type = type;
    f.frequency = kFrequency;
    f.q = kQ;
    f.gainDb = gainDb;
    f.computeCoefficients();
    return f;
}

} // namespace

TEST(BiquadFilter, EachDesignHasItsGainAtItsReferenceFrequency)
{
    struct Case {
        std::uint32_t type;
        float gainDb;
        double at;
        double expectedDb;
    };
    // With this Q, the low-pass and high-pass gain at the corner equals Q itself, and 20
    // log10(0.7071) is -3.01 dB. Shelves are measured at 0 Hz or at half the rate, where they
    // reach their full gain.
    const Case cases[] = {
        { Biquad::LowPass, 0.0f, kFrequency, -3.01 },    { Biquad::HighPass, 0.0f, kFrequency, -3.01 },
        { Biquad::BandPass, 0.0f, kFrequency, 0.0 },     { Biquad::Peak, 6.0f, kFrequency, 6.0 },
        { Biquad::Peak, -6.0f, kFrequency, -6.0 },       { Biquad::LowShelf, 6.0f, 0.0, 6.0 },
        { Biquad::LowShelf, -6.0f, 0.0, -6.0 },          { Biquad::HighShelf, 6.0f, kRate / 2.0, 6.0 },
        { Biquad::HighShelf, -6.0f, kRate / 2.0, -6.0 }, { Biquad::LowPass, 0.0f, 0.0, 0.0 },
        { Biquad::HighPass, 0.0f, kRate / 2.0, 0.0 },    { Biquad::Notch, 0.0f, kFrequency, -120.0 },
    };
    for (const auto& c : cases) {
        const Biquad f = designed(c.type, c.gainDb);
        const double got = responseDb(f, c.at);
        // The -120 marks a null rather than a level to match: rounding decides how deep the notch
        // gets, so anything below -60 dB passes.
        if (c.expectedDb <= -120.0)
            EXPECT_LT(got, -60.0) << c.type;
        else
            EXPECT_NEAR(got, c.expectedDb, 0.01) << "type " << c.type << " gain " << c.gainDb;
    }
}

TEST(BiquadFilter, ABandPassHasNoMiddleTapAndAnOppositeLastTap)
{
    // Taps of b0, 0 and -b0 sum to zero at both 0 Hz and half the rate, which blocks both ends of
    // the spectrum.
    const Biquad f = designed(Biquad::BandPass);
    EXPECT_EQ(f.b1, 0.0f);
    EXPECT_EQ(f.b2, -f.b0);
}

TEST(BiquadFilter, ShelvesAndPeakAtNoGainPassTheSignalUnchanged)
{
    for (std::uint32_t type : { Biquad::LowShelf, Biquad::Peak, Biquad::HighShelf }) {
        const Biquad f = designed(type, 0.0f);
        // A numerator equal to the denominator cancels at every frequency, and b0 is compared with
        // 1 because that is the denominator's normalised leading term.
        EXPECT_FLOAT_EQ(f.b0, 1.0f) << type;
        EXPECT_FLOAT_EQ(f.b1, f.a1) << type;
        EXPECT_FLOAT_EQ(f.b2, f.a2) << type;
    }
}

TEST(BiquadFilter, WithoutADesignARateChangeClearsTheStateAndKeepsTheCoefficients)
{
    // Type 8 stands beside None as a value that has no design. Hand-set coefficients must
    // therefore survive both calls below.
    for (std::uint32_t type : { std::uint32_t { Biquad::None }, std::uint32_t { 8 } }) {
        Biquad f(kRate);
        f.type = type;
        f.b0 = 0.5f;
        f.b1 = 0.25f;
        f.b2 = 0.125f;
        f.a1 = -0.5f;
        f.a2 = 0.25f;
        // Both channels are stepped first so that the rate change has state to clear.
        f.step(0, 1.0f);
        f.step(1, 1.0f);
        f.computeCoefficients();
        f.setSampleRate(44100.0f);
        for (float s : f.state)
            EXPECT_EQ(s, 0.0f) << type;
        EXPECT_EQ(f.b0, 0.5f);
        EXPECT_EQ(f.b1, 0.25f);
        EXPECT_EQ(f.b2, 0.125f);
        EXPECT_EQ(f.a1, -0.5f);
        EXPECT_EQ(f.a2, 0.25f);
        EXPECT_EQ(f.samplePeriod, 1.0f / 44100.0f);
    }
}

TEST(BiquadFilter, ARateChangeHoldsADesignedFrequencyBelowNyquistAndRedesigns)
{
    Biquad f = designed(Biquad::LowPass);
    // The frequency is raised past 24000 Hz after the design, so setSampleRate has to limit it,
    // here to 23952 Hz, even though the rate itself stays the same.
    f.frequency = 30000.0f;
    f.setSampleRate(kRate);
    EXPECT_FLOAT_EQ(f.frequency, 0.499f * kRate);
    EXPECT_TRUE(std::isfinite(f.b0) && std::isfinite(f.a1) && std::isfinite(f.a2));
}

TEST(BiquadFilter, StepsEachChannelOnItsOwnState)
{
    // A low-pass has unity gain at 0 Hz, so each channel settles on its own constant input. Inputs
    // of different sign and size would expose any shared state.
    Biquad f = designed(Biquad::LowPass);
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 4800; ++i) {
        left = f.step(0, 1.0f);
        right = f.step(1, -0.5f);
    }
    EXPECT_NEAR(left, 1.0f, 1e-5);
    EXPECT_NEAR(right, -0.5f, 1e-5);
}

TEST(BiquadFilter, FastTanPiFollowsItsRationalFormAndStaysBelowTan)
{
    struct Case {
        float w;
    };
    const Case cases[] = { { 0.0f }, { 0.001f }, { 0.01f }, { 0.1f }, { 0.25f }, { 0.4f }, { 0.499f } };
    for (const auto& c : cases) {
        const double w = c.w;
        // The argument is frequency over sample rate. At 0.25 the form gives 0.6875 / 0.7177,
        // about 0.958, where the true tangent is 1.
        const double expected = (3.0 - 4.0 * w * w) * w / (1.0 - 3.1415927 * w * w * (1.5 - w * w));
        // The tolerance grows with the value, since the result becomes large as w nears 0.5.
        EXPECT_NEAR(Ysk::Z5M::FastMath::fastTanPi(c.w), expected, 1e-6 * std::max(1.0, expected)) << c.w;
        if (c.w > 0.0f) {
            EXPECT_GT(Ysk::Z5M::FastMath::fastTanPi(c.w), 0.0f) << c.w;
            EXPECT_LT(Ysk::Z5M::FastMath::fastTanPi(c.w), std::tan(kPi * w)) << c.w;
        }
    }
    // About 4.5 % low at low frequencies.
    EXPECT_NEAR(Ysk::Z5M::FastMath::fastTanPi(0.001f) / std::tan(kPi * 0.001), 3.0 / kPi, 1e-4);
}

TEST(BiquadFilter, TheFastComputationOfLowAndHighPassUsesTheApproximatePrewarp)
{
    struct Case {
        std::uint32_t type;
        float frequency;
    };
    const Case cases[] = { { Biquad::LowPass, 1000.0f }, { Biquad::LowPass, 20000.0f }, { Biquad::HighPass, 52.0f },
                           { Biquad::HighPass, 15000.0f } };
    for (const auto& c : cases) {
        Biquad f(kRate);
        f.type = c.type;
        f.frequency = c.frequency;
        f.q = kQ;
        f.computeCoefficientsFast();
        // The expected coefficients use the same approximate k, so the comparison tests the design
        // formulas and not the tangent's error.
        const double k = Ysk::Z5M::FastMath::fastTanPi(c.frequency / kRate);
        const double n = 1.0 / (1.0 + k / kQ + k * k);
        const bool low = c.type == Biquad::LowPass;
        EXPECT_NEAR(f.b0, low ? k * k * n : n, 1e-6) << c.frequency;
        EXPECT_NEAR(f.b1, low ? 2.0 * k * k * n : -2.0 * n, 1e-6) << c.frequency;
        EXPECT_NEAR(f.b2, low ? k * k * n : n, 1e-6) << c.frequency;
        EXPECT_NEAR(f.a1, 2.0 * (k * k - 1.0) * n, 1e-6) << c.frequency;
        EXPECT_NEAR(f.a2, (1.0 - k / kQ + k * k) * n, 1e-6) << c.frequency;
        // The pass band keeps unity gain.
        EXPECT_NEAR(responseDb(f, low ? 0.0 : kRate / 2.0), 0.0, 1e-3) << c.frequency;
    }
    // With the type left as constructed, the fast path must leave the coefficients alone, both the
    // one set by hand and the initial a2 of 1.
    Biquad untouched(kRate);
    untouched.b0 = 0.5f;
    untouched.computeCoefficientsFast();
    EXPECT_EQ(untouched.b0, 0.5f);
    EXPECT_EQ(untouched.a2, 1.0f);
}
