#pragma once
// The conformance rows of the pitch and frequency shifters, shared by their suites. Test thread.

#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/PitchShift.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

inline const std::vector<Z5EffectConformanceRow>& pitchRows()
{
    using namespace Ysk::Z5M;
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "FrequencyShifter", createZ5Module<FrequencyShifter>, 2, "FrequencyShifter", false, {}, true },
        { "PitchShift", createZ5Module<PitchShift>, 2, "PitchShift" },
        { "PitchShifter", createZ5Module<PitchShifter>, 2, "PitchShifter", true },
    };
    return rows;
}

} // namespace Felu::Test
