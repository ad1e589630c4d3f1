/*
 * Streams noise through an overlapping-frame processor whose spectra are left unchanged, so the
 * output should be the input delayed by one frame length and scaled. The render helper cuts the
 * input into blocks and passes a running sample offset, as a host would. Other tests cover refused
 * setups, which must keep the previous size and overlap, and a repeated setup, which must reset
 * the state without using the heap.
 */
#include "dsp/blocks/spectral/OverlapFFT.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include "tests/support/BlockTestSignals.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::Blocks::kNoiseSeed;
using Felu::Test::Blocks::noise;
using Felu::Test::StereoSignal;

namespace {

// Leaves every spectrum as it is and counts the frames.
class PassThroughFFT : public OverlapFFT {
public:
    void processSpectrum(float*, int) override { ++spectra; }
    int spectra = 0;
};

StereoSignal render(OverlapFFT& fft, const std::vector<float>& input, std::int64_t block)
{
    // Both outputs start at 9 so that samples the processor never writes stand out.
    StereoSignal out{std::vector<float>(input.size(), 9.0f), std::vector<float>(input.size(), 9.0f)};
    float* inputs[1] = {const_cast<float*>(input.data())};
    float* outputs[2] = {out.left.data(), out.right.data()};
    // The last block is cut to what remains: 8192 samples in blocks of 500 give sixteen full
    // blocks and one of 192. The block length must be positive or the loop never advances.
    for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(input.size()); offset += block)
        fft.process(inputs, outputs, std::min<std::int64_t>(block, static_cast<std::int64_t>(input.size()) - offset),
            offset);
    return out;
}

} // namespace

TEST(OverlapFFT, UntouchedSpectraGiveADelayedCopyScaledByTheOverlap)
{
    constexpr int kSize = 2048;
    // Three frames cannot be staggered evenly over 2048 points; the rounded stagger leaves a ripple.
    struct Case {
        int overlap;
        float gain;
        float tolerance;
    };
    // The gain is 0.75 for each overlapping frame, so 4 gives 3 and 3 gives 2.25; a request for 9
    // gives the same gain as 4.
    const Case cases[] = {{4, 3.0f, 1e-4f}, {3, 2.25f, 5e-3f}, {9, 3.0f, 1e-4f}};
    SCOPED_TRACE(testing::Message() << "seed " << kNoiseSeed);
    const auto input = noise(4 * kSize);
    for (const auto& c : cases) {
        PassThroughFFT fft;
        ASSERT_TRUE(fft.setup(kSize, c.overlap));
        // 500 does not divide 2048, so frame boundaries fall inside blocks as well as between
        // them.
        const StereoSignal out = render(fft, input, 500);
        // Comparison starts after two frame lengths, which leaves out the delay and the start-up
        // stretch.
        for (std::size_t i = 2 * kSize; i < input.size(); ++i) {
            ASSERT_NEAR(out.left[i], c.gain * input[i - kSize], c.tolerance) << "overlap " << c.overlap << " at " << i;
            ASSERT_EQ(out.right[i], out.left[i]) << "overlap " << c.overlap << " at " << i;
        }
    }
}

TEST(OverlapFFT, OverlapBelowOneZeroesBothOutputs)
{
    PassThroughFFT fft;
    // An overlap of 0 is accepted by setup; it takes effect in process, which writes silence and
    // never calls processSpectrum.
    ASSERT_TRUE(fft.setup(64, 0));
    const StereoSignal out = render(fft, noise(300), 300);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f);
        ASSERT_EQ(out.right[i], 0.0f);
    }
    EXPECT_EQ(fft.spectra, 0);
}

TEST(OverlapFFT, SizeThatIsNotAPowerOfTwoIsRefusedAndChangesNothing)
{
    PassThroughFFT fft;
    // A valid setup comes first, so a refused one that altered the size or overlap would show.
    ASSERT_TRUE(fft.setup(128, 2));
    for (const int size : {0, -4, 100, 3})
        EXPECT_FALSE(fft.setup(size, 4)) << size;
    EXPECT_EQ(fft.getFftSize(), 128);
    EXPECT_EQ(fft.getOverlap(), 2);
}

TEST(OverlapFFT, SizeWhoseTransformsWouldTakeMemoryIsRefused)
{
    PassThroughFFT fft;
    constexpr int kLargest = static_cast<int>(FftPlanCache::kAllocationFreeSize);
    ASSERT_TRUE(fft.setup(kLargest, 2));
    EXPECT_FALSE(fft.setup(2 * kLargest, 4));
    EXPECT_EQ(fft.getFftSize(), kLargest);
    EXPECT_EQ(fft.getOverlap(), 2);
}

TEST(OverlapFFT, SecondInitAtTheSameSizeOnlyClearsFramesAndPositions)
{
    constexpr int kSize = 128;
    const auto input = noise(6 * kSize);
    PassThroughFFT reference;
    ASSERT_TRUE(reference.setup(kSize, 4));
    const StereoSignal expected = render(reference, input, 64);

    PassThroughFFT fft;
    ASSERT_TRUE(fft.setup(kSize, 2));
    // 333 samples stop 77 into a 128-point frame, leaving old audio and uneven positions behind
    // for the next setup to clear.
    render(fft, noise(333, kNoiseSeed + 1), 64);
    {
        Felu::Test::CountingAllocator::Scope scope;
        ASSERT_TRUE(fft.setup(kSize, 4));
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.deallocations(), 0u);
    }
    const StereoSignal again = render(fft, input, 64);
    // Exact equality with a fresh instance shows that nothing from the earlier noise is left.
    EXPECT_EQ(again.left, expected.left);
}
