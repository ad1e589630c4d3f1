#pragma once
// The state-variable kernel's sample step as it was first written, with the library tanh.
// Kept as the reference the faster step must reproduce; test code only.

#include "dsp/filters/VASVFilter.h"

#include <cmath>

namespace Felu::Test::VasvReference {

// One step of `f` (its coefficients and states) the old way; returns the matched low-pass
// and leaves the other outputs in `out`.
inline void referenceProcess(Ruvaze::VASVFilter& f, double x, Ruvaze::KernelOutputs& out)
{
    const double hp = (x - f.rho * f.s1 - f.s2) * f.alpha0;
    double bp = f.s1 + f.g * hp;
    double lp;
    if (f.saturate) {
        bp = std::tanh(bp);
        lp = std::tanh(f.s2 + f.g * bp);
    } else {
        lp = f.s2 + f.g * bp;
    }
    out[Ruvaze::highPass2] = hp;
    out[Ruvaze::bandPass2] = bp;
    out[Ruvaze::lowPass2] = lp;
    out[Ruvaze::bandStop2] = hp + lp;
    out[Ruvaze::matchedLowPass2] = lp + f.sigma * f.s1;
    f.s1 = bp + f.g * hp;
    f.s2 = lp + f.g * bp;
}

} // namespace Felu::Test::VasvReference
