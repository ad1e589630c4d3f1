/*
 * Turns a normalised cutoff and a resonance into the coefficients that the per-sample filter loop
 * reads, so it has to run before the first sample and after a change of either input.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Svf.h"

#include "dsp/base/math/DspMath.h"

namespace Ysk::Z5M {

namespace {
// sin and cos of π f by short polynomials in q = 4f².
constexpr float kSvfSinQ1 = 1.2831855f;
constexpr float kSvfSinQ2 = 0.14159274f;
constexpr float kSvfCosQ1 = 1.2146018f;
constexpr float kSvfCosQ2 = 0.21460181f;
} // namespace

void ModernAnalogV2Svf::setCoefficients(float f, float r)
{
    // NaN fails the first comparison and becomes 0.
    f = f > 0.0f ? (f < kMaxCutoff ? f : kMaxCutoff) : 0.0f;
    r = r > 0.0f ? (r < 1.0f ? r : 1.0f) : 0.0f;
    const float q = 4.0f * f * f;
    const float s = (DspMath::kPi - (kSvfSinQ1 - kSvfSinQ2 * q) * q) * f;
    const float c = 1.0f - (kSvfCosQ1 - kSvfCosQ2 * q) * q;
    const float g2 = 2.0f * c * s;
    kd = 2.0f - 2.0f * r;
    const float h = 1.0f / (g2 * kd + 2.0f);
    a1 = g2 * h;
    a2 = (-2.0f * s * s - g2 * kd) * h;
    a3 = 2.0f * s * s * h;
}

} // namespace Ysk::Z5M
