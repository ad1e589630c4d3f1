/*
 * Checks the generator against its own recurrence, in which each draw moves a 64-bit state by one
 * multiply-add and turns part of the new state into a float. Further cases show that concurrent
 * draws lose no step, and that an InstanceRandom scope sends draws to that instance's state until
 * the scope closes.
 */
#include "framework/voices/SharedRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using Vudarar::SharedRandom;

TEST(SharedRandom, StartsAtItsSeedAndDrawsFromBitsSixteenToThirtyOneOfEachNewState)
{
    SharedRandom random;
    EXPECT_EQ(random.getState(), 568731u);
    std::uint64_t state = 568731u;
    for (int i = 0; i < 16; ++i) {
        state = state * 1664525u + 1013904223u;
        // The shifted bits give 0 to 65535, which maps to -1.0 up to 32767/32768; 32768 lands on
        // 0.
        const double expected = (static_cast<double>((state & 0xffffffffu) >> 16) - 32768.0) / 32768.0;
        EXPECT_EQ(random.next(), static_cast<float>(expected)) << i;
        EXPECT_EQ(random.getState(), state) << i;
    }
}

TEST(SharedRandom, DrawsCoverMinusOneUpToJustBelowOne)
{
    EXPECT_EQ(SharedRandom::drawOf(0x00000000u), -1.0f);
    EXPECT_EQ(SharedRandom::drawOf(0xffffffffu), 32767.0f / 32768.0f);
    EXPECT_EQ(SharedRandom::drawOf(0xffffffff80000000u), 0.0f) << "only the low 32 bits count";
}

TEST(SharedRandomConcurrency, ConcurrentDrawsEachTakeOneStepOfTheSequence)
{
    constexpr int kThreads = 4;
    constexpr int kDrawsEach = 50000;
    SharedRandom random;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&random] {
            // Which thread gets which draw is open, so only the final state can be compared. A
            // step lost between a read and its write would leave it short of 200000 steps.
            for (int i = 0; i < kDrawsEach; ++i)
                random.next();
        });
    for (auto& thread : threads)
        thread.join();

    std::uint64_t expected = SharedRandom::kSeed;
    for (int i = 0; i < kThreads * kDrawsEach; ++i)
        expected = SharedRandom::advance(expected);
    EXPECT_EQ(random.getState(), expected);
}

// Inside an instance's scope the draws advance that instance's state by the same law and leave
// the process state alone; scopes nest, and reset puts the instance back on its seed.
TEST(SharedRandom, InsideAnInstanceScopeDrawsComeFromThatInstanceAlone)
{
    SharedRandom shared;
    const std::uint64_t processBefore = shared.getState();
    Vudarar::InstanceRandom first;
    Vudarar::InstanceRandom second;
    std::vector<float> firstDraws;
    {
        Vudarar::InstanceRandom::Scope scope(first);
        EXPECT_EQ(Vudarar::InstanceRandom::current(), &first);
        firstDraws.push_back(shared.next());
        {
            Vudarar::InstanceRandom::Scope inner(second);
            // The second instance starts on the same seed, so its first state is one step from
            // there, however far the first one has run.
            EXPECT_EQ(shared.nextState(), SharedRandom::advance(SharedRandom::kSeed)) << "the other instance's own";
        }
        EXPECT_EQ(Vudarar::InstanceRandom::current(), &first);
        firstDraws.push_back(shared.next());
    }
    EXPECT_EQ(Vudarar::InstanceRandom::current(), nullptr);
    EXPECT_EQ(shared.getState(), processBefore) << "the process state took no draw";
    // The draw made inside the inner scope must leave no gap: the two draws of the first instance
    // are consecutive steps.
    std::uint64_t state = SharedRandom::kSeed;
    for (float draw : firstDraws) {
        state = SharedRandom::advance(state);
        EXPECT_EQ(draw, SharedRandom::drawOf(state));
    }
    EXPECT_EQ(first.engineState, state);

    first.reset();
    Vudarar::InstanceRandom::Scope again(first);
    EXPECT_EQ(shared.next(), firstDraws.front()) << "a reset instance draws its sequence again";
}
