/*
 * Runs the shared conformance checks over ten reverbs, all described in one table of rows. The
 * rows' names drive everything: they become the parameters of the per-reverb test, and each test
 * that wants a subset looks its rows up again by name. The frame checks use two hand-picked
 * subsets, while the call-size check takes the whole table.
 */
#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/EconomyReverb.h"
#include "dsp/effects/reverbs/ModReverb.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
#include "dsp/effects/reverbs/StereoReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/reverbs/SurroundReverb.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// A new row joins the per-reverb test and the call-size test by itself, but the frame tests list
// their names by hand and must be extended separately. The table is a function-local static, built
// on first use, so it is ready when test registration asks for the names before a test body runs.
const std::vector<Z5EffectConformanceRow>& reverbRows()
{
    static const std::vector<Z5EffectConformanceRow> table = {
        { "DattorroReverb", createZ5Module<DattorroReverb>, 2, "DattorroReverb", false, {}, false,
          { { PlateReverbCore::kDecay, 0.0f } } },
        { "DattorroReverbSimplified", createZ5Module<DattorroReverbSimplified>, 2, "DattorroReverbSimplified", false, {}, false,
          { { PlateReverbCore::kDecay, 0.0f } } },
        { "StereoReverb", createZ5Module<StereoReverb>, 2, "StereoReverb", false, {}, true,
          { { StereoReverb::kTimeMain, 0.0f } } },
        { "StereoReverbSimplified", createZ5Module<StereoReverbSimplified>, 2, "StereoReverbSimplified", false, {}, true,
          { { StereoReverbSimplified::kTime, 0.0f } } },
        { "SurroundReverb", createZ5Module<SurroundReverb>, 5, "SurroundReverb", false, {}, true,
          { { SurroundReverb::kTimeMain, 0.0f } } },
        { "AnimatedReverb", createZ5Module<AnimatedReverb>, 2, "AnimatedReverb", true,
          { AnimatedReverb::kMeterLeft, AnimatedReverb::kMeterRight, AnimatedReverb::kMeterPluck,
            AnimatedReverb::kMeterTrigger },
          true, { { AnimatedReverb::kSpaceTime, 0.0f }, { AnimatedReverb::kDelayOn, 0.0f } } },
        { "NonLinearReverb", createZ5Module<NonLinearReverb>, 2, "NonLinearReverb", false, {}, true },
        { "EconomyReverb", createZ5Module<EconomyReverb>, 2, "EconomyReverb", false, {}, true,
          { { EconomyReverb::kRevTime, 0.0f } } },
        { "SpringReverb", createZ5Module<SpringReverb>, 2, "SpringReverb", false, {}, true,
          { { SpringReverb::kRevTime, 0.0f } } },
        { "ModReverb", createZ5Module<ModReverb>, 2, "ModReverb", false, {}, true, { { ModReverb::kDecay, 0.0f } } },
    };
    return table;
}

// The rows of the named reverbs, in the order named.
std::vector<Z5EffectConformanceRow> reverbRowsNamed(const std::vector<std::string>& names)
{
    std::vector<Z5EffectConformanceRow> rows;
    // The outer loop runs over the names, so the result keeps the caller's order and a name given
    // twice yields its row twice.
    for (const std::string& name : names)
        for (const Z5EffectConformanceRow& row : reverbRows())
            if (row.name == name)
                rows.push_back(row);
    // A misspelt name adds no row: three names with one wrong give two rows, and the test fails
    // instead of quietly checking fewer reverbs. The expectation is non-fatal because a fatal
    // assertion cannot be used in a function that returns a value.
    EXPECT_EQ(rows.size(), names.size()) << "a named reverb has no row";
    return rows;
}

std::vector<std::string> reverbRowNames()
{
    std::vector<std::string> names;
    for (const Z5EffectConformanceRow& row : reverbRows())
        names.push_back(row.name);
    return names;
}

// One case per reverb, so that the long renders spread over the program's shards.
class ReverbsConformanceSanitized : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(ReverbsConformanceSanitized, EachReverbConforms)
{
    expectZ5EffectsConform(reverbRowsNamed({ GetParam() }));
}

// The row name becomes the test's suffix, so names must be unique and use only letters, digits or
// underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(EachReverb, ReverbsConformanceSanitized, ::testing::ValuesIn(reverbRowNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ReverbsFramesConformanceSanitized, TheRoomReverbsKeepTheFrameRules)
{
    expectZ5FramesConform(reverbRowsNamed({ "StereoReverb", "StereoReverbSimplified", "SurroundReverb" }));
}

// The modulated plate rings for tens of seconds at its defaults, as the plates do: it is left out.
TEST(ReverbsFramesConformanceSanitized, TheCharacterReverbsKeepTheFrameRules)
{
    expectZ5FramesConform(reverbRowsNamed({ "NonLinearReverb", "EconomyReverb", "SpringReverb", "AnimatedReverb" }));
}

// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kReverbsConformanceSanitizedCallSizesDifferYet = {
};

// The parameterized cases are registered with the prefix "EachReverb/", so this plain test can
// share the suite name without a fixture clash. It covers the table in one test, which sharding
// cannot split.
TEST(ReverbsConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(reverbRows(), kReverbsConformanceSanitizedCallSizesDifferYet);
}
