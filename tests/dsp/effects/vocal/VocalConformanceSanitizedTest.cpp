#include "tests/dsp/effects/vocal/VocalRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;

TEST(VocalConformanceSanitized, EveryVocalModuleConforms)
{
    expectZ5EffectsConform(vocalRows());
}

TEST(VocalConformanceSanitized, EveryVocalModuleKeepsTheFrameRules)
{
    expectZ5FramesConform(vocalRows());
}

namespace VocalConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace VocalConformanceSanitizedTestHelpers

TEST(VocalConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(vocalRows(), VocalConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
