/*
 * Checks the random generators against a plain integer model, Reference, which is stepped once for
 * each expected draw. The fixture saves the thread's generator state, sets a fixed seed and
 * restores the state afterwards, so tests can compare exact floats. Single, four-lane and buffer
 * calls are held to one shared sequence. Later tests cover the 16-bit noise generator, allocation
 * counts, and the instance and stream scopes that redirect the same free functions to other
 * states.
 */
#include "dsp/base/math/RandomGenerators.h"

#include "framework/voices/InstanceRandom.h"
#include "framework/voices/RandomStream.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

constexpr std::uint32_t kMultiplier = 48271;
constexpr std::uint32_t kMask = 0x7FFFFF;
constexpr std::uint32_t kSeed = 0x2A5F31; // fixed seed of the sequence tests

// The generator written out: state = (state × 48271) AND 0x7FFFFF, scaled by 2^-23 or 2^-22.
struct Reference {
    std::uint32_t state;
    // The 32-bit product may wrap, but wrapping drops only bits above the 23 that the mask keeps,
    // so the result is still exact modulo 2^23.
    std::uint32_t step() { return state = (state * kMultiplier) & kMask; }
    float unipolar() { return static_cast<float>(step()) / 8388608.0f; }
    // The largest state, 8388607, gives 8388607 / 4194304 - 1, just below 1, and state 0 gives -1,
    // so the range is -1 up to but not including 1.
    float bipolar() { return static_cast<float>(step()) / 4194304.0f - 1.0f; }
};

// The state whose successor is `target` (the multiplier is odd, so it has an inverse mod 2^32).
std::uint32_t predecessorOf(std::uint32_t target)
{
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each round
    // doubles them to 6, 12, 24 and 48, which passes 32 within the five rounds.
    std::uint32_t inverse = kMultiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - kMultiplier * inverse;
    // Stepping from this state multiplies the inverse away and leaves target, provided target fits
    // the 23-bit mask.
    return target * inverse;
}

// Puts this thread's generator on a known state for each test and back afterwards.
class RandomGeneratorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state must be read before the seed overwrites it, or TearDown would restore the
        // test's own seed.
        saved = RandomTesting::thisThreadState();
        RandomTesting::setThisThreadState(kSeed);
        std::printf("random seed %#x\n", kSeed);
    }
    void TearDown() override { RandomTesting::setThisThreadState(saved); }
    std::uint32_t saved = 0;
};

} // namespace

TEST_F(RandomGeneratorsTest, SingleCallsFollowTheGeneratorAndContinueAcrossCalls)
{
    Reference reference { kSeed };
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(randomUnipolar(), reference.unipolar()) << i;
        EXPECT_EQ(randomBipolar(), reference.bipolar()) << i;
    }
}

TEST_F(RandomGeneratorsTest, BufferAndVectorCallsEqualTheSingleCalls)
{
    // The counts sit on and beside multiples of four, so a fill working in groups of four must
    // also get its remainder right; 0 must draw nothing.
    for (long count : { 0L, 1L, 3L, 4L, 7L, 8L, 12L, 13L, 64L, 1001L }) {
        RandomTesting::setThisThreadState(kSeed);
        std::vector<float> singles(static_cast<std::size_t>(count));
        for (float& value : singles)
            value = randomBipolar();
        const std::uint32_t after = RandomTesting::thisThreadState();

        RandomTesting::setThisThreadState(kSeed);
        // One extra element holds 7, a value outside the bipolar range, so a write past count
        // shows up.
        std::vector<float> filled(static_cast<std::size_t>(count) + 1, 7.0f);
        fillRandomBipolar(filled.data(), count);
        // A fill must advance the state by exactly count steps, or the draws after it would differ
        // from those after single calls.
        EXPECT_EQ(RandomTesting::thisThreadState(), after) << count;
        for (long i = 0; i < count; ++i)
            ASSERT_EQ(filled[static_cast<std::size_t>(i)], singles[static_cast<std::size_t>(i)]) << count << " at " << i;
        EXPECT_EQ(filled.back(), 7.0f) << count;

        RandomTesting::setThisThreadState(kSeed);
        fillRandomUnipolar(filled.data(), count);
        Reference reference { kSeed };
        for (long i = 0; i < count; ++i)
            ASSERT_EQ(filled[static_cast<std::size_t>(i)], reference.unipolar()) << count << " at " << i;
    }

    RandomTesting::setThisThreadState(kSeed);
    Reference reference { kSeed };
    // Lanes take consecutive draws in order: the bipolar vector uses draws 1 to 4, the unipolar
    // one 5 to 8, and the single call below the ninth.
    const Vudarar::Dsp::Float4 bipolar = randomBipolar4();
    const Vudarar::Dsp::Float4 unipolar = randomUnipolar4();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(bipolar[lane], reference.bipolar()) << lane;
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(unipolar[lane], reference.unipolar()) << lane;
    EXPECT_EQ(randomUnipolar(), reference.unipolar());
}

