#include "tests/dsp/effects/filters/FilterEffectsRows.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(FilterEffectsConformanceSanitized, EveryFilterEffectConforms)
{
    expectZ5EffectsConform(filterEffectRows());
}

TEST(FilterEffectsConformanceSanitized, EveryFilterEffectKeepsTheFrameRules)
{
    expectZ5FramesConform(filterEffectRows());
}
