/*
 * Runs one thread that keeps reading a switched parameter's descriptor while the main thread flips
 * it between two variants. The reader takes the type from the descriptor and checks that the
 * default belongs to that type. A descriptor rewritten in place could pair the type of one variant
 * with the default of the other.
 */
#include "tests/dsp/blocks/InstanceDescriptorsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Felu::Test::SwitchingDescriptorModule;
using namespace Ysk::Z5M;

TEST(InstanceDescriptorsConcurrency, ReadingTheDescriptorWhileAnotherThreadSwitchesIsClean)
{
    constexpr int kRounds = 20000;
    SwitchingDescriptorModule module;
    std::atomic<bool> done{ false };
    // A plain int is enough: only the reader changes it, and the main thread looks after join.
    int mismatches = 0;
    std::thread reader([&] {
        char text[32];
        while (!done.load(std::memory_order_acquire)) {
            const vqParameterInfo* info = module.getParameterInfo(SwitchingDescriptorModule::kSwitched);
            info->type->formatValue(text, sizeof text, info->defaultValue);
            const bool percent = info->type == Z5Effect::typePercent();
            const float expected = percent ? SwitchingDescriptorModule::kPercentDefault
                                           : SwitchingDescriptorModule::kDecibelDefault;
            if (info->defaultValue != expected)
                ++mismatches;
        }
    });
    for (int round = 0; round < kRounds; ++round)
        module.setParameter(0, (round & 1) != 0 ? 1.0f : 0.0f);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(mismatches, 0) << "type and default always come from one variant";
}
