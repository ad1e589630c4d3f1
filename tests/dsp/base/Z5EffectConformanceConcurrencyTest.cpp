/*
 * Has the rig run idle beside process on an effect whose idle hands process a new gain through an
 * atomic.
 */
#include "tests/dsp/base/ConformanceFakes.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(Z5EffectConformanceConcurrency, IdleBesideProcessRunsBothThreads)
{
    const Z5EffectConformanceRow row{ "ConformanceIdleGain", Ysk::Z5M::createZ5Module<ConformanceIdleGain>, 2, nullptr,
                                      true };
    Conformance::runIdleBesideProcess(row);
}
