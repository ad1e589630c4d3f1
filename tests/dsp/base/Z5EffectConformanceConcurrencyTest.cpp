#include "tests/dsp/base/ConformanceFakes.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(Z5EffectConformanceConcurrency, IdleBesideProcessRunsBothThreads)
{
    const Z5EffectConformanceRow row{ "ConformanceIdleGain", createConformanceFake<ConformanceIdleGain>, 2, nullptr,
                                      true };
    Conformance::runIdleBesideProcess(row);
}
