/*
 * Supplies the Rossler equations, their default constants and the output names to the shared
 * attractor base. Each voice steps its own x, y and z by forward Euler.
 */
#include "engine/modules/modulators/lfos/VorRosslerLFO.h"

#include "framework/voices/VoiceManager.h"

namespace Vor {

const VorAttractorLfo::Description VorRosslerLFO::kDescription {
    { "a", "b", "c" }, { 0.15f, 0.2f, 10.0f }, kStepFactor, 1, kMaxSubstepTime, 1.0f,
};

VorRosslerLFO::VorRosslerLFO(IVorInstrument* instrument, const std::string& uid)
    : VorAttractorLfo(instrument, uid, kDescription)
{
}

const VorPluginInfo* VorRosslerLFO::getPluginInfo() { return builtInRecord<VorRosslerLFO>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorRosslerLFO::createVoiceManager() { return makeVoiceManager<Voice>(); }

std::string VorRosslerLFO::getDefaultOutputName(int output)
{
    switch (output) {
    case 0: return "v1";
    case 1: return "v2";
    case 2: return "v3";
    default: return std::string();
    }
}

void VorRosslerLFO::Voice::integrate(float dt, int count)
{
    const float a = constants[kA];
    const float b = constants[kB];
    const float c = constants[kC];
    for (int i = 0; i < count; ++i) {
        // The old x, y and z feed all three lines, so the assignments must wait until after them.
        // From (1, 1, 1) with dt 0.01 the step gives x 0.98, y 1.0115 and z 0.912.
        const float nextX = x + dt * ((-z) - y);
        const float nextY = y + dt * (a * y + x);
        const float nextZ = z + dt * ((x - c) * z + b);
        x = nextX;
        y = nextY;
        z = nextZ;
    }
}

} // namespace Vor
