#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/TwoStageConvolver.h"

#include "tests/support/ConvolutionReference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace fftconvolver;
using namespace Felu::Test;

namespace {
namespace SharedImpulseTestHelpers {
constexpr unsigned kSeed = 5407;
} // namespace SharedImpulseTestHelpers
constexpr std::size_t kHead = 32;
constexpr std::size_t kTail = 256;

// One engine kind behind the two init calls the engines differ in.
template <typename Engine>
struct EngineInit {
    static bool run(Engine& engine, const std::vector<float>& ir) { return engine.init(kHead, ir.data(), ir.size()); }
};
template <typename Head>
struct EngineInit<TwoStageConvolver<Head>> {
    static bool run(TwoStageConvolver<Head>& engine, const std::vector<float>& ir)
    {
        return engine.init(kHead, kTail, ir.data(), ir.size());
    }
};

template <typename Engine>
class SharedImpulse : public testing::Test {};

using Engines = testing::Types<DirectConvolver, FFTConvolver, TwoStageConvolver<DirectConvolver>,
                               TwoStageConvolver<FFTConvolver>>;
TYPED_TEST_SUITE(SharedImpulse, Engines);

} // namespace

TYPED_TEST(SharedImpulse, ASharingEngineSoundsExactlyLikeItsOwnPreparationAndHoldsTheSameStorage)
{
    std::printf("seed %u\n", SharedImpulseTestHelpers::kSeed);
    // Lengths around the two-stage boundaries: head only, near tail, far tail.
    for (const std::size_t length : { kTail / 2, kTail + 40, 3 * kTail + 7 }) {
        const std::vector<float> ir = decayingNoise(length, SharedImpulseTestHelpers::kSeed);
        const std::vector<float> input = uniformNoise(6 * kTail, SharedImpulseTestHelpers::kSeed + 1);
        const auto calls = callLengths(input.size(), 0, SharedImpulseTestHelpers::kSeed, 70);

        TypeParam prepared, own, sharing;
        ASSERT_TRUE(EngineInit<TypeParam>::run(prepared, ir)) << length;
        ASSERT_TRUE(EngineInit<TypeParam>::run(own, ir)) << length;
        // The prepared engine has run before the other one joins it: its history is not shared.
        processInCalls(prepared, uniformNoise(300, SharedImpulseTestHelpers::kSeed + 2), { 300 }, false);
        ASSERT_TRUE(sharing.shareImpulse(prepared)) << length;
        EXPECT_NE(sharing.impulseData(), nullptr) << length;
        EXPECT_EQ(sharing.impulseData(), prepared.impulseData()) << length;
        EXPECT_NE(own.impulseData(), prepared.impulseData()) << length;

        // The prepared engine may go (or be rebuilt) first; the sharer keeps the impulse alive.
        prepared.reset(false);
        EXPECT_EQ(processInCalls(sharing, input, calls, false), processInCalls(own, input, calls, false)) << length;
        // Clearing forgets the sharer's history only.
        sharing.reset(true);
        own.reset(true);
        EXPECT_EQ(processInCalls(sharing, input, calls, false), processInCalls(own, input, calls, false)) << length;
    }
}

TYPED_TEST(SharedImpulse, AnEmptyEngineHasNothingToShare)
{
    TypeParam empty, sharing;
    EXPECT_FALSE(sharing.shareImpulse(empty));
    EXPECT_EQ(sharing.impulseData(), nullptr);
    const std::vector<float> input = uniformNoise(100, SharedImpulseTestHelpers::kSeed);
    EXPECT_EQ(processInCalls(sharing, input, { 100 }, false), std::vector<float>(100, 0.0f));

    // A sharer that shares again from an empty engine lets go of what it held.
    TypeParam prepared;
    ASSERT_TRUE(EngineInit<TypeParam>::run(prepared, decayingNoise(kTail, SharedImpulseTestHelpers::kSeed)));
    ASSERT_TRUE(sharing.shareImpulse(prepared));
    EXPECT_FALSE(sharing.shareImpulse(empty));
    EXPECT_EQ(sharing.impulseData(), nullptr);
}
