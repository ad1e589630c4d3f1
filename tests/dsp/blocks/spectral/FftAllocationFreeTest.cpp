/*
 * Checks that planned transforms run without touching the heap up to a size limit, for buffers at
 * any float offset, and that larger sizes still give correct results. Each size is prepared before
 * counting starts, so the allocation counter sees the execution alone. Accuracy is judged by one
 * helper that runs the same input through a double-precision reference. The remaining tests fix
 * the buffer rules: input and output must both be present and must not share a float.
 */
#include "dsp/blocks/spectral/FftPlanCache.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr std::uint32_t kAllocationFreeSeed = 20260;
// Largest error of any bin against the double-precision reference, as a fraction of the
// reference's largest bin: single-precision FFTs stay near 1e-7 × log2(n).
constexpr double kReferenceTolerance = 1e-5;
constexpr float kUntouchedValue = -7.0f;

// The count is in floats, not complex points, so callers pass 2n for a transform of n points.
std::vector<float> randomInterleaved(std::size_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = dist(rng);
    return values;
}

// The largest distance of `transform` from the reference transform of `input`, over the
// reference's largest magnitude.
double errorAgainstReference(const std::vector<float>& input, const float* transform, unsigned n, bool inverse)
{
    std::vector<std::complex<double>> reference(n);
    for (unsigned k = 0; k < n; ++k)
        reference[k] = {input[2 * k], input[2 * k + 1]};
    // The reference is transformed in place, so it must be filled from the input again on each
    // call.
    Felu::Test::fftInPlace(reference, inverse);
    double largest = 0.0, error = 0.0;
    for (unsigned k = 0; k < n; ++k) {
        largest = std::max(largest, std::abs(reference[k]));
        error = std::max(error, std::abs(std::complex<double>(transform[2 * k], transform[2 * k + 1]) - reference[k]));
    }
    // An all-zero reference would make the ratio divide by zero, so the absolute error is returned
    // then.
    return largest > 0.0 ? error / largest : error;
}

} // namespace

TEST(FftAllocationFree, EveryComplexSizeUpToTheLimitExecutesBothWaysWithoutMemory)
{
    SCOPED_TRACE(testing::Message() << "seed " << kAllocationFreeSeed << ", tolerance " << kReferenceTolerance);
    for (unsigned n = 1; n <= FftPlanCache::kAllocationFreeSize; n *= 2) {
        ASSERT_TRUE(FftPlanCache::executesWithoutMemory(n)) << n;
        // Planning may allocate, so it is done here, outside the counted scope; otherwise a first
        // use would be charged to the execution.
        ASSERT_TRUE(FftPlanCache::prepare(n)) << n;
        for (const bool inverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (inverse ? " inverse" : " forward"));
            // An untouched copy is kept both to detect writes into the input and to feed the
            // reference with the values the transform was meant to see.
            const std::vector<float> kept = randomInterleaved(2 * static_cast<std::size_t>(n), kAllocationFreeSeed + n);
            std::vector<float> input = kept;
            // One float past the start: FFTW's own alignment is not needed.
            std::vector<float> output(2 * static_cast<std::size_t>(n) + 1, kUntouchedValue);
            float* shifted = output.data() + 1;
            bool executed = false;
            std::size_t allocations = 0, frees = 0;
            {
                Felu::Test::CountingAllocator::Scope scope;
                executed = FftPlanCache::execute(input.data(), shifted, n, inverse);
                // The counts are copied out while the scope is still open, and the assertions come
                // after it closes, so memory taken for test messages cannot be counted.
                allocations = scope.allocations();
                frees = scope.deallocations();
            }
            ASSERT_TRUE(executed);
            EXPECT_EQ(allocations, 0u);
            EXPECT_EQ(frees, 0u);
            EXPECT_EQ(input, kept) << "the input is left as it was";
            EXPECT_EQ(output[0], kUntouchedValue) << "nothing written before the output";
            EXPECT_LE(errorAgainstReference(kept, shifted, n, inverse), kReferenceTolerance);
        }
    }
}

