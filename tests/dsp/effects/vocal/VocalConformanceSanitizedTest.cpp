#include "tests/dsp/effects/vocal/VocalRows.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(VocalConformanceSanitized, EveryVocalModuleConforms)
{
    expectZ5EffectsConform(vocalRows());
}

TEST(VocalConformanceSanitized, EveryVocalModuleKeepsTheFrameRules)
{
    expectZ5FramesConform(vocalRows());
}
