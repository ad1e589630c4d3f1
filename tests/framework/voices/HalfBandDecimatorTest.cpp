/*
 * Feeds known signals to a two-to-one half-band decimator and a linear upsampler and checks the
 * samples that come out. The decimator runs in place: process takes one buffer as input and
 * output, its count is in output samples, and the results fill the first half. History carries
 * over between process calls, so each measurement starts with a fresh stage.
 */
#include "framework/voices/HalfBandDecimator.h"
#include "framework/voices/LinearUpsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using Vudarar::HalfBandDecimator;
using Vudarar::LinearUpsampler;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSettle = 64;      // output samples dropped before measuring
constexpr int kMeasured = 4096;  // output samples measured

double toDb(double gain) { return 20.0 * std::log10(gain); }

// Amplitude of the output of one stage fed a unit sine of `cycles` / (2 × kMeasured) of the input rate,
// taken by projection on the output frequency (whole cycles over the measured window).
double stageGainAt(int cycles)
{
    const int inputLength = 2 * (kSettle + kMeasured);
    std::vector<float> signal(static_cast<std::size_t>(inputLength));
    // The stage halves the rate, so `cycles` periods over 2 × kMeasured inputs become `cycles`
    // periods over kMeasured outputs, and the window cuts no partial period.
    const double frequency = static_cast<double>(cycles) / (2.0 * kMeasured);
    for (int n = 0; n < inputLength; ++n)
        signal[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(2.0 * kPi * frequency * n));
    HalfBandDecimator stage;
    stage.process(signal.data(), signal.data(), kSettle + kMeasured);
    double sumSquares = 0.0;
    for (int i = kSettle; i < kSettle + kMeasured; ++i)
        sumSquares += static_cast<double>(signal[static_cast<std::size_t>(i)]) * signal[static_cast<std::size_t>(i)];
    // A sine of amplitude A has a mean square of A² / 2 over whole cycles, so the root of twice
    // the mean square is A. A tone folded down from above a quarter of the input rate counts in
    // full.
    return std::sqrt(2.0 * sumSquares / kMeasured);
}

} // namespace

TEST(HalfBandDecimator, CoefficientsAreTheTabledBits)
{
    HalfBandDecimator stage;
    for (int k = 0; k < HalfBandDecimator::kNumCoefficients; ++k) {
        const float value = stage.getCoefficient(k);
        std::uint32_t bits = 0;
        // Comparing raw bits catches a difference in the last place that a tolerance would let
        // through.
        std::memcpy(&bits, &value, sizeof(bits));
        EXPECT_EQ(bits, HalfBandDecimator::kCoefficientBits[static_cast<std::size_t>(k)]) << "c" << k;
    }
    EXPECT_EQ(HalfBandDecimator::kCoefficientBits.front(), 0x3F000000u);
    EXPECT_EQ(HalfBandDecimator::kCoefficientBits.back(), 0x3859A94Au);
}

TEST(HalfBandDecimator, SettlesOnDcAtTheSumOfItsTaps)
{
    std::vector<float> signal(256, 1.0f);
    HalfBandDecimator stage;
    stage.process(signal.data(), signal.data(), 128);
    float tapSum = stage.getCoefficient(0);
    for (int k = 1; k < HalfBandDecimator::kNumCoefficients; ++k)
        tapSum += 2.0f * stage.getCoefficient(k);
    EXPECT_NEAR(tapSum, 0.99995f, 1e-5f);
    // Output i draws on inputs 2i - 34 to 2i, so output 17 is the first with ones under all its
    // taps; earlier outputs still reach into the zero history.
    for (int i = HalfBandDecimator::kLatency; i < 128; ++i)
        ASSERT_NEAR(signal[static_cast<std::size_t>(i)], tapSum, 1e-6f) << i;
}

TEST(HalfBandDecimator, DelaysAnOddImpulseBySeventeenInputSamples)
{
    for (int position : { 1, 3, 41 }) {
        std::vector<float> signal(128, 0.0f);
        signal[static_cast<std::size_t>(position)] = 1.0f;
        HalfBandDecimator stage;
        stage.process(signal.data(), signal.data(), 64);
        // Position 1 gives (1 + 17) / 2 = 9 and position 41 gives 29. An odd position meets just
        // the centre tap, so a single output is non-zero.
        const int expected = (position + HalfBandDecimator::kLatency) / 2;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(signal[static_cast<std::size_t>(i)], i == expected ? 0.5f : 0.0f) << position << " @ " << i;
    }
}

