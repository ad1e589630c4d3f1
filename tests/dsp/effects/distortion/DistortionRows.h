/*
 * Holds one table with a row per distortion effect, pairing names with the function that creates
 * the module. The conformance suite hands this same table to its general, frame-rule and call-size
 * checks, so an effect added here comes under all three.
 */
#pragma once
// The conformance rows of the drives and clippers, shared by their suites. Test thread.

#include "dsp/effects/distortion/AmpSimulator.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "dsp/effects/distortion/DiodeClip.h"
#include "dsp/effects/distortion/Distortion.h"
#include "dsp/effects/distortion/Enhancer.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/distortion/SoftClipper.h"
#include "dsp/effects/distortion/TrindleMKII.h"
#include "dsp/effects/distortion/TubeDrive.h"
#include "dsp/effects/distortion/Vinyl.h"
#include "dsp/effects/distortion/VinylNoise.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The using directive sits inside the body to keep those names out of the files that
// include this header.
inline const std::vector<Z5EffectConformanceRow>& distortionRows()
{
    using namespace Ysk::Z5M;
    // Values are matched by position. SoftClipper has to spell out false to reach its meter list,
    // and Vinyl needs both false and an empty list to reach its closing true; the shorter rows
    // leave those places at their defaults.
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "DiodeClip", createZ5Module<DiodeClip>, 2, "DiodeClip" },
        { "AmpSimulator", createZ5Module<AmpSimulator>, 2, "AmpSimulator" },
        { "Distortion", createZ5Module<Distortion>, 2, "Distortion" },
        { "Enhancer", createZ5Module<Enhancer>, 2, "Enhancer" },
        { "SoftClipper", createZ5Module<SoftClipper>, 2, "SoftClipper", false,
          { MeterId::kReduction, MeterId::kInputLeft, MeterId::kInputRight, MeterId::kOutputLeft,
            MeterId::kOutputRight } },
        { "TubeDrive", createZ5Module<TubeDrive>, 2, "TubeDrive" },
        { "ProfiledDistortion", createZ5Module<ProfiledDistortion>, 2, "ProfiledDistortion" },
        { "ProfiledEQ", createZ5Module<ProfiledEQ>, 2, "ProfiledEQ" },
        { "Decimator", createZ5Module<Decimator>, 2, "Decimator" },
        { "Vinyl", createZ5Module<Vinyl>, 2, "Vinyl", false, {}, true },
        { "TrindleMKII", createZ5Module<TrindleMKII>, 2, "TrindleMKII" },
        { "VinylNoise", createZ5Module<VinylNoise>, 2, "VinylNoise" },
        { "DigitalDistortion", createZ5Module<DigitalDistortion>, 2, "DigitalDistortion" },
    };
    return rows;
}

} // namespace Felu::Test
