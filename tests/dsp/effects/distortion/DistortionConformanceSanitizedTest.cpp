#include "tests/dsp/effects/distortion/DistortionRows.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(DistortionConformanceSanitized, EveryDriveAndClipperConforms)
{
    expectZ5EffectsConform(distortionRows());
}

TEST(DistortionConformanceSanitized, EveryDriveAndClipperKeepsTheFrameRules)
{
    expectZ5FramesConform(distortionRows());
}
