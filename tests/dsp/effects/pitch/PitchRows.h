#pragma once
// The conformance rows of the pitch and frequency shifters, shared by their suites. Test thread.

#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/GrainCloud.h"
#include "dsp/effects/pitch/HalfSpeed.h"
#include "dsp/effects/pitch/PitchShift.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <string>
#include <vector>

namespace Felu::Test {

inline const std::vector<Z5EffectConformanceRow>& pitchRows()
{
    using namespace Ysk::Z5M;
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "FrequencyShifter", createZ5Module<FrequencyShifter>, 2, "FrequencyShifter", false, {}, true },
        { "PitchShift", createZ5Module<PitchShift>, 2, "PitchShift" },
        { "PitchShifter", createZ5Module<PitchShifter>, 2, "PitchShifter", true },
        { "GrainCloud", createZ5Module<GrainCloud>, 2, "GrainCloud", false, {}, true },
        { "HalfSpeed", createZ5Module<HalfSpeed>, 2, "HalfSpeed" },
    };
    return rows;
}

// The rows the frame rules can follow to silence: the grain cloud keeps a 16-second tail (its
// history's length) and the half-speed loop one of 14.9 s (its line's), longer than the rules wait
// after each parameter change, and are left out.
inline std::vector<Z5EffectConformanceRow> pitchFrameRows()
{
    std::vector<Z5EffectConformanceRow> rows;
    for (const Z5EffectConformanceRow& row : pitchRows())
        if (std::string(row.name) != "GrainCloud" && std::string(row.name) != "HalfSpeed")
            rows.push_back(row);
    return rows;
}

} // namespace Felu::Test
