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
