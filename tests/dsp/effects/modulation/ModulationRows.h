/*
 * Holds one table with a row for each modulation module, pairing its names with the function that
 * creates it. The suites loop over this table, so a row added here brings the new module into all
 * of them. Most rows create their module with the createZ5Module template; the VintageFlanger has
 * its own function.
 */
#pragma once
// The conformance rows of the modulation modules, shared by their suites. Test thread.

#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DimensionChorus.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/JunoChorus.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/RotarySpeaker.h"
#include "dsp/effects/modulation/Stutter.h"
#include "dsp/effects/modulation/VintageChorus.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/modulation/VolumeMods.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

// The flanger as the adapter and the part factory build it, with its extended feedback.
inline Ysk::Z5M::vqDSP* createExtendedVintageFlanger(Ysk::Z5M::vqDSP_Parent* parent, Ysk::Z5M::vqStreamInfo* info)
{
    // A row's create function is given a parent and a stream info and nothing else, so the third
    // constructor argument has to be fixed here.
    return new Ysk::Z5M::VintageFlanger(parent, info, true);
}

// As an inline function with a local static it gives every translation unit the same vector, built
// on the first call, so no suite depends on the order in which globals are initialised.
inline const std::vector<Z5EffectConformanceRow>& modulationRows()
{
    using namespace Ysk::Z5M;
    // Rows that stop early leave their remaining fields at the defaults. The trailing space in
    // "lfo " is the fourth character of the code and has to stay.
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "Chorus", createZ5Module<Chorus>, 2, "Chorus", false, { fourCharCode("lfo ") }, true },
        { "Ensemble", createZ5Module<Ensemble>, 2, "Ensemble" },
        { "DimensionChorus", createZ5Module<DimensionChorus>, 2, "DimensionChorus" },
        { "VintageChorus", createZ5Module<VintageChorus>, 2, "VintageChorus", false, { fourCharCode("lfo ") } },
        { "Flanger", createZ5Module<Flanger>, 2, "Flanger", false, {}, true },
        { "Phaser", createZ5Module<Phaser>, 2, "Phaser" },
        { "MultiChorus", createZ5Module<MultiChorus>, 2, "MultiChorus" },
        { "VintageFlanger", createExtendedVintageFlanger, 2, "VintageFlanger", false, {}, true },
        { "VintagePhaser", createZ5Module<VintagePhaser>, 2, "VintagePhaser" },
        { "VintageTremolo", createZ5Module<VintageTremolo>, 2, "VintageTremolo", false, {}, true },
        { "VolumeMods", createZ5Module<VolumeMods>, 2, "VolumeMods" },
        { "DoubleVibrato", createZ5Module<DoubleVibrato>, 2, "DoubleVibrato" },
        { "JunoChorus", createZ5Module<JunoChorus>, 2, "JunoChorus" },
        { "RotarySpeaker", createZ5Module<RotarySpeaker>, 2, "RotarySpeaker" },
        { "Stutter", createZ5Module<Stutter>, 2, "Stutter" },
    };
    // The reference stays valid until the program ends, so callers can loop over the rows without
    // copying them.
    return rows;
}

} // namespace Felu::Test
