/*
 * Compares each output of SallenKeyCore with its analogue transfer function, then checks its
 * caching, reset, stability and allocation behaviour. The first helper measures a gain by running
 * the core on a test tone, and the second computes the gain expected from the prototype at the
 * same frequency, so the response tests reduce to comparing two decibel values. One process call
 * returns a pointer to all the outputs, which callers index by output number. The remaining tests
 * work on a core directly and read its coefficients and integrators.
 */
#include "dsp/filters/analog/SallenKeyCore.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/FilterTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

using Ysk::Z5M::SallenKeyCore;

namespace {

constexpr double kSallenKeyRate = 48000.0;
constexpr double kSallenKeyPiD = 3.14159265358979323846;

// The measured gain (dB) of one output at hz, both channels through their own core.
double sallenKeyGainDb(int output, double cutoffHz, float resonance, double hz)
{
    SallenKeyCore cores[2];
    for (auto& core : cores) {
        core.prepare(static_cast<float>(kSallenKeyRate));
        // The core takes its cutoff as a fraction of the sample rate: 1000 Hz at 48000 Hz becomes
        // about 0.0208.
        core.setCoefficients(static_cast<float>(cutoffHz / kSallenKeyRate), resonance);
    }
    Felu::Test::FilterGainMeter meter;
    meter.rate = kSallenKeyRate;
    // The cores are captured by reference, so their integrators carry on from one block to the
    // next.
    return meter.gainDb([&](float** in, float** out, int start, int length) {
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + length; ++i)
                out[c][i] = cores[c].process(in[c][i])[output];
        return true;
    }, hz);
}

// The analogue prototype of each output, s at the bilinear-warped frequency, k as the core sets it.
double sallenKeyExpectedDb(int output, double cutoffHz, float resonance, double hz)
{
    // The bilinear transform bends the frequency axis, so both frequencies go through tan before
    // the division. At hz = cutoffHz the ratio is exactly 1 and s = j.
    const double w = std::tan(kSallenKeyPiD * hz / kSallenKeyRate) / std::tan(kSallenKeyPiD * cutoffHz / kSallenKeyRate);
    const std::complex<double> s(0.0, w);
    const double k = SallenKeyCore::kBaseFeedback + SallenKeyCore::kResonanceFeedback * resonance;
    // Feedback k reduces the damping 2 − k. At s = j the terms s² and 1 cancel, leaving (2 − k) ·
    // j, so the lowpass gain at the cutoff is 1 / (2 − k).
    const std::complex<double> den = s * s + (2.0 - k) * s + 1.0;
    std::complex<double> num;
    switch (output) {
    case SallenKeyCore::kLowpass6: num = 1.0 + s; break;
    case SallenKeyCore::kLowpass12: num = 1.0; break;
    case SallenKeyCore::kBandpass: num = s; break;
    case SallenKeyCore::kHighpass12: num = s * s; break;
    case SallenKeyCore::kNotch: num = s * s + 1.0; break;
    // The default branch serves the 6 dB highpass: for small s the numerator is close to s, a
    // slope of 6 dB per octave.
    default: num = s * (1.0 + s); break;
    }
    return 20.0 * std::log10(std::abs(num / den));
}

} // namespace

TEST(SallenKeyCore, EveryOutputFollowsItsResponseAtProbeFrequencies)
{
    const double cutoff = 1000.0;
    for (int output = 0; output < SallenKeyCore::kOutputCount; ++output)
        for (float resonance : { 0.0f, 0.5f })
            for (double hz : { 60.0, 250.0, 700.0, 1000.0, 1500.0, 4000.0, 12000.0 }) {
                // At the cutoff s² + 1 is 0, so the expected value would be the logarithm of zero,
                // which no tolerance can match.
                if (output == SallenKeyCore::kNotch && hz == cutoff)
                    continue; // the notch's zero: only "deep" is measurable
                EXPECT_NEAR(sallenKeyGainDb(output, cutoff, resonance, hz), sallenKeyExpectedDb(output, cutoff, resonance, hz),
                            0.1)
                    << "output " << output << " resonance " << resonance << " at " << hz << " Hz";
            }
    EXPECT_LT(sallenKeyGainDb(SallenKeyCore::kNotch, cutoff, 0.0f, cutoff), -40.0);
}

TEST(SallenKeyCore, LowpassPassesALowToneAndDampsAHighOneAndTheSixDecibelHighpassTheReverse)
{
    const double cutoff = 800.0;
    const double low = 80.0, high = 8000.0;
    EXPECT_NEAR(sallenKeyGainDb(SallenKeyCore::kLowpass12, cutoff, 0.0f, low), 0.0, 0.2);
    // Warping puts 8000 Hz at about 11 times the cutoff rather than 10, so the expected gain is
    // close to −41.7 dB.
    EXPECT_LT(sallenKeyGainDb(SallenKeyCore::kLowpass12, cutoff, 0.0f, high), -38.0); // 12 dB per octave
    EXPECT_LT(sallenKeyGainDb(SallenKeyCore::kHighpass6, cutoff, 0.0f, low), -19.0);  // 6 dB per octave
    EXPECT_NEAR(sallenKeyGainDb(SallenKeyCore::kHighpass6, cutoff, 0.0f, high), 0.0, 0.5);
}

