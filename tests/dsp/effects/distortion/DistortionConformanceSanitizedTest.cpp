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

// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kDistortionConformanceSanitizedCallSizesDifferYet = {
};

TEST(DistortionConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(distortionRows(), kDistortionConformanceSanitizedCallSizesDifferYet);
}
