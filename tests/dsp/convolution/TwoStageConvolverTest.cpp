/*
 * Runs a convolution engine that splits its impulse between a head and two tail stages, with each
 * of two head engines in turn, and compares the output with other engines given the same input.
 * Impulses, inputs and call lengths derive from a fixed seed, so pairs of engines can be held to
 * exact equality; a tolerance is used where the output is compared with a plain linear
 * convolution. Each engine is initialised before it processes, and a refused init or a releasing
 * reset must leave process callable with silent output. The in-place check stands outside the
 * typed suite and exists only when NDEBUG is undefined.
 */
#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/ImpulseTrim.h"
#include "dsp/convolution/TwoStageConvolver.h"

#include "tests/support/ConvolutionReference.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace fftconvolver;
using namespace Felu::Test;

namespace {
namespace TwoStageConvolverTestHelpers {
constexpr unsigned kSeed = 3301;
} // namespace TwoStageConvolverTestHelpers

template <typename Head>
class TwoStage : public testing::Test {};

using Heads = testing::Types<DirectConvolver, FFTConvolver>;
TYPED_TEST_SUITE(TwoStage, Heads);

} // namespace

TYPED_TEST(TwoStage, SizesAreRaisedToPowersOfTwoAndASwappedPairIsSwapped)
{
    // Neither size is a power of two: 100 goes up to 128 and 3000 to 4096.
    const std::vector<float> ir = decayingNoise(3000, TwoStageConvolverTestHelpers::kSeed);
    TwoStageConvolver<TypeParam> engine;
    ASSERT_TRUE(engine.init(100, 3000, ir.data(), ir.size()));
    EXPECT_EQ(engine.headBlockSize(), 128u);
    EXPECT_EQ(engine.tailBlockSize(), 4096u);

    // At 1500 samples the impulse is longer than 2 x 512, so the swapped pair is compared with
    // both tail stages in use.
    const std::vector<float> longIr = decayingNoise(1500, TwoStageConvolverTestHelpers::kSeed);
    const std::vector<float> input = uniformNoise(2000, TwoStageConvolverTestHelpers::kSeed);
    const auto calls = callLengths(input.size(), 0, TwoStageConvolverTestHelpers::kSeed, 300);
    TwoStageConvolver<TypeParam> ordered, swapped;
    ASSERT_TRUE(ordered.init(64, 512, longIr.data(), longIr.size()));
    ASSERT_TRUE(swapped.init(512, 64, longIr.data(), longIr.size()));
    EXPECT_EQ(swapped.headBlockSize(), 64u);
    EXPECT_EQ(swapped.tailBlockSize(), 512u);
    EXPECT_EQ(processInCalls(swapped, input, calls, false), processInCalls(ordered, input, calls, false));
}

TYPED_TEST(TwoStage, TailBuffersExistOnlyForTheImpulseTheyServe)
{
    constexpr std::size_t h = 32, t = 256;
    struct Case { std::size_t length; bool near, far; };
    // With T = 256 the lengths are 256, 257, 512 and 513, one on either side of each limit: the
    // near tail appears past T, the far tail past 2T.
    const Case cases[] = {{t, false, false}, {t + 1, true, false}, {2 * t, true, false}, {2 * t + 1, true, true}};
    for (const auto& c : cases) {
        std::vector<float> ir = decayingNoise(c.length, TwoStageConvolverTestHelpers::kSeed);
        // Decaying noise ends quietly; a last sample of 0.25 keeps the impulse at its full length
        // even if faint trailing samples are dropped.
        ir.back() = 0.25f;
        TwoStageConvolver<TypeParam> engine;
        ASSERT_TRUE(engine.init(h, t, ir.data(), ir.size())) << c.length;
        EXPECT_EQ(engine.hasNearTail(), c.near) << c.length;
        EXPECT_EQ(engine.hasFarTail(), c.far) << c.length;
    }
    // No longer than T: the output is the head engine's own.
    const std::vector<float> ir = decayingNoise(t, TwoStageConvolverTestHelpers::kSeed);
    const std::vector<float> input = uniformNoise(1000, TwoStageConvolverTestHelpers::kSeed);
    const auto calls = callLengths(input.size(), 37, TwoStageConvolverTestHelpers::kSeed, 0);
    TwoStageConvolver<TypeParam> engine;
    TypeParam head;
    ASSERT_TRUE(engine.init(h, t, ir.data(), ir.size()));
    ASSERT_TRUE(head.init(h, ir.data(), ir.size()));
    EXPECT_EQ(processInCalls(engine, input, calls, false), processInCalls(head, input, calls, false));
}

