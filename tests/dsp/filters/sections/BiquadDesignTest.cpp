/*
 * Checks biquad design functions against levels known from theory, by evaluating each transfer
 * function on the unit circle in double precision. One table pairs each design with three
 * frequency probes, and a second test holds designs built from the tangent of the half angle
 * against those built from its cosine and sine. The later tests run a normalised float design
 * through three section implementations, compare two ways of removing a0, and follow a one-pole
 * smoothing step towards its target. The helpers share one sample rate and one corner, so the
 * expected levels hold only for those constants.
 */
#include "dsp/filters/sections/BiquadDesign.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/BiquadDF1.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/filters/BiquadFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <utility>

// Named, and holding the tests: the suite builds in batches that share one unit.
namespace BiquadDesignTestSupport {

using Ysk::Z5M::BiquadCoefficients;
using Ysk::Z5M::DspMath::kPiDouble;
using Ysk::Z5M::onePoleStep;
namespace BiquadDesign = Ysk::Z5M::BiquadDesign;

constexpr double kRate = 48000.0;
constexpr double kCorner = 1000.0;
// A second-order low-pass or high-pass has a magnitude equal to its Q at the corner, so this value
// gives 20·log10(0.7071) = -3.01 dB there, the figure in kHalfPowerDb.
constexpr double kButterworthQ = 0.70710678118654752;
// The cookbook's A for a 6 dB peak or shelf.
const double kSixDbA = std::pow(10.0, 6.0 / 40.0);
constexpr double kHalfPowerDb = -3.0103;

// Angle per sample: 1000 Hz gives about 0.1309, and kNyquist gives π.
double radiansOf(double hz) { return 2.0 * kPiDouble * hz / kRate; }

// |H(e^jw)| in dB of an undivided design.
double levelDb(const BiquadCoefficients<double>& c, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -radiansOf(hz));
    const std::complex<double> z2 = z1 * z1;
    // The whole denominator is used, a0 included, so a design can be measured before
    // normalisation. A numerator of exactly zero gives minus infinity in dB, which a probe has to
    // accept for a notch.
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (c.a0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// The level at `hz` lies in [lowDb, highDb].
struct Probe {
    double hz;
    double lowDb;
    double highDb;
};

// Exactly known levels (pass band, the corner, the centre) within this.
constexpr double kExactDb = 0.001;
constexpr double kNyquist = kRate / 2.0;

Probe exactly(double hz, double db) { return {hz, db - kExactDb, db + kExactDb}; }

// The table passes the cosine and sine of the corner angle, and each entry derives its own alpha
// from the sine. The first-order entries ignore both arguments and work from half the angle
// instead.
struct Case {
    const char* name;
    std::function<BiquadCoefficients<double>(double cosW, double sinW)> design;
    Probe probes[3];
};

// 2√A·α of a shelf with Q 1/√2.
double shelfSlope(double sinW) { return 2.0 * std::sqrt(kSixDbA) * BiquadDesign::alphaOf(sinW, kButterworthQ); }

BiquadCoefficients<double> firstOrder(bool low)
{
    const double pole = BiquadDesign::firstOrderPole(radiansOf(kCorner) / 2.0);
    return low ? BiquadDesign::firstOrderLowpass(pole) : BiquadDesign::firstOrderHighpass(pole);
}

TEST(BiquadDesign, EachDesignHasItsLevelAtTheProbeFrequencies)
{
    // The wide ranges follow the filter slopes. Two octaves past the corner at 12 dB each is about
    // -24 dB, and three octaves at 6 dB each is about -18 dB. The band-pass with Q 1 sits near
    // -5.1 dB one octave from its centre. Frequency warping shifts these values slightly, hence
    // the margins.
    const Case cases[] = {
        {"lowpass",
         [](double c, double s) { return BiquadDesign::lowpass(c, BiquadDesign::alphaOf(s, kButterworthQ)); },
         {exactly(0.0, 0.0), exactly(kCorner, kHalfPowerDb), {4.0 * kCorner, -26.0, -23.0}}},
        {"highpass",
         [](double c, double s) { return BiquadDesign::highpass(c, BiquadDesign::alphaOf(s, kButterworthQ)); },
         {exactly(kNyquist, 0.0), exactly(kCorner, kHalfPowerDb), {kCorner / 4.0, -26.0, -23.0}}},
        {"bandpass", [](double c, double s) { return BiquadDesign::bandpass(c, BiquadDesign::alphaOf(s, 1.0)); },
         {exactly(kCorner, 0.0), {kCorner / 2.0, -6.0, -4.5}, {kCorner * 2.0, -6.0, -4.5}}},
        {"notch", [](double c, double s) { return BiquadDesign::notch(c, BiquadDesign::alphaOf(s, 1.0)); },
         {exactly(0.0, 0.0), exactly(kNyquist, 0.0), {kCorner, -std::numeric_limits<double>::infinity(), -100.0}}},
        {"peaking",
         [](double c, double s) { return BiquadDesign::peaking(c, BiquadDesign::alphaOf(s, 1.0), kSixDbA); },
         {exactly(kCorner, 6.0), exactly(0.0, 0.0), exactly(kNyquist, 0.0)}},
        {"low shelf", [](double c, double s) { return BiquadDesign::lowShelf(c, shelfSlope(s), kSixDbA); },
         {exactly(0.0, 6.0), exactly(kCorner, 3.0), exactly(kNyquist, 0.0)}},
        {"high shelf", [](double c, double s) { return BiquadDesign::highShelf(c, shelfSlope(s), kSixDbA); },
         {exactly(kNyquist, 6.0), exactly(kCorner, 3.0), exactly(0.0, 0.0)}},
        {"first-order lowpass", [](double, double) { return firstOrder(true); },
         {exactly(0.0, 0.0), exactly(kCorner, kHalfPowerDb), {8.0 * kCorner, -20.0, -17.0}}},
        {"first-order highpass", [](double, double) { return firstOrder(false); },
         {exactly(kNyquist, 0.0), exactly(kCorner, kHalfPowerDb), {kCorner / 8.0, -20.0, -17.0}}},
    };
    const double w = radiansOf(kCorner);
    for (const Case& c : cases) {
        const BiquadCoefficients<double> design = c.design(std::cos(w), std::sin(w));
        for (const Probe& p : c.probes) {
            const double db = levelDb(design, p.hz);
            // Two one-sided checks let the notch use minus infinity as its lower bound, which a
            // distance from a nominal level could not do.
            EXPECT_GE(db, p.lowDb) << c.name << " at " << p.hz << " Hz";
            EXPECT_LE(db, p.highDb) << c.name << " at " << p.hz << " Hz";
        }
    }
}

TEST(BiquadDesign, PrewarpedDesignsMatchTheCookbookAndACutUndoesItsBoost)
{
    namespace Prewarped = BiquadDesign::Prewarped;
    constexpr double kQ = 2.0;
    const double w = radiansOf(kCorner);
    // The tangent of the half angle, about 0.0655 here, is the bilinear transform's prewarped
    // corner. The prewarped designs take it with k / Q in place of cosine and alpha.
    const double k = std::tan(w / 2.0);
    const double alpha = BiquadDesign::alphaOf(std::sin(w), kQ);
    const double c = std::cos(w);
    const std::pair<BiquadCoefficients<double>, BiquadCoefficients<double>> same[] = {
        {Prewarped::lowpass(k, k / kQ), BiquadDesign::lowpass(c, alpha)},
        {Prewarped::highpass(k, k / kQ), BiquadDesign::highpass(c, alpha)},
        {Prewarped::bandpass(k, k / kQ), BiquadDesign::bandpass(c, alpha)},
        {Prewarped::notch(k, k / kQ), BiquadDesign::notch(c, alpha)},
    };
    // The probes keep away from the 1 kHz notch and from 0 Hz and Nyquist, where some designs
    // reach zero and rounding alone would make levels in dB differ widely.
    const double probes[] = {20.0, 500.0, 2000.0, 10000.0};
    for (const auto& [prewarped, cookbook] : same)
        for (double hz : probes)
            EXPECT_NEAR(levelDb(prewarped, hz), levelDb(cookbook, hz), 1e-9) << hz;

    // This is the full amplitude ratio, about 1.995 for 6 dB, while kSixDbA is its square root,
    // about 1.413. The shelf boosts take both v and its root.
    const double v = std::pow(10.0, 6.0 / 20.0);
    const BiquadCoefficients<double> boosts[] = {
        Prewarped::peakBoost(k, k / kQ, v),
        Prewarped::lowShelfBoost(k, k / kQ, v, std::sqrt(v)),
        Prewarped::highShelfBoost(k, k / kQ, v, std::sqrt(v)),
    };
    // Indexed like boosts: the peak is read at its centre, the low shelf at 0 Hz and the high
    // shelf at Nyquist, where each reaches its full gain.
    const double boostProbe[] = {kCorner, 0.0, kNyquist};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(levelDb(boosts[i], boostProbe[i]), 6.0, kExactDb) << i;
        for (double hz : probes)
            EXPECT_NEAR(levelDb(boosts[i], hz) + levelDb(Prewarped::inverted(boosts[i]), hz), 0.0, 1e-9) << i;
    }
}

TEST(BiquadDesign, EverySectionFormRunsOneDesignAlike)
{
    // At Q 4 and 1 kHz the poles have a radius of about 0.984, so 512 samples shrink the response
    // to roughly 0.0002 of its start, well inside the 0.001 allowed on the sum.
    constexpr int kLength = 512;
    constexpr float kTolerance = 1e-5f;
    const float w = static_cast<float>(radiansOf(kCorner));
    const BiquadCoefficients<float> design =
        BiquadDesign::lowpass(std::cos(w), BiquadDesign::alphaOf(std::sin(w), 4.0f)).dividedByA0();

    Ysk::Z5M::BiquadDF1<1> directFormOne;
    directFormOne.setCoefficients(design);
    Ysk::Z5M::Biquad directFormTwo;
    Vudarar::Dsp::BiquadFilter<float, float> transposed(static_cast<float>(kRate));
    // Only five coefficients are copied and a0 is left out, so the design must already be divided
    // by it.
    directFormTwo.b0 = transposed.b0 = design.b0;
    directFormTwo.b1 = transposed.b1 = design.b1;
    directFormTwo.b2 = transposed.b2 = design.b2;
    directFormTwo.a1 = transposed.a1 = design.a1;
    directFormTwo.a2 = transposed.a2 = design.a2;

    float sum = 0.0f;
    for (int n = 0; n < kLength; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const float y = directFormOne.process(0, x);
        EXPECT_NEAR(directFormTwo.processSample(x), y, kTolerance) << n;
        EXPECT_NEAR(transposed.step(0, x), y, kTolerance) << n;
        sum += y;
    }
    // A low-pass passes DC whole: its impulse response sums to 1.
    EXPECT_NEAR(sum, 1.0f, 1e-3f);
}

TEST(BiquadDesign, BothNormalisationsGiveTheSameSectionWithUnitA0)
{
    const float w = static_cast<float>(radiansOf(kCorner));
    const BiquadCoefficients<float> raw =
        BiquadDesign::peaking(std::cos(w), BiquadDesign::alphaOf(std::sin(w), 2.0f), 1.5f);
    const BiquadCoefficients<float> divided = raw.dividedByA0();
    const BiquadCoefficients<float> scaled = raw.scaledByInverseA0();
    EXPECT_EQ(divided.a0, 1.0f);
    EXPECT_EQ(scaled.a0, 1.0f);
    // Dividing by a0 and multiplying by its rounded reciprocal can differ in the last bits, so
    // these pairs get a tolerance, while a0 itself must be exactly 1.
    const float pairs[][2] = {{divided.b0, scaled.b0}, {divided.b1, scaled.b1}, {divided.b2, scaled.b2},
                              {divided.a1, scaled.a1}, {divided.a2, scaled.a2}};
    for (const auto& p : pairs)
        EXPECT_NEAR(p[0], p[1], 1e-6f);
    EXPECT_NEAR(divided.b0, raw.b0 / raw.a0, 0.0f);
}

TEST(OnePoleStep, CoversItsShareOfTheDistanceEachSample)
{
    constexpr float kCoefficient = 0.25f;
    constexpr int kSteps = 20;
    float state = 0.0f;
    float expectedRemaining = 1.0f;
    for (int n = 0; n < kSteps; ++n) {
        const float out = onePoleStep(state, kCoefficient, 1.0f);
        // The remaining distance shrinks by a factor of 0.75 per step: 0.75, then 0.5625, so the
        // state goes 0.25, then 0.4375.
        expectedRemaining *= 1.0f - kCoefficient;
        EXPECT_EQ(out, state);
        EXPECT_NEAR(1.0f - state, expectedRemaining, 1e-6f) << n;
    }
}

} // namespace BiquadDesignTestSupport
