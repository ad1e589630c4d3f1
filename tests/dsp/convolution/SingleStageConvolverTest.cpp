/*
 * Runs the same tests on the direct and the FFT engine, which must agree on partitioning,
 * trimming, refusal and reset. An engine takes its impulse in init, convolves in process, and is
 * cleared by reset(true) or emptied by reset(false). Where two engines of one type should be in
 * the same state, their outputs are compared for exact equality, so any leftover history shows.
 * The last test requires that processing and clearing neither use the heap nor make FFT plans.
 */
#include "dsp/blocks/spectral/FftPlanCache.h"
#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/ImpulseTrim.h"

#include "tests/support/ConvolutionReference.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace fftconvolver;
using namespace Felu::Test;

namespace {
namespace SingleStageConvolverTestHelpers {
constexpr unsigned kSeed = 4207;
} // namespace SingleStageConvolverTestHelpers

// Empty fixture: the engine type arrives as TypeParam, and each test builds its own engines.
template <typename Engine>
class SingleStageConvolver : public testing::Test {};

using SingleStageConvolverEngines = testing::Types<DirectConvolver, FFTConvolver>;
TYPED_TEST_SUITE(SingleStageConvolver, SingleStageConvolverEngines);

} // namespace

TYPED_TEST(SingleStageConvolver, PartitionSizeIsTheNextPowerOfTwo)
{
    const std::vector<float> ir(300, 0.25f);
    struct Case { std::size_t block, partition, count; };
    // The block is rounded up to a power of two and the 300 samples are divided by it, rounding
    // up: 129 becomes 256, and 300 / 256 needs 2 partitions.
    const Case cases[] = {{100, 128, 3}, {128, 128, 3}, {1, 1, 300}, {129, 256, 2}};
    for (const auto& c : cases) {
        TypeParam engine;
        ASSERT_TRUE(engine.init(c.block, ir.data(), ir.size())) << c.block;
        EXPECT_EQ(engine.partitionSize(), c.partition) << c.block;
        EXPECT_EQ(engine.partitionCount(), c.count) << c.block;
    }
}

TYPED_TEST(SingleStageConvolver, RefusedInitsLeaveAnEngineThatWritesZeros)
{
    const std::vector<float> ir = {1.0f, 0.5f};
    // Each sample is small enough to be trimmed as silence, which leaves nothing of the impulse.
    const std::vector<float> silent(64, 0.9e-6f);
    struct Case { const char* name; std::size_t block; const float* data; std::size_t length; };
    const Case cases[] = {
        {"block 0", 0, ir.data(), ir.size()},
        {"null impulse", 64, nullptr, 10},
        {"silent impulse", 64, silent.data(), silent.size()},
        {"empty impulse", 64, ir.data(), 0},
        {"block above the limit", kMaxPartitionSize + 1, ir.data(), ir.size()},
        {"unbounded block", std::numeric_limits<std::size_t>::max(), ir.data(), ir.size()},
    };
    for (const auto& c : cases) {
        TypeParam engine;
        // The engine first gets a valid impulse, so a refused init must also drop what was loaded
        // before and not go on playing it.
        ASSERT_TRUE(engine.init(64, ir.data(), ir.size()));
        EXPECT_FALSE(engine.init(c.block, c.data, c.length)) << c.name;
        EXPECT_EQ(engine.partitionCount(), 0u) << c.name;
        // Filled with 7 so that an engine that returns without writing is noticed.
        std::vector<float> out(100, 7.0f);
        const std::vector<float> in(100, 1.0f);
        engine.process(in.data(), out.data(), out.size());
        EXPECT_EQ(out, std::vector<float>(100, 0.0f)) << c.name;
    }
    TypeParam fresh;
    std::vector<float> out(10, 7.0f);
    fresh.process(out.data(), out.data(), out.size());
    EXPECT_EQ(out, std::vector<float>(10, 0.0f)) << "a constructed engine";
}

