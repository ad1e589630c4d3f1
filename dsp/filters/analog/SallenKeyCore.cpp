/*
 * Clamps cutoff and resonance and solves the feedback loop's gain once, so process needs no
 * tangent or division.
 */
#include "dsp/filters/analog/SallenKeyCore.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {
} // namespace

void SallenKeyCore::prepare(float sampleRate)
{
    (void)sampleRate;
    for (float& o : out)
        o = 0.0f;
    stage1 = stage2 = 0.0f;
    // Lies outside the clamped range, so the next coefficients cannot match.
    cutoff = -1.0f;
    k = -1.0f;
}

void SallenKeyCore::setCoefficients(float f, float r)
{
    // NaN lands on the low ends.
    f = f > kMinCutoff ? (f < kMaxCutoff ? f : kMaxCutoff) : kMinCutoff;
    r = r > 0.0f ? (r < 1.0f ? r : 1.0f) : 0.0f;
    const float newK = kBaseFeedback + kResonanceFeedback * r;
    if (f == cutoff && newK == k)
        return;
    cutoff = f;
    k = newK;
    g = std::tan(DspMath::kPi * f);
    G = g / (1.0f + g);
    // At f = 0.25 and r = 1, G is 0.5 and the gain about 1.99.
    solveGain = 1.0f / (1.0f - k * G * (1.0f - G));
}

} // namespace Ysk::Z5M
