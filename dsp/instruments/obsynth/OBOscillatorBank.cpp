/*
 * Reads one of four equal lanes for the scalar saw, and restarts the phases with an empty triangle
 * integrator.
 */
#include "dsp/instruments/obsynth/OBOscillatorBank.h"

namespace Ysk::Z5M {

float OBOscillatorBank::saw(float t, float dt)
{
    const Float4 v = OBOscillatorBankDetail::saw(Vudarar::Dsp::splat(t), Vudarar::Dsp::splat(dt));
    return v[0];
}

void OBOscillatorBank::reset(Float4 startPhases)
{
    phase = startPhases;
    integrator = Float4{};
}

} // namespace Ysk::Z5M
