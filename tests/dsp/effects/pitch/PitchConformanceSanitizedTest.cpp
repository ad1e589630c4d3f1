#include "tests/dsp/effects/pitch/PitchRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;

TEST(PitchConformanceSanitized, EveryPitchModuleConforms)
{
    expectZ5EffectsConform(pitchRows());
}

TEST(PitchConformanceSanitized, EveryPitchModuleKeepsTheFrameRules)
{
    expectZ5FramesConform(pitchFrameRows());
}

namespace PitchConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace PitchConformanceSanitizedTestHelpers

TEST(PitchConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(pitchRows(), PitchConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
