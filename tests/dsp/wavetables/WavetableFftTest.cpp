/*
 * Checks fft against a slow direct sum in double precision, then against its own inverse, and then
 * at edge sizes. Random input comes from seeded generators whose seed is traced into failures, so
 * a failing run can be repeated. The expectations fix the scaling: forward output is unscaled,
 * while the inverse is divided by N and, where the real part is not all zero, normalised to a real
 * peak of one.
 */
#include "dsp/wavetables/WavetableFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

using Vudarar::Dsp::fft;
using Vudarar::Dsp::FftSize;

namespace {

// Each test with random input adds its own offset to this value, so no two of them share a stream.
constexpr unsigned kSeed = 3905u;

// Advances the caller's generator, so successive calls give different arrays and the order of
// calls decides the data.
std::vector<float> randomValues(std::size_t count, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

// X[k] = sum x[j] exp(-2 pi i jk / N), in double.
std::vector<std::complex<double>> directDft(const std::vector<float>& re, const std::vector<float>& im)
{
    const std::size_t n = re.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            // The exponential repeats every n steps, so the product is reduced first to keep the
            // angle within one turn: with n 8, j 3 and k 5, 15 becomes 7.
            const double angle = -2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

} // namespace

TEST(WavetableFft, SizeRecordHoldsTheLowestSetBit)
{
    EXPECT_EQ(FftSize::of(1).log2Size, 0u);
    EXPECT_EQ(FftSize::of(2048).log2Size, 11u);
    EXPECT_EQ(FftSize::of(2048).size, 2048u);
}

TEST(WavetableFft, ForwardTransformMatchesADirectDft)
{
    std::mt19937 random(kSeed);
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    for (std::uint32_t n : { 1u, 8u, 2048u }) {
        const std::vector<float> re = randomValues(n, random), im = randomValues(n, random);
        std::vector<float> outRe(n), outIm(n);
        ASSERT_TRUE(fft(FftSize::of(n), re.data(), im.data(), outRe.data(), outIm.data(), false));
        const auto expected = directDft(re, im);
        // Bins of random input grow with n, so the tolerance is relative to the largest magnitude
        // rather than a fixed amount.
        double largest = 0.0;
        for (const auto& bin : expected)
            largest = std::max(largest, std::abs(bin));
        for (std::uint32_t k = 0; k < n; ++k) {
            EXPECT_NEAR(outRe[k], expected[k].real(), 1e-5 * largest) << "n " << n << " bin " << k;
            EXPECT_NEAR(outIm[k], expected[k].imag(), 1e-5 * largest) << "n " << n << " bin " << k;
        }
    }
}

TEST(WavetableFft, MissingImaginaryInputCountsAsZeros)
{
    std::mt19937 random(kSeed + 1);
    SCOPED_TRACE(testing::Message() << "seed " << kSeed + 1);
    const std::uint32_t n = 64;
    const std::vector<float> re = randomValues(n, random), zeros(n, 0.0f);
    // The 7 would survive in withoutIm if the call without imaginary input failed to write that
    // output.
    std::vector<float> withZeros(n), withZerosIm(n), without(n), withoutIm(n, 7.0f);
    ASSERT_TRUE(fft(FftSize::of(n), re.data(), zeros.data(), withZeros.data(), withZerosIm.data(), false));
    ASSERT_TRUE(fft(FftSize::of(n), re.data(), nullptr, without.data(), withoutIm.data(), false));
    EXPECT_EQ(without, withZeros);
    EXPECT_EQ(withoutIm, withZerosIm);
}

TEST(WavetableFft, ForwardThenInverseGivesTheInputScaledToRealPeakOne)
{
    std::mt19937 random(kSeed + 2);
    SCOPED_TRACE(testing::Message() << "seed " << kSeed + 2);
    for (std::uint32_t n : { 8u, 512u, 4096u }) {
        const std::vector<float> input = randomValues(n, random);
        std::vector<float> re(n), im(n), back(n), backIm(n);
        ASSERT_TRUE(fft(FftSize::of(n), input.data(), nullptr, re.data(), im.data(), false));
        ASSERT_TRUE(fft(FftSize::of(n), re.data(), im.data(), back.data(), backIm.data(), true));
        float peak = 0.0f;
        for (float v : input)
            peak = std::max(peak, std::fabs(v));
        float backPeak = 0.0f;
        for (std::uint32_t i = 0; i < n; ++i) {
            // The round trip returns the input divided by its peak, not the input itself: with a
            // peak of 0.8, a sample of 0.4 comes back as 0.5.
            EXPECT_NEAR(back[i], input[i] / peak, 1e-5f) << "n " << n << " at " << i;
            EXPECT_NEAR(backIm[i], 0.0f, 1e-5f) << "n " << n << " at " << i;
            backPeak = std::max(backPeak, std::fabs(back[i]));
        }
        EXPECT_FLOAT_EQ(backPeak, 1.0f) << "n " << n;
    }
}

TEST(WavetableFft, InverseIsScaledByOneOverN)
{
    // A single bin gives a constant of 1/N in the imaginary output when the real part is 0 and
    // leaves the real output at 0 (nothing to normalise).
    const std::uint32_t n = 16;
    std::vector<float> re(n, 0.0f), im(n, 0.0f), outRe(n), outIm(n);
    // Bin 0 has no rotation, so each output is i/16, or 0.0625 in the imaginary part. The real
    // peak is 0 here, so normalising must not divide by it.
    im[0] = 1.0f;
    ASSERT_TRUE(fft(FftSize::of(n), re.data(), im.data(), outRe.data(), outIm.data(), true));
    for (std::uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(outRe[i], 0.0f);
        EXPECT_FLOAT_EQ(outIm[i], 1.0f / n);
    }
}

TEST(WavetableFft, SizeZeroWritesNothing)
{
    const float input[1] = { 1.0f };
    float outRe[1] = { 5.0f }, outIm[1] = { 6.0f };
    for (bool inverse : { false, true }) {
        // Size zero counts as success, unlike a refused size, which returns false.
        EXPECT_TRUE(fft(FftSize::of(0), input, input, outRe, outIm, inverse));
        EXPECT_EQ(outRe[0], 5.0f);
        EXPECT_EQ(outIm[0], 6.0f);
    }
}

TEST(WavetableFft, RefusesASizeThatIsNotAPowerOfTwo)
{
    std::vector<float> input(12, 1.0f), outRe(12, 5.0f), outIm(12, 6.0f);
    FftSize size;
    // The field is set directly, which bypasses FftSize::of and hands fft a size of 12 as it
    // stands.
    size.size = 12;
    EXPECT_FALSE(fft(size, input.data(), nullptr, outRe.data(), outIm.data(), false));
    EXPECT_EQ(outRe, std::vector<float>(12, 5.0f));
}