TYPED_TEST(TwoStage, RefusedInitsAndReleasingResetWriteZeros)
{
    const std::vector<float> ir = decayingNoise(600, TwoStageConvolverTestHelpers::kSeed);
    const std::vector<float> silent(600, 0.0f);
    struct Case { const char* name; std::size_t h, t; const float* data; std::size_t length; };
    // Each row spoils one part of a setup that is otherwise accepted. The largest size_t has no
    // power of two at or above it that the type can hold, so that tail size cannot be rounded up.
    const Case cases[] = {
        {"head 0", 0, 256, ir.data(), ir.size()},
        {"tail 0", 32, 0, ir.data(), ir.size()},
        {"null impulse", 32, 256, nullptr, 10},
        {"silent impulse", 32, 256, silent.data(), silent.size()},
        {"unbounded tail", 32, std::numeric_limits<std::size_t>::max(), ir.data(), ir.size()},
    };
    const std::vector<float> input = uniformNoise(700, TwoStageConvolverTestHelpers::kSeed);
    const auto calls = callLengths(input.size(), 100, TwoStageConvolverTestHelpers::kSeed, 0);
    for (const auto& c : cases) {
        TwoStageConvolver<TypeParam> engine;
        // A working setup comes first, so the refused init has something to clear: 600 samples
        // exceed 2T = 512, and both tails were in place.
        ASSERT_TRUE(engine.init(32, 256, ir.data(), ir.size()));
        EXPECT_FALSE(engine.init(c.h, c.t, c.data, c.length)) << c.name;
        EXPECT_EQ(engine.tailBlockSize(), 0u) << c.name;
        EXPECT_FALSE(engine.hasNearTail()) << c.name;
        EXPECT_EQ(processInCalls(engine, input, calls, false), std::vector<float>(input.size(), 0.0f)) << c.name;
    }
    TwoStageConvolver<TypeParam> engine;
    ASSERT_TRUE(engine.init(32, 256, ir.data(), ir.size()));
    engine.reset(false);
    EXPECT_EQ(processInCalls(engine, input, calls, false), std::vector<float>(input.size(), 0.0f));
}

TYPED_TEST(TwoStage, ASilentStretchBeforeTheTailIsNoRefusal)
{
    constexpr std::size_t h = 32, t = 256;
    std::vector<float> ir(3 * t, 0.0f);
    ir[0] = 1.0f;
    // The second tap sits at 522, past 2T. Samples 256 to 511 are all zero, so the near tail's
    // share is silent, which as a whole impulse would be refused.
    ir[2 * t + 10] = 0.5f;
    const std::vector<float> input = uniformNoise(1200, TwoStageConvolverTestHelpers::kSeed);
    TwoStageConvolver<TypeParam> engine;
    ASSERT_TRUE(engine.init(h, t, ir.data(), ir.size()));
    const auto out = processInCalls(engine, input, callLengths(input.size(), 50, TwoStageConvolverTestHelpers::kSeed, 0), false);
    const auto expected = linearConvolution(input, ir.data(), ir.size());
    EXPECT_LT(relativeRmsError(out, expected), 1e-5);
}

TYPED_TEST(TwoStage, ClearingResetGivesTheOutputOfAFreshEngine)
{
    const std::vector<float> ir = decayingNoise(1500, TwoStageConvolverTestHelpers::kSeed);
    const std::vector<float> input = uniformNoise(3000, TwoStageConvolverTestHelpers::kSeed + 2);
    const auto calls = callLengths(input.size(), 0, TwoStageConvolverTestHelpers::kSeed, 200);
    TwoStageConvolver<TypeParam> fresh, used;
    ASSERT_TRUE(fresh.init(32, 256, ir.data(), ir.size()));
    ASSERT_TRUE(used.init(32, 256, ir.data(), ir.size()));
    // Leaves history behind: 3000 frames end 184 into a tail block of 256 and 24 into a head block
    // of 32, so the reset has to clear partly filled blocks too.
    processInCalls(used, input, callLengths(input.size(), 77, TwoStageConvolverTestHelpers::kSeed, 0), false);
    used.reset(true);
    EXPECT_EQ(processInCalls(used, input, calls, false), processInCalls(fresh, input, calls, false));
}

TYPED_TEST(TwoStage, ProcessAndClearingResetDoNotAllocate)
{
    const std::vector<float> ir = decayingNoise(3000, TwoStageConvolverTestHelpers::kSeed);
    const std::vector<float> input = uniformNoise(4000, TwoStageConvolverTestHelpers::kSeed);
    std::vector<float> output(input.size());
    TwoStageConvolver<TypeParam> engine;
    ASSERT_TRUE(engine.init(32, 256, ir.data(), ir.size()));
    // Counting starts after the vectors and the engine have taken their memory; the counts are
    // read while the scope is still alive.
    CountingAllocator::Scope scope;
    std::size_t done = 0;
    // The lengths add up to the 4000 input frames. 1 + 31 fills one head block exactly, and the
    // later calls each span more than one tail block.
    for (const std::size_t length : {1u, 31u, 300u, 1000u, 2668u}) {
        engine.process(input.data() + done, output.data() + done, length);
        done += length;
    }
    engine.reset(true);
    engine.process(input.data(), output.data(), 1000);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
}

#ifndef NDEBUG
TEST(TwoStageDeathTest, InPlaceProcessingIsCaughtInDebugBuilds)
{
    const std::vector<float> ir = decayingNoise(600, TwoStageConvolverTestHelpers::kSeed);
    std::vector<float> buffer(64, 0.5f);
    TwoStageConvolver<FFTConvolver> engine;
    ASSERT_TRUE(engine.init(32, 256, ir.data(), ir.size()));
    // Input and output must be separate buffers, since output written in place would replace
    // samples the tail has yet to read. The impulse is longer than T, so there is a tail to
    // object.
    EXPECT_DEATH(engine.process(buffer.data(), buffer.data(), buffer.size()), "tail reads the input");
}
#endif
