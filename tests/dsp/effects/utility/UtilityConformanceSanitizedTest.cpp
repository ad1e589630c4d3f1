#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(UtilityConformanceSanitized, EveryUtilityConforms)
{
    expectZ5EffectsConform(utilityRows());
}

TEST(UtilityConformanceSanitized, EveryUtilityKeepsTheFrameRules)
{
    expectZ5FramesConform(utilityRows());
    expectZ5FramesConform({ testerRow() });
}

TEST(UtilityConformanceSanitized, TheTesterAllocatesNothingFollowsTheTempoAndLivesInAPatch)
{
    Conformance::Report report;
    Conformance::checkAllocations(report, testerRow());
    Conformance::checkTempo(report, testerRow());
    Conformance::checkPatch(report, testerRow());
    EXPECT_TRUE(report.problems.empty()) << report.joined();
}