TYPED_TEST(SingleStageConvolver, TrailingSilenceIsTrimmedAndANanStopsTheTrim)
{
    std::vector<float> ir = decayingNoise(200, SingleStageConvolverTestHelpers::kSeed);
    // A loud last sample stops the trim exactly at sample 200. The padded impulse then shrinks to
    // the same 200 samples and needs 4 partitions of 64, where all 1200 would need 19.
    ir.back() = 0.5f;
    std::vector<float> padded = ir;
    padded.insert(padded.end(), 1000, 0.5e-6f);
    const std::vector<float> input = uniformNoise(700, SingleStageConvolverTestHelpers::kSeed);
    const std::vector<std::size_t> calls = callLengths(input.size(), 37, SingleStageConvolverTestHelpers::kSeed, 0);

    TypeParam plain, withTail;
    ASSERT_TRUE(plain.init(64, ir.data(), ir.size()));
    ASSERT_TRUE(withTail.init(64, padded.data(), padded.size()));
    EXPECT_EQ(withTail.partitionCount(), plain.partitionCount());
    EXPECT_EQ(processInCalls(withTail, input, calls, false), processInCalls(plain, input, calls, false));

    std::vector<float> nanLast(100, 0.0f);
    nanLast[0] = 1.0f;
    // The NaN at index 70 counts as sound, so samples 0 to 70 stay and only the zeros after it go.
    // 71 samples need 9 partitions of 8, and the full 100 would need 13.
    nanLast[70] = std::numeric_limits<float>::quiet_NaN();
    TypeParam nanEngine;
    ASSERT_TRUE(nanEngine.init(8, nanLast.data(), nanLast.size()));
    EXPECT_EQ(nanEngine.partitionCount(), 9u) << "71 samples kept in partitions of 8";
}

TYPED_TEST(SingleStageConvolver, ASingleTapScalesTheInputForAnyCallLength)
{
    const float ir[] = {0.5f};
    const std::vector<float> input = uniformNoise(1008, SingleStageConvolverTestHelpers::kSeed);
    // Output sample i must be half of input sample i even for calls of one sample, so the engine
    // may not add a delay while a partition of 64 fills up. With 1000 the rest of the 1008 samples
    // is 8.
    for (const std::size_t split : {1u, 7u, 1000u}) {
        TypeParam engine;
        ASSERT_TRUE(engine.init(64, ir, 1));
        const auto out = processInCalls(engine, input, callLengths(input.size(), split, SingleStageConvolverTestHelpers::kSeed, 0), false);
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(out[i], 0.5f * input[i], 1e-6f) << "split " << split << " sample " << i;
    }
}

TYPED_TEST(SingleStageConvolver, ResetClearingGivesAFreshEngineAndResetReleasingGivesZeros)
{
    const std::vector<float> ir = decayingNoise(300, SingleStageConvolverTestHelpers::kSeed);
    const std::vector<float> input = uniformNoise(900, SingleStageConvolverTestHelpers::kSeed + 1);
    const std::vector<std::size_t> calls = callLengths(input.size(), 0, SingleStageConvolverTestHelpers::kSeed, 100);

    TypeParam fresh, used;
    ASSERT_TRUE(fresh.init(32, ir.data(), ir.size()));
    ASSERT_TRUE(used.init(32, ir.data(), ir.size()));
    // Fills the engine with history, cut into other call lengths, so that the clearing reset has
    // something to remove.
    processInCalls(used, input, callLengths(input.size(), 13, SingleStageConvolverTestHelpers::kSeed, 0), false);
    used.reset(true);
    EXPECT_EQ(used.partitionCount(), fresh.partitionCount());
    EXPECT_EQ(processInCalls(used, input, calls, false), processInCalls(fresh, input, calls, false));

    // Releasing drops the impulse as well as the history: no partitions remain and process writes
    // zeros until init is called again.
    used.reset(false);
    EXPECT_EQ(used.partitionCount(), 0u);
    EXPECT_EQ(processInCalls(used, input, calls, false), std::vector<float>(input.size(), 0.0f));
    ASSERT_TRUE(used.init(32, ir.data(), ir.size()));
    // The fresh engine has processed the input by now, so it too must be cleared before it can be
    // compared with a newly initialised one.
    fresh.reset(true);
    EXPECT_EQ(processInCalls(used, input, calls, false), processInCalls(fresh, input, calls, false));
}

TYPED_TEST(SingleStageConvolver, ProcessAndClearingResetDoNotAllocateOrPlan)
{
    const std::vector<float> ir = decayingNoise(1000, SingleStageConvolverTestHelpers::kSeed);
    std::vector<float> buffer = uniformNoise(777, SingleStageConvolverTestHelpers::kSeed);
    TypeParam engine;
    ASSERT_TRUE(engine.init(128, ir.data(), ir.size()));
    // Read after init, which may make plans and allocate. The scope is opened last for the same
    // reason, so only process and reset are measured.
    const unsigned plans = Ysk::Z5M::FftPlanCache::plansMade();
    CountingAllocator::Scope scope;
    // The lengths lie below, at and above the partition size of 128, so both partly filled and
    // completed partitions are covered.
    for (const std::size_t length : {1u, 5u, 128u, 300u, 343u})
        engine.process(buffer.data(), buffer.data(), length);
    engine.reset(true);
    engine.process(buffer.data(), buffer.data(), 200);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
    EXPECT_EQ(Ysk::Z5M::FftPlanCache::plansMade(), plans);
}
