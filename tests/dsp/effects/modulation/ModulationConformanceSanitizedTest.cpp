#include "tests/dsp/effects/modulation/ModulationRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;

TEST(ModulationConformanceSanitized, EveryModulationModuleConforms)
{
    expectZ5EffectsConform(modulationRows());
}

TEST(ModulationConformanceSanitized, EveryModulationModuleKeepsTheFrameRules)
{
    expectZ5FramesConform(modulationRows());
}

// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kModulationConformanceSanitizedCallSizesDifferYet = {
};

TEST(ModulationConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(modulationRows(), kModulationConformanceSanitizedCallSizesDifferYet);
}
