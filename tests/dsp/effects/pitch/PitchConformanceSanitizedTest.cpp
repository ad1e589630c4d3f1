#include "tests/dsp/effects/pitch/PitchRows.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(PitchConformanceSanitized, EveryPitchModuleConforms)
{
    expectZ5EffectsConform(pitchRows());
}

TEST(PitchConformanceSanitized, EveryPitchModuleKeepsTheFrameRules)
{
    expectZ5FramesConform(pitchFrameRows());
}
