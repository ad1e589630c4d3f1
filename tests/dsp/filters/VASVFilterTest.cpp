/*
 * Tests the state-variable kernel through its coefficients, its outputs and its behaviour over
 * time. Resonance sets Q, Q decides whether the damping term stays in rho, and that in turn
 * decides whether an impulse rings on or dies away; the cases follow this chain. Others check the
 * saturation switch and the identities that tie the outputs to each other and to the input.
 */
#include "dsp/filters/VASVFilter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Ruvaze;
using namespace Felu::Test;

namespace {

// Largest |lowPass2| over the 0.1 s that start at `seconds`, for an impulse at time 0.
std::vector<double> windowPeaks(VASVFilter& filter, const std::vector<double>& seconds)
{
    constexpr double kWindowSeconds = 0.1;
    std::vector<double> peaks(seconds.size(), 0.0);
    // The run length comes from the last entry, so `seconds` must not be empty and its latest
    // start must come last. For { 0.5, 10.0 } the filter runs for 10.1 s.
    const auto total = static_cast<long>((seconds.back() + kWindowSeconds) * kKernelTestRate);
    for (long n = 0; n < total; ++n) {
        const double y = std::fabs(filter.process(n == 0 ? 1.0 : 0.0)[lowPass2]);
        const double t = static_cast<double>(n) / kKernelTestRate;
        // Each window is tested on its own, so windows may overlap and a sample may count in more
        // than one.
        for (std::size_t i = 0; i < seconds.size(); ++i)
            if (t >= seconds[i] && t < seconds[i] + kWindowSeconds)
                peaks[i] = std::max(peaks[i], y);
    }
    return peaks;
}

} // namespace

TEST(VASVFilter, MapsResonanceToQAndDropsTheDampingAboveTheSelfOscillationQ)
{
    struct Case {
        double resonance;
        double q;
        bool undamped;
    };
    // Q is 0.707 + (r − 1) · 24.8 / 9: resonance 5 gives 0.707 + 11.0222 = 11.7292. The rows at
    // 9.5 and 9.79 bracket the Q at which the damping is dropped.
    const Case cases[] = { { 1.0, 0.707, false }, { 5.0, 11.7292222, false }, { 9.5, 24.1292222, false },
                           { 9.79, 24.9283333, true }, { 10.0, 25.507, true } };
    for (const Case& c : cases) {
        VASVFilter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(1000.0, c.resonance));
        EXPECT_NEAR(filter.q, c.q, 1e-4) << c.resonance;
        // Without damping only the 1 / Q part goes; g remains in rho.
        const double expectedRho = c.undamped ? filter.g : 1.0 / filter.q + filter.g;
        EXPECT_DOUBLE_EQ(filter.rho, expectedRho) << c.resonance;
        // The input normaliser keeps the damped value either way.
        EXPECT_DOUBLE_EQ(filter.alpha0, 1.0 / (1.0 + filter.g / filter.q + filter.g * filter.g)) << c.resonance;
    }
}

TEST(VASVFilter, RingsOnAtResonanceTenAndDiesAwayAtNineAndAHalf)
{
    VASVFilter ringing;
    ringing.reset(kKernelTestRate);
    ringing.setFilterParams(kernelParams(1000.0, 10.0));
    const std::vector<double> rung = windowPeaks(ringing, { 0.5, 10.0 });
    ASSERT_GT(rung[0], 0.0);
    // Equal peaks 9.5 s apart mean neither decay nor growth, to within 0.1 %.
    EXPECT_NEAR(rung[1] / rung[0], 1.0, 1e-3);

    VASVFilter decaying;
    decaying.reset(kKernelTestRate);
    decaying.setFilterParams(kernelParams(1000.0, 9.5));
    const std::vector<double> decayed = windowPeaks(decaying, { 0.5, 10.0 });
    ASSERT_GT(decayed[0], 0.0);
    // The 1e-300 keeps the logarithm finite if the late peak has fallen to exactly zero; the
    // result is then −6000 dB.
    EXPECT_LT(20.0 * std::log10(decayed[1] / decayed[0] + 1e-300), -200.0);
}

TEST(VASVFilter, SaturateTakesEffectOnTheNextSampleWithUnchangedCutoff)
{
    constexpr double kLoud = 50.0;
    KernelParams p = kernelParams(1000.0, 2.0);
    VASVFilter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(p);
    EXPECT_GT(std::fabs(filter.process(kLoud)[bandPass2]), 1.0);

    // Back to rest, so the same loud sample meets the same state. Only the flag differs from the
    // first call, and setFilterParams must not skip it because the cutoff is the same.
    filter.reset(kKernelTestRate);
    p.saturate = true;
    filter.setFilterParams(p);
    const KernelOutputs& out = filter.process(kLoud);
    EXPECT_LT(std::fabs(out[bandPass2]), 1.0);
    EXPECT_LT(std::fabs(out[lowPass2]), 1.0);

    p.saturate = false;
    filter.setFilterParams(p);
    // Here reset comes after setFilterParams, so the cleared flag has to survive it.
    filter.reset(kKernelTestRate);
    EXPECT_GT(std::fabs(filter.process(kLoud)[bandPass2]), 1.0);
}

TEST(VASVFilter, MatchedLowPassAddsTheScaledBandStateOfTheSampleBefore)
{
    VASVFilter filter;
    filter.reset(kKernelTestRate);
    filter.setFilterParams(kernelParams(3000.0, 3.0));
    // Nyquist over cutoff; sigma falls with its square.
    const double ratio = 0.5 * kKernelTestRate / 3000.0;
    EXPECT_DOUBLE_EQ(filter.sigma, 1.0 / (filter.g * ratio * ratio));
    for (double x : seededNoise(64)) {
        // Read before process, which moves s1 on to the next sample.
        const double before = filter.s1;
        const KernelOutputs& out = filter.process(x);
        EXPECT_DOUBLE_EQ(out[matchedLowPass2], out[lowPass2] + filter.sigma * before);
        EXPECT_DOUBLE_EQ(out[bandStop2], out[highPass2] + out[lowPass2]);
    }
}

// Any state-variable filter splits its input as x = hp + bp / Q + lp, and its band-pass peaks at Q
// on the cutoff, where s / (s² + s / Q + 1) at s = j is Q.
TEST(VASVFilter, DampedBandPassSumsWithTheOtherOutputsToTheInputAndPeaksAtQ)
{
    constexpr double kCutoff = 1000.0;
    // Both resonances lie below the point where damping is dropped; above it the bp / Q term would
    // no longer balance the sum.
    for (double resonance : { 1.0, 5.0 }) {
        VASVFilter filter;
        filter.reset(kKernelTestRate);
        filter.setFilterParams(kernelParams(kCutoff, resonance));
        const double q = filter.q;
        for (double x : seededNoise(256)) {
            const KernelOutputs& out = filter.process(x);
            ASSERT_NEAR(out[highPass2] + out[bandPass2] / q + out[lowPass2], x, 1e-12) << "resonance " << resonance;
        }
        // Clears what the noise left behind, which would otherwise be added to the impulse
        // response.
        filter.reset(kKernelTestRate);
        const std::vector<double> h = impulseResponse(filter, bandPass2);
        EXPECT_NEAR(responseDb(h, kCutoff, kKernelTestRate), 20.0 * std::log10(q), 0.01) << "resonance " << resonance;
    }
}
