/*
 * Supplies the Lorenz equations, their default constants and the output names to the shared
 * attractor base. Each voice steps its own x, y and z by forward Euler, reading the constants by
 * index.
 */
#include "engine/modules/modulators/lfos/VorLorenzLFO.h"

#include "framework/voices/VoiceManager.h"

namespace Vor {

const VorAttractorLfo::Description VorLorenzLFO::kDescription {
    { "sigma", "r", "b" }, { 10.0f, 28.0f, 8.0f / 3.0f }, 1.0f, kSubsteps, kMaxSubstepTime, 0.5f,
};

VorLorenzLFO::VorLorenzLFO(IVorInstrument* instrument, const std::string& uid)
    : VorAttractorLfo(instrument, uid, kDescription)
{
}

const VorPluginInfo* VorLorenzLFO::getPluginInfo() { return builtInRecord<VorLorenzLFO>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorLorenzLFO::createVoiceManager() { return makeVoiceManager<Voice>(); }

std::string VorLorenzLFO::getDefaultOutputName(int output)
{
    switch (output) {
    case 0: return "V1";
    case 1: return "V2";
    default: return std::string();
    }
}

void VorLorenzLFO::Voice::integrate(float dt, int count)
{
    const float sigma = constants[kSigma];
    const float rho = constants[kRho];
    const float beta = constants[kBeta];
    for (int i = 0; i < count; ++i) {
        // The three new values come from the old x, y and z together. From (0.5, 0.5, 0.5) with dt
        // 0.01, y becomes 0.5 + 0.01 * 13.25 = 0.6325.
        const float nextX = x + dt * sigma * (y - x);
        const float nextY = y + dt * ((x * rho - y) - z * x);
        const float nextZ = z + dt * (x * y - beta * z);
        x = nextX;
        y = nextY;
        z = nextZ;
    }
}

} // namespace Vor
