/*
 * Bounds the error of PreciseTanh against the library tanh, then that of the whole state-variable
 * kernel against the reference step that calls std::tanh. The kernel comparison copies a
 * configured filter, so both sides start with the same coefficients and empty states, and then
 * lets each run on its own states. Differences can therefore build up through the feedback, as
 * they would in use, and the worst one over the run is what counts.
 */
#include "dsp/filters/PreciseTanh.h"
#include "dsp/filters/VASVFilter.h"

#include "tests/dsp/filters/VASVFilterReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// −100 dBFS: the largest difference allowed between the kernel and its reference.
constexpr double kVasvTanhTolerance = 1.0e-5;
// One second at 48 kHz, and half a second at 96 kHz: the count is fixed, not the time.
constexpr int kVasvTanhSamples = 48000;

const double kVasvTanhRates[] = { 44100.0, 48000.0, 96000.0 };
const double kVasvTanhCutoffs[] = { 20.0, 300.0, 2000.0, 9000.0, 20000.0 };
// From no peak to the self-oscillating top of the range.
const double kVasvTanhResonances[] = { 1.0, 4.0, 9.0, 9.95, 10.0 };
const double kVasvTanhLevels[] = { 0.01, 0.5, 4.0 };

// A saw and a slower pulse, then silence for the last quarter so that ringing shows.
double vasvTanhInput(int n, double rate, double level)
{
    // Silence starts at sample 36000 of 48000.
    if (n >= 3 * kVasvTanhSamples / 4)
        return 0.0;
    const double saw = 2.0 * std::fmod(110.0 * n / rate, 1.0) - 1.0;
    const double pulse = std::fmod(31.0 * n / rate, 1.0) < 0.4 ? 0.7 : -0.7;
    // The saw spans ±1 and the pulse ±0.7, so the sum reaches about ±1.7, and at level 4 about
    // ±6.8, deep into saturation.
    return level * (saw + pulse);
}

} // namespace

TEST(PreciseTanh, StaysWithinFiveEMinusFifteenOfTheLibraryTanh)
{
    double worst = 0.0;
    // The sweep covers ±26, from the near-linear part to well past the point where tanh rounds to
    // 1 in double.
    for (int i = -2000000; i <= 2000000; ++i) {
        const double x = i * 1.3e-5;
        worst = std::max(worst, std::fabs(Ruvaze::PreciseTanh::of(x) - std::tanh(x)));
    }
    EXPECT_LT(worst, 5.0e-15);
    const double edges[] = { 0.0, -0.0, 1.0e-300, -1.0e-300, 19.0, 20.0, 25.0, -40.0, 1.0e300,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min() };
    for (const double x : edges) {
        EXPECT_NEAR(Ruvaze::PreciseTanh::of(x), std::tanh(x), 5.0e-15) << x;
        // The tolerance above cannot tell −0 from +0 or a tiny value from its negative, so the
        // sign is checked apart.
        EXPECT_EQ(std::signbit(Ruvaze::PreciseTanh::of(x)), std::signbit(x)) << x;
    }
    EXPECT_TRUE(std::isnan(Ruvaze::PreciseTanh::of(std::nan(""))));
}

TEST(PreciseTanh, TwoLanesGiveTheOneValueFormBitForBit)
{
    // Compares the bytes because == takes −0 and +0 as equal.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const double edges[] = { 0.0, -0.0, 1.0e-300, -1.0e-300, 19.0, 20.0, 25.0, -40.0, 1.0e300,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min() };
    for (const double x : edges) {
        // Opposite signs in the two lanes show up a sign handled for the pair instead of for each
        // lane.
        const Vudarar::Dsp::Double2 lanes = Ruvaze::PreciseTanh::of(Vudarar::Dsp::Double2 { x, -x });
        EXPECT_TRUE(same(lanes[0], Ruvaze::PreciseTanh::of(x))) << x;
        EXPECT_TRUE(same(lanes[1], Ruvaze::PreciseTanh::of(-x))) << x;
    }
    for (int i = -200000; i <= 200000; ++i) {
        const double x = i * 1.37e-4;
        // Different magnitudes put the lanes in different parts of the curve: at x = 27.4 the
        // other lane is at 13.7.
        const Vudarar::Dsp::Double2 lanes = Ruvaze::PreciseTanh::of(Vudarar::Dsp::Double2 { x, 0.5 * x });
        ASSERT_TRUE(same(lanes[0], Ruvaze::PreciseTanh::of(x))) << x;
        ASSERT_TRUE(same(lanes[1], Ruvaze::PreciseTanh::of(0.5 * x))) << x;
    }
    EXPECT_TRUE(std::isnan(Ruvaze::PreciseTanh::of(Vudarar::Dsp::Double2 { std::nan(""), 0.0 })[0]));
}

TEST(VASVFilterTanh, EveryOutputStaysBelowMinus100DbfsOfTheLibraryTanhKernel)
{
    const Ruvaze::KernelOutput kOutputs[] = { Ruvaze::lowPass2, Ruvaze::highPass2, Ruvaze::bandPass2,
                                              Ruvaze::bandStop2, Ruvaze::matchedLowPass2 };
    for (const bool saturate : { true, false }) {
        for (const double rate : kVasvTanhRates) {
            for (const double cutoff : kVasvTanhCutoffs) {
                for (const double resonance : kVasvTanhResonances) {
                    for (const double level : kVasvTanhLevels) {
                        Ruvaze::VASVFilter fast;
                        fast.reset(rate);
                        Ruvaze::KernelParams params;
                        // Keeps the cutoff below Nyquist. With the present lists the tightest
                        // limit is 0.49 · 44100 = 21609 Hz, so 20000 Hz passes unchanged.
                        params.cutoff = std::min(cutoff, 0.49 * rate);
                        params.resonance = resonance;
                        params.saturate = saturate;
                        fast.setFilterParams(params);
                        // Must be copied after setFilterParams and before the first sample, or the
                        // two would differ in coefficients or state.
                        Ruvaze::VASVFilter reference = fast;
                        Ruvaze::KernelOutputs expected;
                        double worst = 0.0;
                        for (int n = 0; n < kVasvTanhSamples; ++n) {
                            const double x = vasvTanhInput(n, rate, level);
                            const Ruvaze::KernelOutputs& got = fast.process(x);
                            Felu::Test::VasvReference::referenceProcess(reference, x, expected);
                            for (const Ruvaze::KernelOutput o : kOutputs)
                                worst = std::max(worst, std::fabs(got[o] - expected[o]));
                        }
                        EXPECT_LT(worst, kVasvTanhTolerance)
                            << (saturate ? "saturating" : "linear") << ", " << rate << " Hz, cutoff " << cutoff
                            << ", resonance " << resonance << ", level " << level;
                    }
                }
            }
        }
    }
}
