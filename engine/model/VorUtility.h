#pragma once
// Base of the utilities: modules that act on the instrument's other modules and its
// panel, with no audio inputs or outputs, living at instrument level. UI thread set-up.

#include "engine/model/VorPlugin.h"

class VorUtility : public VorPlugin {
public:
    // The base of the utilities' voices.
    class UtilityVoice : public VorPlugin::VorVoice {
    public:
        using VorPlugin::VorVoice::VorVoice;
    };

    // Starts at processing level 1.
    VorUtility(IVorInstrument* instrument, const std::string& uid);

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
};
