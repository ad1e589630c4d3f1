#include "tests/dsp/effects/distortion/DistortionRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;

TEST(DistortionConformanceSanitized, EveryDriveAndClipperConforms)
{
    expectZ5EffectsConform(distortionRows());
}

TEST(DistortionConformanceSanitized, EveryDriveAndClipperKeepsTheFrameRules)
{
    expectZ5FramesConform(distortionRows());
}

namespace DistortionConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace DistortionConformanceSanitizedTestHelpers

TEST(DistortionConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(distortionRows(), DistortionConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
