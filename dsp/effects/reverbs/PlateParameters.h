#pragma once
// The descriptor rows both plate modules share: indices 0..6, and the four modulation, width
// and mix rows from a first index on. Used only inside the plates' static tables.

#include "dsp/effects/reverbs/PlateReverbCore.h"

// clang-format off
#define PLATE_SHARED_PARAMETERS \
    { "PreDelay", "Pre-Delay", PlateReverbCore::typePreDelay(), nullptr, 0, 0, 0.25f, 0 }, \
    { "PreLowCut", "Pre-Low Cut", Z5Effect::typeLowFreq(), nullptr, 1, 0, 0.5f, 0 }, \
    { "PreHighCut", "Pre-High Cut", Z5Effect::typeHighFreq(), nullptr, 2, 0, 0.5f, 0 }, \
    { "Diffusion", "Diffusion", Z5Effect::typePercent(), nullptr, 3, 0, 0.5f, 0 }, \
    { "Decay", "Decay", Z5Effect::typePercent(), nullptr, 4, 0, 0.75f, 0 }, \
    { "DampingLowCut", "Damping (Low)", Z5Effect::typeLowFreq(), nullptr, 5, 0, 0.5f, 0 }, \
    { "DampingHighCut", "Damping (High)", Z5Effect::typeHighFreq(), nullptr, 6, 0, 0.5f, 0 }

#define PLATE_MODULATION_PARAMETERS(first) \
    { "ModulationSpeed", "Modulation Speed", PlateReverbCore::typeModulationSpeed(), nullptr, (first), 0, 0.0f, 0 }, \
    { "ModulationAmount", "Modulation Amount", Z5Effect::typePercent(), nullptr, (first) + 1, 0, 0.0f, 0 }, \
    { "StereoWidth", "Stereo Width", Z5Effect::typePercent(), nullptr, (first) + 2, 0, 0.5f, 0 }, \
    { "Mix", "Dry/Wet Mix", Z5Effect::typePercent(), nullptr, (first) + 3, 0, 0.15f, 0 }
// clang-format on
