/*
 * Runs two threads against the plan cache at once, with one size in common and others of their
 * own. Each thread counts wrong bins in its own integer, which the main thread reads only after
 * joining. Afterwards both directions of every size must be found in the cache.
 */
#include "dsp/blocks/spectral/ComplexFFT.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kRounds = 40;

// Each thread prepares and runs a shared size and a size of its own; the impulse check proves
// every transform ran on a complete plan.
void prepareAndRun(unsigned ownSize, unsigned sharedSize, int* failures)
{
    for (int round = 0; round < kRounds; ++round) {
        // One thread uses 512, 8 and 32 points, the other 512, 16 and 64, so they compete for 512
        // only.
        for (const unsigned n : {sharedSize, ownSize, ownSize * 4}) {
            if (round % 2 == 0)
                prepareComplexFFT(n);
            std::vector<float> impulse(2 * n, 0.0f), data(2 * n, 0.0f);
            impulse[0] = 1.0f;
            // An impulse becomes ones in both directions, so the check below holds whichever way
            // the round goes.
            complexFFT(impulse.data(), data.data(), n, round % 3 == 0);
            for (unsigned k = 0; k < n; ++k)
                if (std::fabs(data[2 * k] - 1.0f) > 1e-5f || std::fabs(data[2 * k + 1]) > 1e-5f)
                    ++*failures;
        }
    }
}

} // namespace

TEST(FftPlanCacheConcurrency, TwoThreadsPrepareAndRunSharedAndOwnSizesAtOnce)
{
    int failuresA = 0, failuresB = 0;
    std::thread a(prepareAndRun, 8u, 512u, &failuresA);
    std::thread b(prepareAndRun, 16u, 512u, &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    for (const unsigned n : {8u, 16u, 32u, 64u, 512u}) {
        EXPECT_NE(FftPlanCache::find(n, false), nullptr) << n;
        EXPECT_NE(FftPlanCache::find(n, true), nullptr) << n;
    }
}
