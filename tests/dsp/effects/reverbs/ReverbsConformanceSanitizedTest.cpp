#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

const std::vector<Z5EffectConformanceRow>& reverbRows()
{
    static const std::vector<Z5EffectConformanceRow> table = {
        { "DattorroReverb", createZ5Module<DattorroReverb>, 2, "DattorroReverb", false, {}, false,
          { { PlateReverbCore::kDecay, 0.0f } } },
        { "DattorroReverbSimplified", createZ5Module<DattorroReverbSimplified>, 2, "DattorroReverbSimplified", false, {}, false,
          { { PlateReverbCore::kDecay, 0.0f } } },
    };
    return table;
}

} // namespace

TEST(ReverbsConformanceSanitized, EveryPlateReverbConforms)
{
    expectZ5EffectsConform(reverbRows());
}
