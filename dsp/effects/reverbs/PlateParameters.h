#pragma once
// The descriptor rows both plate modules share: indices 0..6, and the four modulation, width
// and mix rows from a first index on. Used only inside the plates' static tables.

#include "dsp/effects/reverbs/PlateReverbCore.h"

// clang-format off
#define PLATE_SHARED_PARAMETERS \
    param("PreDelay").named("Pre-Delay").type(PlateReverbCore::typePreDelay()).byDefault(0.25f), \
    param("PreLowCut").named("Pre-Low Cut").type(Z5Effect::typeLowFreq()).byDefault(0.5f), \
    param("PreHighCut").named("Pre-High Cut").type(Z5Effect::typeHighFreq()).byDefault(0.5f), \
    param("Diffusion").type(Z5Effect::typePercent()).byDefault(0.5f), \
    param("Decay").type(Z5Effect::typePercent()).byDefault(0.75f), \
    param("DampingLowCut").named("Damping (Low)").type(Z5Effect::typeLowFreq()).byDefault(0.5f), \
    param("DampingHighCut").named("Damping (High)").type(Z5Effect::typeHighFreq()).byDefault(0.5f)

#define PLATE_MODULATION_PARAMETERS \
    param("ModulationSpeed").named("Modulation Speed").type(PlateReverbCore::typeModulationSpeed()), \
    param("ModulationAmount").named("Modulation Amount").type(Z5Effect::typePercent()), \
    param("StereoWidth").named("Stereo Width").type(Z5Effect::typePercent()).byDefault(0.5f), \
    param("Mix").named("Dry/Wet Mix").type(Z5Effect::typePercent()).byDefault(0.15f)
// clang-format on
