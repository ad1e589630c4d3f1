/*
 * Exercises the complex transform on interleaved float arrays, the phase rotation of single
 * spectrum bins and the polar conversion pair. Transforms are compared with known results or with
 * a double-precision reference, and random data comes from fixed seeds so a failure can be
 * repeated. Plans live in a cache that outlasts a single test, so the plan counts are measured
 * against a starting value. The rotation test feeds its result through the inverse transform and
 * reads the phase from the first output sample.
 */
#include "dsp/blocks/spectral/ComplexFFT.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr std::uint32_t kSeed = 4096u;
constexpr float kPi = 3.14159265358979323846f;

// Returns n complex points as 2n floats, with the real part of point k at 2k and the imaginary
// part at 2k + 1.
std::vector<float> randomSpectrum(unsigned n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> data(2 * n);
    for (float& v : data)
        v = dist(rng);
    return data;
}

float wrapped(float phase)
{
    if (phase > kPi)
        return phase - 2.0f * kPi;
    if (phase < -kPi)
        return phase + 2.0f * kPi;
    return phase;
}

} // namespace

TEST(ComplexFFT, UnitImpulseTransformsToOneInEveryBin)
{
    constexpr unsigned n = 64;
    // The output starts at -1 so that a bin the transform fails to write cannot pass as 0 or 1.
    std::vector<float> impulse(2 * n, 0.0f), data(2 * n, -1.0f);
    impulse[0] = 1.0f;
    complexFFT(impulse.data(), data.data(), n, false);
    for (unsigned k = 0; k < n; ++k) {
        EXPECT_FLOAT_EQ(data[2 * k], 1.0f) << k;
        EXPECT_FLOAT_EQ(data[2 * k + 1], 0.0f) << k;
    }
}

TEST(ComplexFFT, ForwardThenInverseMultipliesByTheSize)
{
    constexpr unsigned n = 256;
    const auto original = randomSpectrum(n, kSeed);
    std::vector<float> spectrum(2 * n), data(2 * n);
    complexFFT(original.data(), spectrum.data(), n, false);
    // Neither direction divides by n, so a value of 0.5 comes back as 128 for n = 256; callers
    // must scale the result themselves.
    complexFFT(spectrum.data(), data.data(), n, true);
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR(data[i], original[i] * n, 1e-3f) << i;
}

TEST(ComplexFFT, AgreesWithTheRadix2ReferenceAtEveryPowerOfTwo)
{
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    for (unsigned n = 2; n <= 4096; n *= 2) {
        for (const bool inverse : {false, true}) {
            // Both directions of one size share the same input, while each size gets its own seed,
            // such as 4098 for n = 2.
            const auto input = randomSpectrum(n, kSeed + n);
            std::vector<std::complex<double>> reference(n);
            for (unsigned k = 0; k < n; ++k)
                reference[k] = {input[2 * k], input[2 * k + 1]};
            Felu::Test::fftInPlace(reference, inverse);
            std::vector<float> data(2 * n);
            complexFFT(input.data(), data.data(), n, inverse);
            double largest = 0.0;
            for (const auto& bin : reference)
                largest = std::max(largest, std::abs(bin));
            for (unsigned k = 0; k < n; ++k) {
                const double error = std::abs(std::complex<double>(data[2 * k], data[2 * k + 1]) - reference[k]);
                // The error is held against the largest bin because rounding error follows the
                // level of the whole spectrum; a bin close to zero would fail a limit relative to
                // itself.
                ASSERT_LE(error, 1e-5 * largest) << "n " << n << (inverse ? " inverse" : " forward") << " bin " << k;
            }
        }
    }
}

TEST(ComplexFFT, SizesThatAreNotAPowerOfTwoLeaveTheOutputUntouched)
{
    const auto input = randomSpectrum(6, kSeed);
    // A different seed keeps the output unlike the input, so a refused call that merely copied its
    // input would be noticed.
    auto data = randomSpectrum(6, kSeed + 1);
    const auto original = data;
    complexFFT(input.data(), data.data(), 6, false);
    complexFFT(input.data(), data.data(), 0, true);
    EXPECT_EQ(data, original);
    EXPECT_FALSE(prepareComplexFFT(6));
    EXPECT_FALSE(prepareComplexFFT(0));
    EXPECT_EQ(FftPlanCache::find(6, false), nullptr);
}

