#pragma once
// The conformance rows of the vocal pitch processors, shared by their suites. Test thread.

#include "dsp/effects/vocal/AutoTune.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

inline const std::vector<Z5EffectConformanceRow>& vocalRows()
{
    using namespace Ysk::Z5M;
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "AutoTune", createZ5Module<AutoTune>, 2, "AutoTune", false, { AutoTune::kNoteId, AutoTune::kTuneId } },
        { "VocalHarmonizer", createZ5Module<VocalHarmonizer>, 2, "VocalHarmonizer", false,
          { VocalHarmonizer::kChordId, VocalHarmonizer::kTuneId } },
    };
    return rows;
}

} // namespace Felu::Test