TEST_F(RandomGeneratorsTest, TheLargestStateStaysBelowOne)
{
    // Starts one step before the largest state, so the next draw is 8388607 / 8388608. A scale
    // rounded slightly upwards would reach 1 here.
    RandomTesting::setThisThreadState(predecessorOf(kMask));
    const float unipolar = randomUnipolar();
    EXPECT_EQ(RandomTesting::thisThreadState(), kMask);
    EXPECT_LT(unipolar, 1.0f);
    RandomTesting::setThisThreadState(predecessorOf(kMask));
    EXPECT_LT(randomBipolar(), 1.0f);

    RandomTesting::setThisThreadState(predecessorOf(kMask));
    float four[4];
    fillRandomBipolar(four, 4);
    EXPECT_LT(four[0], 1.0f);
}

TEST_F(RandomGeneratorsTest, ASeedWithoutLowBitsStillDraws)
{
    // All three seeds have zeros in their low 23 bits. State 0 would stay 0 under multiplication,
    // so seeding must replace it; from a nonzero state the odd multiplier never leads back to 0.
    for (std::uint32_t seed : { 0u, 0x800000u, 0xFF800000u }) {
        RandomTesting::seedThisThread(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_NE(randomUnipolar(), 0.0f) << std::hex << seed << " draw " << i;
    }
}

TEST_F(RandomGeneratorsTest, HalfGaussianStaysWithinZeroAndOne)
{
    int belowHalf = 0;
    for (int i = 0; i < 10000; ++i) {
        const float value = randomHalfGaussian(0.5f);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        belowHalf += value < 0.5f ? 1 : 0;
    }
    // |N(0, 0.5)| lies below 0.5 with probability 0.68.
    EXPECT_GT(belowHalf, 6000);
    // About 6827 of the 10000 draws are expected with a standard deviation near 47, so chance
    // alone will not cross either limit.
    EXPECT_LT(belowHalf, 7400);
}

TEST(FastNoise16, FollowsItsSixteenBitGenerator)
{
    FastNoise16 noise;
    EXPECT_EQ(noise.nextRaw(), (1234u * 13709u + 13849u) % 65536u);
    // 22467 is the first output, 16930755 modulo 65536, which shows that each raw value is also
    // the next state.
    EXPECT_EQ(noise.nextRaw(), (22467u * 13709u + 13849u) % 65536u);

    FastNoise16 seeded(7);
    FastNoise16 reseeded;
    reseeded.setSeed(7);
    for (int i = 0; i < 100; ++i) {
        const float unipolar = seeded.nextUnipolar();
        // The factor is about 1/65535, so the top raw value maps to 1 itself; the upper bound is
        // therefore inclusive.
        EXPECT_EQ(unipolar, static_cast<float>(reseeded.nextRaw()) * 1.5259022e-5f);
        EXPECT_GE(unipolar, 0.0f);
        EXPECT_LE(unipolar, 1.0f);
        const float bipolar = seeded.next();
        EXPECT_GE(bipolar, -1.0f);
        EXPECT_LE(bipolar, 1.0f);
        // Discards one raw value to match the step that seeded.next() took, keeping both
        // generators aligned for the next round.
        reseeded.nextRaw();
    }
}

TEST(ClearPhasor, ZeroesAllFourFields)
{
    // Every field starts nonzero, so one that was left untouched would be noticed.
    QuadratureOscillator record { 1u, 2u, 3.0f, 4.0f };
    clearPhasor(&record);
    EXPECT_EQ(record.phase, 0u);
    EXPECT_EQ(record.increment, 0u);
    EXPECT_EQ(record.sine, 0.0f);
    EXPECT_EQ(record.cosine, 0.0f);
}

namespace {

// A thousand draws of every call.
void drawEverything()
{
    float buffer[1000];
    FastNoise16 noise;
    float sink = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        // Summing the results makes use of every draw, and one NaN among them would carry through
        // to the check at the end.
        sink += randomUnipolar() + randomBipolar() + randomUnipolar4()[0] + randomBipolar4()[3]
            + randomHalfGaussian(0.5f) + noise.next() + noise.nextUnipolar();
    }
    fillRandomUnipolar(buffer, 1000);
    fillRandomBipolar(buffer, 1000);
    EXPECT_EQ(sink, sink); // no NaN
}

} // namespace