TEST(ComplexFFT, UnpreparedSizeIsPlannedOnFirstUseAndThenReused)
{
    constexpr unsigned n = 1u << 13;
    std::vector<float> impulse(2 * n, 0.0f), data(2 * n, 0.0f);
    impulse[0] = 1.0f;
    const unsigned before = FftPlanCache::plansMade();
    // An earlier test in the same process may have planned this size already, in which case no new
    // plans are expected.
    const bool wasPlanned = FftPlanCache::find(n, false) != nullptr;
    complexFFT(impulse.data(), data.data(), n, false);
    EXPECT_EQ(data[2 * (n - 1)], 1.0f);
    // The first forward call makes two plans, one for each direction, which is why the later
    // prepare and inverse call must leave the count unchanged.
    EXPECT_EQ(FftPlanCache::plansMade(), before + (wasPlanned ? 0u : 2u));
    EXPECT_TRUE(prepareComplexFFT(n));
    complexFFT(impulse.data(), data.data(), n, true);
    EXPECT_EQ(FftPlanCache::plansMade(), before + (wasPlanned ? 0u : 2u));
}

TEST(ComplexFFTPhaseAdvance, WithoutIncrementsOrAPositiveScaleNothingTurns)
{
    constexpr unsigned n = 32;
    const auto spectrum = randomSpectrum(n, kSeed);
    const std::vector<float> increments(n, 1.0f);
    struct Case {
        const float* increments;
        float scale;
    };
    // NaN fails every ordered comparison, so it is refused by a test for scale > 0 but would slip
    // past one for scale <= 0.
    const Case cases[] = {{nullptr, 1.0f}, {increments.data(), 0.0f}, {increments.data(), -0.5f},
                          {increments.data(), std::nanf("")}};
    for (const auto& c : cases) {
        auto data = spectrum;
        advancePhases(data.data(), n, c.increments, 0, c.scale);
        EXPECT_EQ(data, spectrum) << "scale " << c.scale;
    }
}

TEST(ComplexFFTPhaseAdvance, RotatesOnlyBinsAboveTheStartBinWrappingOnce)
{
    constexpr unsigned n = 16;
    constexpr int startBin = 3;
    constexpr float scale = 0.5f;
    std::vector<float> increments(n);
    for (unsigned k = 0; k < n; ++k)
        increments[k] = 1.3f * static_cast<float>(k); // up to 19.5 × 0.5, several turns for the top bins
    for (unsigned bin = 0; bin < n; ++bin) {
        const float phase = 2.5f;
        std::vector<float> spectrum(2 * n, 0.0f), data(2 * n, 0.0f);
        spectrum[2 * bin] = 2.0f * std::cos(phase);
        spectrum[2 * bin + 1] = 2.0f * std::sin(phase);
        // Bin 3 keeps its phase of 2.5 because the start bin itself is excluded; bin 4 turns by
        // 5.2 × 0.5 = 2.6 to 5.1, which wraps to about -1.18.
        advancePhases(spectrum.data(), n, increments.data(), startBin, scale);
        complexFFT(spectrum.data(), data.data(), n, true);
        // A single bin's inverse is 2 e^(i(φ + 2π bin t / n)); sample 0 gives the rotated phase.
        const float expected = static_cast<int>(bin) <= startBin ? phase : wrapped(phase + increments[bin] * scale);
        EXPECT_NEAR(data[0], 2.0f * std::cos(expected), 1e-5f) << bin;
        EXPECT_NEAR(data[1], 2.0f * std::sin(expected), 1e-5f) << bin;
    }
}

TEST(ComplexFFTPolar, ZeroPairAndRoundTrip)
{
    float magnitude = -1.0f;
    EXPECT_EQ(toPolar(&magnitude, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(magnitude, 0.0f);
    float first = 1.0f, second = 1.0f;
    // The phase and magnitude of the zero pair go straight back in, and both outputs start at 1 so
    // the zeros must have been written.
    fromPolar(&first, &second, 0.0f, magnitude);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.0f);

    // The pair has magnitude sqrt(0.36 + 0.64) = 1, and its negative y checks that the sign
    // survives; fromPolar writes the sine part first, matching toPolar's y, x order.
    const float y = -0.6f, x = 0.8f;
    const float phase = toPolar(&magnitude, y, x);
    EXPECT_FLOAT_EQ(magnitude, 1.0f);
    fromPolar(&first, &second, phase, magnitude);
    EXPECT_NEAR(first, y, 1e-6f);
    EXPECT_NEAR(second, x, 1e-6f);
}
