#pragma once
// The state-variable core's sample step as it was first written: the cubic saturator clamps
// with compare-and-pick and then takes the cubic of the clamped value. Kept as the reference
// the faster step must reproduce; test code only.

#include "engine/modules/filters/RuvazeKernels.h"

#include <cmath>

namespace Felu::Test::SvfReference {

using Vor::Filter::Pair;
using Vor::Filter::StateVariableCore;
namespace Config = Vor::Filter::RuvazeConfig;

template <bool Sem>
inline Pair referenceSaturate(Pair v)
{
    if constexpr (Sem) {
        return Pair { std::tanh(v[0]), std::tanh(v[1]) };
    } else {
        using Vudarar::Dsp::blend;
        const Pair limit = Vudarar::Dsp::splat2(Config::kCubicLimit);
        const Pair low = -limit;
        const Pair raised = blend(v > low, v, low);
        const Pair held = blend(raised < limit, raised, limit);
        return held * (1.0f - Config::kCubicTerm * held * held);
    }
}

// One step of `core` (its coefficients and states) the old way.
template <int Mode, bool Sem>
inline Pair referenceStep(StateVariableCore& core, Pair x)
{
    const Pair before = core.s1;
    const Pair hp = core.alpha0 * (x - core.rho * core.s1 - core.s2);
    const Pair bp = referenceSaturate<Sem>(core.s1 + core.g * hp);
    const Pair lp = referenceSaturate<Sem>(core.s2 + core.g * bp);
    core.s1 = bp + core.g * hp;
    core.s2 = lp + core.g * bp;
    if constexpr (Mode == 0)
        return lp;
    else if constexpr (Mode == 1)
        return hp;
    else if constexpr (Mode == 2)
        return bp;
    else if constexpr (Mode == 3)
        return hp + lp;
    else
        return lp + core.M * before;
}

} // namespace Felu::Test::SvfReference
