#pragma once
// The band-limited oscillator family shared by the drum voices and the FM bass: saw and square
// with two-sided polynomial step corrections, saw and triangle with a sync output, and a phase
// ramp. A plain value type; the owner sets the frequency and takes one value per sample.

#include "dsp/base/math/DspMath.h"

namespace Ysk::Z5M {

struct BandLimitedOscillator {
    static constexpr float kTwoPi = 2.0f * DspMath::kPi;
    static constexpr float kStartFrequency = 440.0f;

    float phase = 0.0f; // radians, 0..2π
    float sampleRate = 44100.0f;
    float increment = 0.0f;
    float radiansPerHz = kTwoPi / 44100.0f;

    // Sample rate and the start phase in cycles; the frequency starts at kStartFrequency.
    void init(float rate, float startCycles);
    // Frequency in Hz, held to 0..sampleRate / 2.
    void setFrequency(float hz)
    {
        const float nyquist = 0.5f * sampleRate;
        const float f = hz > 0.0f ? (hz < nyquist ? hz : nyquist) : 0.0f;
        increment = f * radiansPerHz;
    }

    float saw()
    {
        const float out = sawValue() - stepCorrection(phase * (1.0f / kTwoPi));
        advance();
        return out;
    }
    float sawValue() const { return phase * (1.0f / DspMath::kPi) - 1.0f; }
    // Naive saw; on a wrap `overshoot` (when given) receives the fraction of a sample since it.
    float sawSync(float* overshoot = nullptr)
    {
        const float out = sawValue();
        advance(overshoot);
        return out;
    }

    float square()
    {
        const float t = phase * (1.0f / kTwoPi);
        float half = t + 0.5f;
        if (half >= 1.0f)
            half -= 1.0f;
        const float out = squareValue() + stepCorrection(t) - stepCorrection(half);
        advance();
        return out;
    }
    float squareValue() const { return phase < DspMath::kPi ? 1.0f : -1.0f; }

    float triangleSync(float* overshoot = nullptr)
    {
        const float out = triangleValue();
        advance(overshoot);
        return out;
    }
    float triangleValue() const
    {
        const float r = phase * (1.0f / DspMath::kPi) - 1.0f;
        return 2.0f * ((r < 0.0f ? -r : r) - 0.5f);
    }

    float phaseRamp()
    {
        const float out = phase * (1.0f / kTwoPi);
        advance();
        return out;
    }

private:
    // The two-sided polynomial correction of a unit step at t = 0 (t in cycles).
    float stepCorrection(float t) const
    {
        const float dt = increment * (1.0f / kTwoPi);
        if (dt <= 0.0f)
            return 0.0f;
        if (t < dt) {
            const float u = t / dt;
            return u + u - u * u - 1.0f;
        }
        if (t > 1.0f - dt) {
            const float u = (t - 1.0f) / dt;
            return u * u + u + u + 1.0f;
        }
        return 0.0f;
    }
    void advance(float* overshoot = nullptr)
    {
        phase += increment;
        if (phase >= kTwoPi) {
            phase -= kTwoPi;
            if (phase >= kTwoPi)
                phase -= kTwoPi * static_cast<float>(static_cast<int>(phase * (1.0f / kTwoPi)));
            if (overshoot != nullptr)
                *overshoot = increment > 0.0f ? phase / increment : 0.0f;
        }
    }
};

} // namespace Ysk::Z5M
