#pragma once
// Two trapezoidal state-variable stages in series sharing one coefficient set, the second
// stage's band-pass fed back into the first, band integrators soft-clipped; N sub-steps per
// sample, sine and cosine from polynomials (F) or the library. Two channels of state.
// Allocation-free; owned by one thread (a voice on the audio thread, a view on the UI thread).

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Vudarar::Dsp {

template <typename T, int N, bool F>
class DualSvfWithFeedback {
public:
    static_assert(N == 1 || N == 2 || N == 4, "one, two or four steps per sample");

    enum Mode { LowPass = 0, HighPass = 1, BandPass = 2 };
    static constexpr int kNumModes = 3;
    static constexpr int kNumChannels = 2;
    static constexpr int kStepsPerSample = N;
    static constexpr bool kPolynomialSine = F;

    // Sine: y (π − (2π − 5) u + (π − 3) u²); cosine: 1 − (2 − π/4) u + (1 − π/4) u²; u = 4y².
    static constexpr T kSine1 = static_cast<T>(1.2831855f);
    static constexpr T kSine2 = static_cast<T>(0.14159274f);
    static constexpr T kCosine1 = static_cast<T>(1.2146018f);
    static constexpr T kCosine2 = static_cast<T>(0.21460181f);
    // The per-step cutoff is held at or below this (cycles per step): above it the
    // resonant loop can run off to infinity.
    static constexpr T kMaxStepCutoff = static_cast<T>(0.35f);
    // The soft clip is linear up to 0.75 and flat from 1.25.
    static constexpr T kClipKnee = static_cast<T>(0.25f);
    static constexpr T kClipLimit = static_cast<T>(1.25f);

    struct Coefficients {
        T g0;
        T g1;
        T g2;
        T k;
    };

    static void sineAndCosine(T y, T& s, T& c)
    {
        if constexpr (F) {
            const T u = T(4) * y * y;
            s = y * (static_cast<T>(Ysk::Z5M::DspMath::kPi) - (kSine1 - kSine2 * u) * u);
            c = T(1) - (kCosine1 - kCosine2 * u) * u;
        } else {
            s = std::sin(static_cast<T>(Ysk::Z5M::DspMath::kPi) * y);
            c = std::cos(static_cast<T>(Ysk::Z5M::DspMath::kPi) * y);
        }
    }

    // The design for a per-step cutoff y (unclamped) and resonance r.
    static Coefficients coefficientsFor(T y, T r)
    {
        T s = 0, c = 0;
        sineAndCosine(y, s, c);
        const T s2 = T(2) * s * c;
        const T k = T(2) - T(2) * r;
        const T d = T(1) / (T(2) + k * s2);
        return { s2 * d, (T(-2) * s * s - k * s2) * d, T(2) * s * s * d, k };
    }

    // Normalised cutoff x (Hz × sample period) and resonance r; the step cutoff x / N
    // is held within [0, kMaxStepCutoff].
    void setCoefficients(T x, T r)
    {
        T y = x / static_cast<T>(N);
        y = y > kMaxStepCutoff ? kMaxStepCutoff : (y > T(0) ? y : T(0));
        const Coefficients next = coefficientsFor(y, r);
        g0 = next.g0;
        g1 = next.g1;
        g2 = next.g2;
        k = next.k;
    }

    // Linear to 0.75, a parabola to 1.25, then ±1. The input is held to ±1.25 first (where
    // the curve is flat already) so huge values cannot lose the result to rounding.
    static T softClip(T v)
    {
        const T held = v > kClipLimit ? kClipLimit : (v < -kClipLimit ? -kClipLimit : v);
        return shoulder(held + kClipKnee) - shoulder(held - kClipKnee);
    }

    // N sub-steps of channel c on the held input x; the last sub-step's output.
    template <int M, bool TwelveDb>
    T step(int c, T x)
    {
        T out = T(0);
        for (int i = 0; i < N; ++i)
            out = subStep<M, TwelveDb>(c, x);
        return out;
    }

    // Both channels in place.
    template <int M, bool TwelveDb>
    void stepBoth(T& left, T& right)
    {
        left = step<M, TwelveDb>(0, left);
        right = step<M, TwelveDb>(1, right);
    }

    void reset()
    {
        for (int c = 0; c < kNumChannels; ++c) {
            stage1Band[c] = T(0);
            stage1Low[c] = T(0);
            stage2Band[c] = T(0);
            stage2Low[c] = T(0);
            feedback[c] = T(0);
        }
    }

    T g0 = T(0);
    T g1 = T(0);
    T g2 = T(0);
    T k = T(2);
    T stage1Band[kNumChannels] = {};
    T stage1Low[kNumChannels] = {};
    T stage2Band[kNumChannels] = {};
    T stage2Low[kNumChannels] = {};
    T feedback[kNumChannels] = {};

private:
    // t² inside (−1, 1), 2|t| − 1 outside.
    static T shoulder(T t)
    {
        const T size = t < T(0) ? -t : t;
        return size < T(1) ? t * t : T(2) * size - T(1);
    }

    template <int M, bool TwelveDb>
    T subStep(int c, T x)
    {
        const T in1 = x + feedback[c];
        const T t0 = in1 - stage1Low[c];
        const T t1 = g0 * t0 + g1 * stage1Band[c];
        const T t2 = g2 * t0 + g0 * stage1Band[c];
        const T band1 = stage1Band[c] + t1;
        const T low1 = stage1Low[c] + t2;
        stage1Band[c] = softClip(stage1Band[c] + T(2) * t1);
        stage1Low[c] = stage1Low[c] + T(2) * t2;
        T y1;
        if constexpr (M == LowPass)
            y1 = low1;
        else if constexpr (M == HighPass)
            y1 = x - k * band1 - low1;
        else
            y1 = band1;

        const T u0 = y1 - stage2Low[c];
        const T u1 = g0 * u0 + g1 * stage2Band[c];
        const T u2 = g2 * u0 + g0 * stage2Band[c];
        const T band2 = stage2Band[c] + u1;
        const T low2 = stage2Low[c] + u2;
        stage2Band[c] = softClip(stage2Band[c] + T(2) * u1);
        stage2Low[c] = stage2Low[c] + T(2) * u2;
        feedback[c] = band2;
        if constexpr (TwelveDb)
            return y1;
        else if constexpr (M == LowPass)
            return low2;
        else if constexpr (M == HighPass)
            return y1 - k * band2 - low2;
        else
            return band2;
    }
};

} // namespace Vudarar::Dsp
