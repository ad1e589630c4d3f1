#include "tests/dsp/base/ConformanceFakes.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(Z5EffectConformance, AWellBehavedEffectPasses)
{
    const Z5EffectConformanceRow row{ "ConformanceGain", Ysk::Z5M::createZ5Module<ConformanceGain>, 2, "ConformanceGain" };
    expectZ5EffectConforms(row);
}

TEST(Z5EffectConformance, AnEffectThatAllocatesInProcessFails)
{
    const Z5EffectConformanceRow row{ "ConformanceAllocates", Ysk::Z5M::createZ5Module<ConformanceAllocates> };
    const Conformance::Report report = Conformance::run(row);
    EXPECT_TRUE(report.contains("allocated")) << report.joined();
}
