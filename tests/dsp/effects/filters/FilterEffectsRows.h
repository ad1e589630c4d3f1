/*
 * Describes each filter effect under test by a name, a factory function and options, in one table
 * that the suites hand whole to the shared conformance checks.
 */
#pragma once
// The conformance rows of the filter effects, shared by their suites. Test thread.

#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HarmonicEQ.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/filters/SaturationFilter.h"
#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/filters/VintageFilter.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

inline const std::vector<Z5EffectConformanceRow>& filterEffectRows()
{
    using namespace Ysk::Z5M;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The rows are filled by position: a later option needs the ones before it written out, as
    // VintageFilter's false and {} before its true.
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "HarmonicEQ", createZ5Module<HarmonicEQ>, 2, nullptr },
        { "HighpassFilter", createZ5Module<HighpassFilter>, 2, "HighpassFilter", false,
          { MeterId::kInputLeft, MeterId::kInputRight } },
        { "FuzzWah", createZ5Module<FuzzWah>, 2, "FuzzWah" },
        { "SaturationFilter", createZ5Module<SaturationFilter>, 2, "SaturationFilter", true },
        { "VintageFilter", createZ5Module<VintageFilter>, 2, "VintageFilter", false, {}, true },
        { "Spectral", createZ5Module<Spectral>, 2, "Spectral", false, { Spectral::kLatencyId } },
    };
    return rows;
}

} // namespace Felu::Test
