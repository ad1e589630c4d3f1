#pragma once
// First-order tone and DC filters of the saturating filter cores, designed by the bilinear
// pole (cos θ − sin θ) / (cos θ + sin θ) with θ = π f / sample rate. Plain value, audio thread.

#include "dsp/base/math/DspMath.h"


#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

struct SaturatorOnePole {
    static constexpr float kMinNormalised = 0.0002f;
    static constexpr float kMaxNormalised = 0.999f;
    static constexpr float kMaxAngle = 1.5692255f;

    float gain = 0.0f; // (1 − p)/2 for a low-pass, (1 + p)/2 for a high-pass
    float pole = 0.0f;
    float previousInput = 0.0f;
    float output = 0.0f;

    // p for a frequency given as 2f / sample rate.
    static float poleFor(float normalised)
    {
        const float n = std::max(normalised, kMinNormalised);
        const double angle = n > kMaxNormalised ? kMaxAngle : n * DspMath::kHalfPiDouble;
        return static_cast<float>((std::cos(angle) - std::sin(angle)) / (std::cos(angle) + std::sin(angle)));
    }
    void setLowpass(float normalised)
    {
        pole = poleFor(normalised);
        gain = (1.0f - pole) * 0.5f;
    }
    void setHighpass(float normalised)
    {
        pole = poleFor(normalised);
        gain = (1.0f + pole) * 0.5f;
    }
    void clear() { previousInput = output = 0.0f; }
    float lowpass(float x)
    {
        output = pole * output + gain * (x + previousInput);
        previousInput = x;
        return output;
    }
    float highpass(float x)
    {
        output = pole * output + gain * (x - previousInput);
        previousInput = x;
        return output;
    }
};

} // namespace Ysk::Z5M