TEST(RandomGeneratorsAllocation, DrawsAllocateNothingAfterWarmingUpOnThisThreadOrANewOne)
{
    // Runs before the counting scope opens, so whatever it allocates is not counted.
    warmUpRandom();
    {
        CountingAllocator::Scope scope;
        drawEverything();
        EXPECT_EQ(scope.allocations(), 0u);
    }
    // Starting at 1 makes the checks fail if the thread's body never stores its counts.
    std::size_t firstDraw = 1, laterDraws = 1;
    std::thread fresh([&] {
        CountingAllocator::Scope scope;
        randomUnipolar();
        // Reading the count after a single draw separates the cost of first use on a new thread
        // from that of later draws.
        firstDraw = scope.allocations();
        drawEverything();
        laterDraws = scope.allocations();
    });
    fresh.join();
    EXPECT_EQ(firstDraw, 0u);
    EXPECT_EQ(laterDraws, 0u);
}

// Inside an engine instance's scope every draw and fill comes from the instance's library state,
// starting at its seed, and the thread's own generator is left where it was.
TEST_F(RandomGeneratorsTest, InsideAnInstanceScopeDrawsComeFromTheInstanceState)
{
    const std::uint32_t threadBefore = RandomTesting::thisThreadState();
    Vudarar::InstanceRandom instance;
    Reference reference { Vudarar::InstanceRandom::kLibrarySeed };
    float filled[11] = {};
    {
        Vudarar::InstanceRandom::Scope scope(instance);
        EXPECT_EQ(randomUnipolar(), reference.unipolar());
        EXPECT_EQ(randomBipolar(), reference.bipolar());
        fillRandomUnipolar(filled, 11);
    }
    for (float value : filled)
        EXPECT_EQ(value, reference.unipolar());
    // Two single draws and eleven filled values make 13 steps, and the reference has taken the
    // same 13 by now.
    EXPECT_EQ(instance.libraryState, reference.state);
    EXPECT_EQ(RandomTesting::thisThreadState(), threadBefore);
    instance.reset();
    EXPECT_EQ(instance.libraryState, Vudarar::InstanceRandom::kLibrarySeed);
}

// Inside a module's stream the library draws come from the stream's own state, seeded odd from
// the instance and the identity: the instance's state takes none, and the same identity in
// another instance draws the same numbers.
TEST_F(RandomGeneratorsTest, InsideAStreamScopeDrawsComeFromTheStreamState)
{
    Vudarar::InstanceRandom first;
    Vudarar::InstanceRandom second;
    // The instance scope opens before the stream is built, because the stream takes its seed from
    // the instance; the scopes close in reverse order.
    const auto drawsIn = [](Vudarar::InstanceRandom& instance) {
        Vudarar::InstanceRandom::Scope scope(instance);
        Vudarar::RandomStream stream(Vudarar::RandomStream::identityOf("vibrato1"));
        Vudarar::RandomStream::Scope opened(stream);
        // An odd seed cannot be the stuck state 0, and odd times odd stays odd, so no later state
        // reaches it either.
        EXPECT_EQ(stream.getStates().librarySeed & 1u, 1u);
        EXPECT_LE(stream.getStates().librarySeed, Vudarar::InstanceRandom::kLibraryStateMask);
        Reference reference { stream.getStates().librarySeed };
        std::vector<float> draws;
        for (int i = 0; i < 16; ++i) {
            draws.push_back(randomUnipolar());
            EXPECT_EQ(draws.back(), reference.unipolar());
        }
        return draws;
    };
    const std::vector<float> inFirst = drawsIn(first);
    EXPECT_EQ(first.libraryState, Vudarar::InstanceRandom::kLibrarySeed);
    // Both instances are freshly built alike, so equal identities must yield equal draws.
    EXPECT_EQ(drawsIn(second), inFirst);
}
