#include "tests/dsp/effects/filters/FilterEffectsRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;

TEST(FilterEffectsConformanceSanitized, EveryFilterEffectConforms)
{
    expectZ5EffectsConform(filterEffectRows());
}

TEST(FilterEffectsConformanceSanitized, EveryFilterEffectKeepsTheFrameRules)
{
    expectZ5FramesConform(filterEffectRows());
}

namespace FilterEffectsConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace FilterEffectsConformanceSanitizedTestHelpers

TEST(FilterEffectsConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(filterEffectRows(), FilterEffectsConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
