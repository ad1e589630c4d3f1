/*
 * Maps a cutoff to the warping coefficient k and the two second-order allpass branches'
 * coefficients, keeping the signal history.
 */
#include "dsp/filters/sections/CrossoverFilter.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {
}

void CrossoverFilter::setFrequency(float f)
{
    const double n = std::clamp(static_cast<double>(f), kMinFrequency, kMaxFrequency);
    const double angle = n * DspMath::kHalfPiDouble;
    // Equals (1 − tan) / (1 + tan); f = 0.5 gives k near 0. The clamp keeps |k| below 1.
    k = (std::cos(angle) - std::sin(angle)) / (std::cos(angle) + std::sin(angle));
    const double k2 = k * k;
    p1 = 2.0 * k * (1.0 + firstConstant) / (firstConstant * k2 + 1.0);
    q1 = -(firstConstant + k2) / (firstConstant * k2 + 1.0);
    p2 = 2.0 * k * (1.0 + secondConstant) / (secondConstant * k2 + 1.0);
    q2 = -(k2 + secondConstant) / (secondConstant * k2 + 1.0);
}

} // namespace Ysk::Z5M