TEST(FftAllocationFree, AlignedAndUnalignedBuffersGiveTheSameBits)
{
    constexpr unsigned n = 2048;
    ASSERT_TRUE(FftPlanCache::prepare(n));
    // The extra float is not part of the transform; it gives the shifted copy room for 2n values
    // starting at index 1.
    const std::vector<float> input = randomInterleaved(2 * n + 1, kAllocationFreeSeed);
    for (const bool inverse : {false, true}) {
        std::vector<float> aligned(2 * n), unaligned(2 * n + 1);
        ASSERT_TRUE(FftPlanCache::execute(input.data(), aligned.data(), n, inverse));
        std::vector<float> shiftedInput(input.begin(), input.end());
        // Both runs must see identical values, with only their addresses one float apart, so any
        // difference in the output comes from the alignment.
        std::copy(input.begin(), input.begin() + 2 * n, shiftedInput.begin() + 1);
        ASSERT_TRUE(FftPlanCache::execute(shiftedInput.data() + 1, unaligned.data() + 1, n, inverse));
        // Exact comparison, not a tolerance: a code path chosen by alignment could round
        // differently and make results depend on where a buffer happens to lie.
        EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), unaligned.begin() + 1)) << (inverse ? "inverse" : "forward");
    }
}

TEST(FftAllocationFree, SizesAboveTheLimitStillTransformOffTheAudioThread)
{
    // The two sizes are the first power of two above the allocation-free limit and the largest one
    // that can be planned.
    for (const unsigned n : {FftPlanCache::kAllocationFreeSize * 2, 1u << FftPlanCache::kMaxLog2}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " seed " << kAllocationFreeSeed);
        EXPECT_FALSE(FftPlanCache::executesWithoutMemory(n));
        ASSERT_TRUE(FftPlanCache::isPlannable(n));
        const std::vector<float> input = randomInterleaved(2 * static_cast<std::size_t>(n), kAllocationFreeSeed);
        std::vector<float> output(2 * static_cast<std::size_t>(n));
        // No prepare call comes first here, so execute has to succeed without one.
        ASSERT_TRUE(FftPlanCache::execute(input.data(), output.data(), n, false));
        EXPECT_LE(errorAgainstReference(input, output.data(), n, false), kReferenceTolerance);
    }
    // One step above the largest size, zero and a size that is not a power of two must not be
    // reported as running without memory.
    EXPECT_FALSE(FftPlanCache::executesWithoutMemory((1u << FftPlanCache::kMaxLog2) * 2));
    EXPECT_FALSE(FftPlanCache::executesWithoutMemory(0));
    EXPECT_FALSE(FftPlanCache::executesWithoutMemory(3));
}

TEST(FftAllocationFree, OverlappingOrMissingBuffersAreRefusedAndNothingIsWritten)
{
    constexpr unsigned n = 64;
    ASSERT_TRUE(FftPlanCache::prepare(n));
    // With n = 64 this is 256 floats, exactly enough for two separate blocks of 128.
    std::vector<float> buffer = randomInterleaved(4 * n, kAllocationFreeSeed);
    const std::vector<float> kept = buffer;
    struct Case {
        std::size_t inputAt;
        std::size_t outputAt;
    };
    // In order: fully in place, output starting on the input's last float (127), input starting on
    // the output's last float, and a shift of one float. A single shared float is enough for
    // refusal.
    const Case cases[] = {{0, 0}, {0, 2 * n - 1}, {2 * n - 1, 0}, {1, 2}};
    for (const auto& c : cases) {
        EXPECT_FALSE(FftPlanCache::execute(buffer.data() + c.inputAt, buffer.data() + c.outputAt, n, false))
            << c.inputAt << " " << c.outputAt;
        EXPECT_EQ(buffer, kept);
    }
    EXPECT_FALSE(FftPlanCache::execute(nullptr, buffer.data(), n, true));
    EXPECT_FALSE(FftPlanCache::execute(buffer.data(), nullptr, n, true));
    EXPECT_EQ(buffer, kept);
    // Buffers that only touch are apart.
    EXPECT_TRUE(FftPlanCache::execute(buffer.data(), buffer.data() + 2 * n, n, false));
}
