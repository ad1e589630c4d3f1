#pragma once
// One table over the tempo-locked, spectral and vocal pitch modules (half-speed loop, stutter,
// spectral gate, pitch correction, harmonizer), for the checks they share across their folders.
// Test thread.

#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/modulation/Stutter.h"
#include "dsp/effects/pitch/HalfSpeed.h"
#include "dsp/effects/vocal/AutoTune.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

inline const std::vector<Z5EffectConformanceRow>& loopSpectralVocalRows()
{
    using namespace Ysk::Z5M;
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "HalfSpeed", createZ5Module<HalfSpeed>, 2, "HalfSpeed" },
        { "Stutter", createZ5Module<Stutter>, 2, "Stutter" },
        { "Spectral", createZ5Module<Spectral>, 2, "Spectral", false, { Spectral::kLatencyId } },
        { "AutoTune", createZ5Module<AutoTune>, 2, "AutoTune", false, { AutoTune::kNoteId, AutoTune::kTuneId } },
        { "VocalHarmonizer", createZ5Module<VocalHarmonizer>, 2, "VocalHarmonizer", false,
          { VocalHarmonizer::kChordId, VocalHarmonizer::kTuneId } },
    };
    return rows;
}

} // namespace Felu::Test
