/*
 * Releases two threads together onto the shared type accessors and checks that both get the same
 * objects and can format through one of them at the same time.
 */
#include "dsp/base/Z5Effect.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace Ysk::Z5M;

namespace {

using Accessors = std::array<const vqParameterType*, 5>;

Accessors readAll()
{
    return { Z5Effect::typePercent(), Z5Effect::typeBiPercent(), Z5Effect::typeSquared(), Z5Effect::typeFloat(),
             Z5Effect::typeOnOff() };
}

} // namespace

// The first use of each accessor happens here, on two threads at once.
TEST(Z5EffectSharedTypesConcurrency, TwoThreadsAtFirstUseGetTheSameObjects)
{
    std::atomic<bool> go{ false };
    Accessors seen[2] = {};
    char texts[2][32] = {};
    auto run = [&](int t) {
        while (!go.load())
            std::this_thread::yield();
        // Each thread writes to its own slot, and the main thread reads the slots after both
        // joins, so the results need no lock.
        seen[t] = readAll();
        seen[t][0]->formatValue(texts[t], sizeof texts[t], 0.5f);
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    go.store(true);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], readAll());
    EXPECT_STREQ(texts[0], "50");
    EXPECT_STREQ(texts[1], "50");
}
