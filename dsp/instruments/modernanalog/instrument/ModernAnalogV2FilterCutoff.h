#pragma once
// A modern-analogue voice's filter cutoff at each control tick: the glide of the smoothed cutoff
// parameter, the envelope depth and the logarithmic cutoff with its normalised frequency. Pure
// functions; audio thread.

#include <cmath>

namespace Ysk::Z5M::ModernAnalogV2FilterCutoff {

// The cutoff parameter spans kLogSpan on the logarithm above ln 20 Hz.
constexpr float kLogSpan = 7.6009f;
constexpr float kLogFloor = 2.99573227f; // ln 20
constexpr float kEnvelopeDepth = 3.80045f;
constexpr float kMaxNormalised = 0.49f;
constexpr float kGlideFloor = 0.01f;
constexpr float kGlideScale = 0.990099f * 32000.0f;

// Glide share per control tick for the distance d between the smoothed and the target value.
inline float glideSpeed(float d, float rate)
{
    const float d2 = d * d;
    const float s = (d2 * d2 + kGlideFloor) * kGlideScale / rate;
    return s < 1.0f ? s : 1.0f;
}

// (e⁴ + e) × 3.80045, negated when inverted.
inline float envelopeDepth(float e, bool inverted)
{
    const float e2 = e * e;
    const float depth = (e2 * e2 + e) * kEnvelopeDepth;
    return inverted ? -depth : depth;
}

// ln of the cutoff in Hz; modulation holds the key, envelope, velocity and matrix terms already summed.
inline float logCutoff(float smoothed, float modulation)
{
    return smoothed * kLogSpan + kLogFloor + modulation;
}

// min(e^L / rate, 0.49).
inline float normalised(float logHz, float rate)
{
    const float fc = std::exp(logHz) / rate;
    return fc < kMaxNormalised ? fc : kMaxNormalised;
}

} // namespace Ysk::Z5M::ModernAnalogV2FilterCutoff
