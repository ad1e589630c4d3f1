#pragma once
// The SH101-style resonant low-pass: two cascaded trapezoidal two-pole sections sharing one
// coefficient set, the four-pole output fed back through a clipped, smoothed resonance path,
// N sub-steps per sample on the held input, both stereo channels in the lanes of V.
// Allocation-free; owned by one thread (a voice on the audio thread, a view on the UI thread).

#include "dsp/base/math/DspMath.h"
#include "dsp/oscillators/VSimd.h"

#include <cmath>

namespace Ysk::Z5M::SH101 {

template <typename V, int N, bool Approx>
class Sh101Filter {
public:
    static_assert(N == 1 || N == 2 || N == 4, "one, two or four steps per sample");

    static constexpr int kStepsPerSample = N;
    static constexpr bool kPolynomialSine = Approx;

    // Sine: w (π − (2π − 5) u + (π − 3) u²); cosine: 1 − (2 − π/4) u + (1 − π/4) u²; u = 4w².
    static constexpr float kSine1 = 1.2831855f;
    static constexpr float kSine2 = 0.14159274f;
    static constexpr float kCosine1 = 1.2146018f;
    static constexpr float kCosine2 = 0.21460181f;
    // The per-step cutoff is held at or below this (cycles per step): above half the rate
    // the design's loop runs off to infinity, and it stays finite up to 0.499.
    static constexpr float kMaxStepCutoff = 0.49f;
    // The resonance path averages a hard clip at ±1 over ±kFeedbackSpread around P.
    static constexpr float kFeedbackSpread = 0.55f;
    static constexpr float kFeedbackScale = 1.8181817f * 0.25f;

    // Coefficients for a normalised cutoff f (cycles per sample) and resonance r.
    void setCoefficients(float f, float r)
    {
        float w = f / static_cast<float>(N);
        w = w > kMaxStepCutoff ? kMaxStepCutoff : w;
        float s = 0.0f, s2 = 0.0f;
        if constexpr (Approx) {
            const float u = 4.0f * w * w;
            s = w * (DspMath::kPi - (kSine1 - kSine2 * u) * u);
            s2 = 2.0f * s * (1.0f - (kCosine1 - kCosine2 * u) * u);
        } else {
            const float angle = DspMath::kPi * w;
            s = std::sin(angle);
            s2 = 2.0f * std::sin(angle) * std::cos(angle);
        }
        const float d = 2.0f - 2.0f * r;
        const float den = 2.0f + d * s2;
        a = s2 / den;
        b = (-2.0f * s * s - d * s2) / den;
        c = 2.0f * s * s / den;
    }

    void reset()
    {
        s1 = s2 = s3 = s4 = p = V {};
    }

    // N steps on the held input x; the two-pole output blended towards the four-pole by m.
    V process(V x, float m)
    {
        V y2 {}, y4 {};
        for (int i = 0; i < N; ++i)
            step(x, y2, y4);
        return y2 + (y4 - y2) * m;
    }

    // One step: y2 the two-pole output, y4 the four-pole.
    void step(V x, V& y2, V& y4)
    {
        const V e = resonance(p) + x - s2;
        const V t1 = a * s1 + c * e;
        const V t3 = b * s1 + a * e;
        y2 = s2 + t1;
        const V v = y2 - s4;
        const V t2 = b * s3 + a * v;
        const V t4 = a * s3 + c * v;
        y4 = s4 + t4;
        p = clampUnit(s3 + t2);
        s1 += 2.0f * t3;
        s2 += 2.0f * t1;
        s3 += 2.0f * t2;
        s4 += 2.0f * t4;
    }

    // (F(P + spread) − F(P − spread)) × scale with F(u) = u² inside ±1, 2|u| − 1 outside.
    static V resonance(V value)
    {
        return (hardClipIntegral(value + kFeedbackSpread) - hardClipIntegral(value - kFeedbackSpread))
               * kFeedbackScale;
    }

    static V hardClipIntegral(V u)
    {
        const V magnitude = Vudarar::Dsp::absolute(u);
        return Vudarar::Dsp::blend(magnitude < 1.0f, u * u, 2.0f * magnitude - 1.0f);
    }

    static V clampUnit(V value)
    {
        return Vudarar::Dsp::minimum(Vudarar::Dsp::maximum(value, V {} - 1.0f), V {} + 1.0f);
    }

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    V s1 {};
    V s2 {};
    V s3 {};
    V s4 {};
    V p {};
};

} // namespace Ysk::Z5M::SH101