TEST(HalfBandDecimator, AnEvenImpulseGivesTheSymmetricSideTaps)
{
    std::vector<float> signal(64, 0.0f);
    signal[0] = 1.0f;
    HalfBandDecimator stage;
    stage.process(signal.data(), signal.data(), 32);
    // Input sample 0 meets tap k at output (17 ± (2k - 1) + 0) / 2, i.e. outputs 0..17.
    for (int k = 1; k < HalfBandDecimator::kNumCoefficients; ++k) {
        // Tap 1 appears at outputs 8 and 9, tap 9 at outputs 0 and 17.
        EXPECT_EQ(signal[static_cast<std::size_t>((17 - (2 * k - 1)) / 2)], stage.getCoefficient(k)) << k;
        EXPECT_EQ(signal[static_cast<std::size_t>((17 + (2 * k - 1)) / 2)], stage.getCoefficient(k)) << k;
    }
}

TEST(HalfBandDecimator, KeepsThePassbandFlatAndRejectsTheStopband)
{
    struct Probe {
        double frequency; // of the input rate
        double minDb;
        double maxDb;
    };
    // Half-band gains at f and 0.5 - f add up to about one, so the droop at 0.20 and the weak
    // rejection at 0.30 belong together: 0.98 leaves 0.02, or -34 dB. The -200 floor fails a
    // silent output, whose level is minus infinity.
    const Probe probes[] = {
        { 0.01, -0.01, 0.01 }, { 0.05, -0.01, 0.01 }, { 0.10, -0.01, 0.01 }, { 0.15, -0.01, 0.01 },
        { 0.20, -0.25, -0.12 }, { 0.30, -36.0, -30.0 }, { 0.35, -200.0, -80.0 }, { 0.40, -200.0, -80.0 }, { 0.45, -200.0, -80.0 },
    };
    for (const auto& probe : probes) {
        const int cycles = static_cast<int>(std::lround(probe.frequency * 2.0 * kMeasured));
        const double gainDb = toDb(stageGainAt(cycles));
        EXPECT_GE(gainDb, probe.minDb) << probe.frequency;
        EXPECT_LE(gainDb, probe.maxDb) << probe.frequency;
    }
}

TEST(HalfBandDecimator, ResetClearsTheHistory)
{
    std::vector<float> signal(64, 1.0f);
    HalfBandDecimator stage;
    stage.process(signal.data(), signal.data(), 32);
    stage.reset();
    // Ones left in the history would leak into the first outputs, so the zeros are compared
    // exactly.
    std::vector<float> silence(64, 0.0f);
    stage.process(silence.data(), silence.data(), 32);
    for (float sample : silence)
        ASSERT_EQ(sample, 0.0f);
}

TEST(LinearUpsampler, RampsFromThePreviousSampleAndEndsEachGroupOnItsInput)
{
    LinearUpsampler upsampler;
    upsampler.setFactor(4);
    const float first[] = { 1.0f, -1.0f };
    float output[8] = {};
    upsampler.process(first, output, 2);
    // The ramp starts from a previous sample of 0 and rises in steps of 0.25, then falls from 1 to
    // -1 in steps of 0.5.
    const float expected[] = { 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(output[i], expected[i]) << i;

    const float second[] = { 0.3f };
    upsampler.process(second, output, 1); // continues from the last sample of the previous block
    EXPECT_FLOAT_EQ(output[0], -1.0f + 1.3f * 0.25f);
    // Exact on purpose: the last sample of a group is the input itself, without rounding from the
    // ramp.
    EXPECT_EQ(output[3], 0.3f);
}

TEST(LinearUpsampler, ClampsItsFactor)
{
    LinearUpsampler upsampler;
    upsampler.setFactor(0);
    EXPECT_EQ(upsampler.getFactor(), 1);
    upsampler.setFactor(64);
    EXPECT_EQ(upsampler.getFactor(), LinearUpsampler::kMaxFactor);
    const float input[] = { 0.7f, 0.1f };
    float output[2] = {};
    upsampler.setFactor(1);
    upsampler.process(input, output, 2);
    EXPECT_EQ(output[0], 0.7f);
    EXPECT_EQ(output[1], 0.1f);
}
