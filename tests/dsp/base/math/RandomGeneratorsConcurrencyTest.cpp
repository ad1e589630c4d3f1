/*
 * Eight threads draw at once through the library's free function, and the test then compares their
 * sequences for sharing or overlap.
 */
#include "dsp/base/math/RandomGenerators.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

// Threads seeded at the same time each get their own generator and sequence.
TEST(RandomGeneratorsConcurrency, ThreadsDrawIndependentSequences)
{
    constexpr int kThreads = 8;
    constexpr int kDraws = 64;
    // Rows are sized before any thread starts and each thread writes its own row, so no lock is
    // needed; the joins finish before the rows are read.
    std::vector<std::vector<float>> sequences(kThreads, std::vector<float>(kDraws));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&sequences, t] {
            for (float& value : sequences[static_cast<std::size_t>(t)])
                value = randomUnipolar();
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::vector<float>> distinct(sequences.begin(), sequences.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
    // One thread's draws do not continue another's sequence.
    for (int a = 0; a < kThreads; ++a) {
        for (int b = 0; b < kThreads; ++b) {
            if (a == b)
                continue;
            // Equality here would mean that a runs one draw ahead of b.
            EXPECT_NE(sequences[static_cast<std::size_t>(a)][1], sequences[static_cast<std::size_t>(b)][0]) << a << " " << b;
        }
    }
}
