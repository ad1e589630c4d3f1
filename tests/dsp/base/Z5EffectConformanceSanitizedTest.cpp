#include "tests/dsp/base/ConformanceFakes.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

// Under AddressSanitizer the rig's buffers are exact and the write aborts the run; otherwise
// the guard after each buffer catches it.
TEST(Z5EffectConformanceSanitized, AnEffectThatWritesPastTheBlockFails)
{
    const Z5EffectConformanceRow row{ "ConformanceWritesPastTheBlock",
                                      Ysk::Z5M::createZ5Module<ConformanceWritesPastTheBlock> };
#if FELU_CONFORMANCE_ASAN
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Conformance::run(row), "heap-buffer-overflow");
#else
    const Conformance::Report report = Conformance::run(row);
    EXPECT_TRUE(report.contains("past the block")) << report.joined();
#endif
}
