/*
 * Compares real-input transforms with a double-precision complex reference, then returns them
 * through the inverse. Neither direction scales, so the round trip is divided by n before
 * comparison. Sizes that cannot be planned must be refused by both the preparation and the
 * execution.
 */
#include "dsp/blocks/spectral/FftPlanCache.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace Ysk::Z5M;

TEST(FftPlanCache, RealTransformsMatchTheComplexReferenceBothWays)
{
    constexpr unsigned kSeed = 5811;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (unsigned n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(testing::Message() << "n " << n << " seed " << kSeed);
        ASSERT_TRUE(FftPlanCache::prepareReal(n));
        std::vector<float> input(n);
        std::vector<std::complex<double>> reference(n);
        for (unsigned i = 0; i < n; ++i) {
            input[i] = sample(random);
            reference[i] = input[i];
        }
        Felu::Test::fftInPlace(reference);
        const std::vector<float> kept = input;
        // The spectrum of real input is conjugate-symmetric, so n / 2 + 1 bins hold all of it: 5
        // bins for n = 8.
        std::vector<fftwf_complex> bins(n / 2 + 1);
        ASSERT_TRUE(FftPlanCache::executeRealForward(input.data(), bins.data(), n));
        EXPECT_EQ(input, kept) << "the forward transform keeps its input";
        double largest = 0.0;
        for (const auto& value : reference)
            largest = std::max(largest, std::abs(value));
        for (unsigned k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(bins[k][0], reference[k].real(), 1e-5 * largest) << k;
            EXPECT_NEAR(bins[k][1], reference[k].imag(), 1e-5 * largest) << k;
        }
        std::vector<float> back(n);
        // The bins are checked before this call and not read afterwards, since a complex-to-real
        // FFTW transform may overwrite its input.
        ASSERT_TRUE(FftPlanCache::executeRealInverse(bins.data(), back.data(), n));
        for (unsigned i = 0; i < n; ++i)
            EXPECT_NEAR(back[i] / static_cast<float>(n), kept[i], 1e-5f) << i;
    }
}

TEST(FftPlanCache, RealSizesThatCannotBePlannedAreRefusedAndNeverExecuted)
{
    // The last value is the next power of two above the largest that can be planned.
    for (const unsigned n : {0u, 3u, 100u, (1u << FftPlanCache::kMaxLog2) * 2})
        EXPECT_FALSE(FftPlanCache::prepareReal(n)) << n;
    float reals[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    fftwf_complex bins[3] = {};
    EXPECT_FALSE(FftPlanCache::executeRealForward(reals, bins, 3));
    // Had anything been summed, bin 0 would hold 1 + 2 + 3 = 6 instead of its initial zero.
    EXPECT_EQ(bins[0][0], 0.0f);
}
