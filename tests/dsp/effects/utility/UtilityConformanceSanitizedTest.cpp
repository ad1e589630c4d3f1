/*
 * Feeds the utility rows to the shared conformance checks for frames, allocations, tempo, patches
 * and call sizes. The tester has a row of its own, which goes through a chosen set of them.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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
    // The three checks collect their problems in one report, so a failure lists them together.
    Conformance::Report report;
    Conformance::checkAllocations(report, testerRow());
    Conformance::checkTempo(report, testerRow());
    Conformance::checkPatch(report, testerRow());
    EXPECT_TRUE(report.problems.empty()) << report.joined();
}

namespace UtilityConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace UtilityConformanceSanitizedTestHelpers

TEST(UtilityConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    // The exception map is empty, so no kind is excused from this rule.
    expectZ5CallSizesAgree(utilityRows(), UtilityConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
