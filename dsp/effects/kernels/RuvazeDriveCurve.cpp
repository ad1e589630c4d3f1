/*
 * Evaluates the level polynomial by grouped powers of k and divides it by a rational tanh of k to
 * get the scale.
 */
#include "dsp/effects/kernels/RuvazeDriveCurve.h"

namespace Vudarar::Dsp {

namespace {

constexpr float kP0 = 0.999996f;
constexpr float kP1 = -0.2979094f;
constexpr float kP2 = 0.05881076f;
constexpr float kP3 = -0.005281829f;
constexpr float kP4 = 0.0001783854f;

} // namespace

float RuvazeDriveCurve::levelCorrection(float k)
{
    const float k2 = k * k;
    return k * (k * k2) * kP4 + (k * k2 * kP3 + (kP2 * k2 + (kP1 * k + kP0)));
}

float RuvazeDriveCurve::scaleFor(float k)
{
    const float q = k * k;
    const float t = ((q + 70.0f) * q + 600.0f) * k / (((q / 24.0f + 11.0f) * q + 270.0f) * q + 600.0f);
    // t is 0 at k = 0, so the drive must be nonzero.
    return levelCorrection(k) / t;
}

} // namespace Vudarar::Dsp