TEST(SallenKeyCore, ResonancePeakRisesWithResonance)
{
    const double cutoff = 2000.0;
    // Starting at minus infinity lets the first resonance pass the rising check without a special
    // case.
    double previous = -INFINITY;
    for (float resonance : { 0.0f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f }) {
        const double peak = sallenKeyGainDb(SallenKeyCore::kLowpass12, cutoff, resonance, cutoff);
        const double k = SallenKeyCore::kBaseFeedback + SallenKeyCore::kResonanceFeedback * resonance;
        EXPECT_NEAR(peak, -20.0 * std::log10(2.0 - k), 0.2) << resonance;
        EXPECT_GT(peak, previous + 1.0) << resonance;
        previous = peak;
    }
    // previous now has the peak for resonance 1, where k = 0.707 + 1.283 = 1.99 and the gain is 1
    // / 0.01 = 100, or 40 dB.
    EXPECT_GT(previous, 35.0);
}

TEST(SallenKeyCore, UnchangedCutoffAndFeedbackChangeNothing)
{
    SallenKeyCore core;
    core.prepare(48000.0f);
    core.setCoefficients(0.02f, 0.4f);
    for (int i = 0; i < 100; ++i)
        core.process(std::sin(0.1f * static_cast<float>(i)));
    SallenKeyCore before = core;
    core.setCoefficients(0.02f, 0.4f);
    // Comparing the bytes of the whole object covers the integrators and outputs as well as the
    // coefficients.
    EXPECT_EQ(std::memcmp(&before, &core, sizeof core), 0);
    // A hand-edited coefficient stays: the call is skipped, not repeated.
    core.G = 0.125f;
    core.setCoefficients(0.02f, 0.4f);
    EXPECT_EQ(core.G, 0.125f);
    // Changing the resonance alone is enough to recompute everything, G included, although G
    // depends on the cutoff: g = tan(π · 0.02) ≈ 0.0629 gives G ≈ 0.0592.
    core.setCoefficients(0.02f, 0.5f);
    EXPECT_NE(core.G, 0.125f);
    EXPECT_FLOAT_EQ(core.k, 0.707f + 1.283f * 0.5f);
    EXPECT_FLOAT_EQ(core.g, std::tan(3.14159265f * 0.02f));
    EXPECT_FLOAT_EQ(core.G, core.g / (1.0f + core.g));
}

TEST(SallenKeyCore, PrepareClearsAndResetChargesTheIntegrators)
{
    SallenKeyCore core;
    core.prepare(44100.0f);
    core.setCoefficients(0.05f, 0.3f);
    // A constant input charges the integrators, so the zeros checked after prepare are the result
    // of clearing them.
    for (int i = 0; i < 64; ++i)
        core.process(1.0f);
    core.prepare(44100.0f);
    EXPECT_EQ(core.stage1, 0.0f);
    EXPECT_EQ(core.stage2, 0.0f);
    for (float o : core.out)
        EXPECT_EQ(o, 0.0f);
    // Charged to v with v at the input, the core is already settled.
    core.setCoefficients(0.05f, 0.3f);
    core.reset(0.3f);
    for (int i = 0; i < 64; ++i) {
        // The tolerance applies from the very first sample, so even a short settling transient
        // would fail.
        const float* out = core.process(0.3f);
        ASSERT_NEAR(out[SallenKeyCore::kLowpass12], 0.3f, 1e-6f);
        ASSERT_NEAR(out[SallenKeyCore::kHighpass6], 0.0f, 1e-6f);
    }
}

TEST(SallenKeyCore, StaysFiniteAndBoundedAtExtremeSettings)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float f, r, level;
    };
    const Case cases[] = { { 0.0f, 1.0f, 1.0f },  { 1e-9f, 1.0f, 1.0f }, { 0.49f, 1.0f, 1.0f }, { 0.7f, 1.0f, 100.0f },
                           { -1.0f, 0.0f, 1.0f }, { nan, nan, 1.0f },    { inf, 5.0f, 1.0f },   { 0.25f, -3.0f, 1000.0f },
                           { 0.49f, 0.0f, 1000.0f } };
    for (const Case& c : cases) {
        SallenKeyCore core;
        core.prepare(48000.0f);
        core.setCoefficients(c.f, c.r);
        std::uint32_t seed = 12345u;
        float peak = 0.0f;
        bool finite = true;
        for (int i = 0; i < 96000; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on, and the fixed
            // seed gives each case the same sequence.
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and
            // subtracting 1 maps them to −1 up to just below 1.
            const float x = c.level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            const float* out = core.process(x);
            for (int o = 0; o < SallenKeyCore::kOutputCount; ++o) {
                // Finiteness needs its own flag: std::max keeps its first argument when the second
                // is NaN, so peak alone would hide a NaN output.
                finite = finite && std::isfinite(out[o]);
                peak = std::max(peak, std::fabs(out[o]));
            }
        }
        EXPECT_TRUE(finite) << c.f << " " << c.r;
        // A Q of 100 rings at most a hundred times the input, with headroom for the noise's peaks.
        EXPECT_LT(peak, 1000.0f * c.level) << c.f << " " << c.r;
    }
}

TEST(SallenKeyCore, CoefficientsAndSamplesAllocateNothing)
{
    SallenKeyCore core;
    core.prepare(48000.0f);
    float sum = 0.0f;
    // Counting starts after prepare, so the test covers coefficient changes and sample processing
    // but not the preparation.
    Felu::Test::CountingAllocator::Scope scope;
    for (int tick = 0; tick < 100; ++tick) {
        // Both settings change on each tick, so no call is skipped as unchanged. The cutoff runs
        // from 0.001 to 0.1 and the resonance from 0 to 0.99.
        core.setCoefficients(0.001f * static_cast<float>(tick + 1), 0.01f * static_cast<float>(tick));
        for (int i = 0; i < 32; ++i)
            sum += core.process(static_cast<float>(i % 7) - 3.0f)[SallenKeyCore::kLowpass12];
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
