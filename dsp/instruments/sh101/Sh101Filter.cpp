/*
 * Filters one sample per call with coefficients that setCoefficients derives and process only
 * reads, so they must be set before the first sample. The states and y carry over from pass to
 * pass and from sample to sample until reset clears them. The output comes from the last pass
 * alone.
 */
#include "dsp/instruments/sh101/Sh101Filter.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::SH101 {

namespace Sh101FilterHelpers {

constexpr float kSinA1 = 1.2831855f;
constexpr float kSinA2 = 0.14159274f;
constexpr float kSinB1 = 1.2146018f;
constexpr float kSinB2 = 0.2146018f;
constexpr float kQuadScale = 4.0f;

float ramp(float u)
{
    const float a = std::fabs(u);
    return a < 1.0f ? u * u : 2.0f * a - 1.0f;
}

} // namespace Sh101FilterHelpers

float Sh101Filter::softClipMean(float v)
{
    using namespace Sh101FilterHelpers;
    // ramp is twice the integral of the clip and the window is 2 × kClipWindow wide, hence the
    // 1/4; v = 2 gives 1.
    return (ramp(v + kClipWindow) - ramp(v - kClipWindow)) * kClipWindowInverse * 0.25f;
}

void Sh101Filter::setCoefficients(float cutoffHz, float sampleRate, float resonance)
{
    using namespace Sh101FilterHelpers;
    const float w = cutoffHz / (static_cast<float>(kPasses) * sampleRate);
    const float q = kQuadScale * w * w;
    // Both fits meet the sines at w = 0.5: q = 1, a = 1 and b = 0.
    const float a = w * (DspMath::kPi - kSinA1 * q + kSinA2 * q * q);
    const float b = 2.0f * a * (1.0f - kSinB1 * q + kSinB2 * q * q);
    damping = 2.0f - 2.0f * resonance;
    const float norm = 1.0f / (damping * b + 2.0f);
    g0 = b * norm;
    g1 = -(2.0f * a * a + damping * b) * norm;
    g2 = 2.0f * a * a * norm;
}

float Sh101Filter::process(float x)
{
    float lowpass1 = 0.0f;
    float lowpass2 = 0.0f;
    for (int pass = 0; pass < kPasses; ++pass) {
        // y is still the previous pass's band output, so the feedback needs no equation solved
        // within the pass.
        const float v = x - s2 + softClipMean(y);
        const float b1 = g0 * v + g1 * s1;
        const float l1 = g0 * s1 + g2 * v;
        lowpass1 = s2 + l1;
        s1 += 2.0f * b1;
        s2 += 2.0f * l1;
        const float z = lowpass1 - s4;
        const float b2 = g0 * z + g1 * s3;
        const float l2 = g0 * s3 + g2 * z;
        y = std::clamp(s3 + b2, -1.0f, 1.0f);
        lowpass2 = s4 + l2;
        s3 += 2.0f * b2;
        s4 += 2.0f * l2;
    }
    return lowpass1 + kSecondStageBlend * (lowpass2 - lowpass1);
}

void Sh101Filter::reset()
{
    s1 = s2 = s3 = s4 = y = 0.0f;
}

} // namespace Ysk::Z5M::SH101
