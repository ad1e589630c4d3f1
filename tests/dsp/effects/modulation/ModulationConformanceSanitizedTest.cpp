#include "tests/dsp/effects/modulation/ModulationRows.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(ModulationConformanceSanitized, EveryModulationModuleConforms)
{
    expectZ5EffectsConform(modulationRows());
}

TEST(ModulationConformanceSanitized, EveryModulationModuleKeepsTheFrameRules)
{
    expectZ5FramesConform(modulationRows());
}
