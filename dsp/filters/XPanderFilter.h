#pragma once
// A stereo four-pole ladder with resonance feedback and a saturator where input and feedback
// meet, run O times per sample on the held input, whose output is a weighted mix of the
// ladder input and the four stage outputs brought back to the sample rate by half-band
// decimation. O (2 or 4), the cutoff warp A and the saturator B are template arguments.
// Plain state, no allocation; one voice owns one kernel on the audio thread.

#include "dsp/base/math/DspMath.h"
#include "dsp/effects/kernels/Decimator5.h"
#include "dsp/oscillators/VSimd.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

// The twelve weight sets of the pole mixer: w0 weighs the ladder input, w1 … w4 the stage
// outputs, w5 is the input gain of the mode.
struct XPanderModes {
    static constexpr int kNumModes = 12;
    static constexpr int kNumWeights = 6;
    static constexpr int kInputGainWeight = 5;
    static constexpr float kHighPassInputGain = 0.6666f;

    static constexpr float table[kNumModes][kNumWeights] = {
        { 0, 1, 0, 0, 0, 1 },                     // LP1
        { 0, 0, 1, 0, 0, 1 },                     // LP2
        { 0, 0, 0, 1, 0, 1 },                     // LP3
        { 0, 0, 0, 0, 1, 1 },                     // LP4
        { 0, -1, 1, 0, 0, 1 },                    // BP2
        { 0, 0, 1, -2, 1, 1 },                    // BP4
        { 1, -1, 0, 0, 0, kHighPassInputGain },   // HP1
        { 1, -2, 1, 0, 0, kHighPassInputGain },   // HP2
        { 1, -3, 3, -1, 0, kHighPassInputGain },  // HP3
        { 1, -4, 6, -4, 1, kHighPassInputGain },  // HP4
        { 1, -2, 2, 0, 0, kHighPassInputGain },   // Notch
        { 1, -4, 12, -16, 8, kHighPassInputGain } // Phaser
    };
    static constexpr const char* names[kNumModes] = { "LP1", "LP2", "LP3", "LP4",  "BP2",   "BP4",
                                                      "HP1", "HP2", "HP3", "HP4", "Notch", "Phaser" };

    // The row of mode value v: trunc(v × 11 + 0.5), held to 0 … 11; NaN gives row 0.
    static int rowOf(float value)
    {
        const float scaled = value * static_cast<float>(kNumModes - 1) + 0.5f;
        if (!(scaled >= 0.0f))
            return 0;
        if (scaled >= static_cast<float>(kNumModes - 1))
            return kNumModes - 1;
        return static_cast<int>(scaled);
    }

    // w_i = a_i + (b_i − a_i) × m.
    static void morph(const float* a, const float* b, float m, float* weights)
    {
        for (int i = 0; i < kNumWeights; ++i)
            weights[i] = a[i] + (b[i] - a[i]) * m;
    }
};

// Cutoff warps and saturators shared by the kernel variants and the response display.
struct XPanderShapes {
    static constexpr float kRezScale = 4.1f;
    static constexpr float kInputDrive = 1.5f;
    static constexpr float kOutputGain = 0.6666667f;
    // Saturator 1's x⁶ denominator coefficient (1/24).
    static constexpr float kRationalTail = 0.041666668f;
    // Saturator 2 shapes p = v × 2/7, held to ±1 (±1 with zero slope from |v| = 3.5 on).
    static constexpr float kParabolaScale = 0.2857143f;

    // The one-pole gain g of prewarp angle θ for warp A: 0 the [3/2] Padé tangent,
    // 1 the degree-3-over-4 rational form, 2 the single-precision tangent.
    template <int A>
    static float warpGain(float theta)
    {
        if constexpr (A == 0) {
            return (theta * theta - 15.0f) * theta / ((theta + 1.0f) * -15.0f + (theta + 6.0f) * theta * theta);
        } else if constexpr (A == 1) {
            const float t2 = theta * theta;
            return (21.0f - t2) * (5.0f * theta) /
                   ((((theta - 10.0f) * theta - 45.0f) * theta + 105.0f) * theta + 105.0f);
        } else {
            const float t = std::tan(theta);
            return t / (t + 1.0f);
        }
    }

    static float magnitude(float v) { return std::fabs(v); }
    static Float2 magnitude(Float2 v) { return absolute(v); }
    static float limitUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }
    static Float2 limitUnit(Float2 v) { return maximum(minimum(v, splat2(1.0f)), splat2(-1.0f)); }

    // Saturator B: 0 the [7/6] Padé tanh, 1 the rational form that peaks at 1, 2 the parabola pair.
    template <int B, typename T>
    static T saturate(T v)
    {
        if constexpr (B == 0) {
            const T v2 = v * v;
            return (((v2 + 378.0f) * v2 + 17325.0f) * v2 + 135135.0f) * v /
                   (((28.0f * v2 + 3150.0f) * v2 + 62370.0f) * v2 + 135135.0f);
        } else if constexpr (B == 1) {
            const T v2 = v * v;
            return ((v2 + 70.0f) * v2 + 600.0f) * v / (((kRationalTail * v2 + 11.0f) * v2 + 270.0f) * v2 + 600.0f);
        } else {
            const T p = limitUnit(v * kParabolaScale);
            const T q = (magnitude(p) - 2.0f) * p;
            return (magnitude(q) - 2.0f) * q;
        }
    }
};

template <int O, int A, int B, typename T>
class XPanderFilter {
public:
    static_assert(O == 2 || O == 4, "the ladder runs at twice or four times the rate");
    static_assert(A >= 0 && A <= 2 && B >= 0 && B <= 2, "three warps and three saturators");

    static constexpr int kOversample = O;
    static constexpr int kWarp = A;
    static constexpr int kSaturator = B;
    static constexpr float kAngleScale = O == 2 ? 0.5f : 0.25f;
    using Lanes = T;

    // What a tick changes: the stage integrators and both half-band sections.
    struct State {
        T s1 {};
        T s2 {};
        T s3 {};
        T s4 {};
        Decimator5<T> first;
        Decimator5<T> second;
    };

    // k, g and G from the normalised cutoff fc (cycles per sample) and resonance r.
    void setCoefficients(float fc, float r)
    {
        k = r * XPanderShapes::kRezScale + 1.0f;
        g = gainOf(fc);
        G = 1.0f / (k * g * g * g * g + 1.0f);
    }

    static float gainOf(float fc) { return XPanderShapes::warpGain<A>(fc * kAngleScale * Ysk::Z5M::DspMath::kPi); }

    void reset() { state = State {}; }

    T tick(const float* weights, T x) { return tick(state, weights, x); }

    // One output sample from the held input x, on the given state.
    T tick(State& st, const float* w, T x) const
    {
        const T held = x * ((k + 1.0f) * XPanderShapes::kInputDrive * w[XPanderModes::kInputGainWeight]);
        T mixes[O];
        for (int j = 0; j < O; ++j) {
            const T S = (((g * st.s1 + st.s2) * g + st.s3) * g + st.s4) * (1.0f - g);
            const T v = held - k * S;
            const T u = XPanderShapes::saturate<B>(v) * G;
            T d = (u - st.s1) * g;
            const T y1 = st.s1 + d;
            st.s1 = y1 + d;
            d = (y1 - st.s2) * g;
            const T y2 = st.s2 + d;
            st.s2 = y2 + d;
            d = (y2 - st.s3) * g;
            const T y3 = st.s3 + d;
            st.s3 = y3 + d;
            d = (y3 - st.s4) * g;
            const T y4 = st.s4 + d;
            st.s4 = y4 + d;
            mixes[j] = w[0] * u + w[1] * y1 + w[2] * y2 + w[3] * y3 + w[4] * y4;
        }
        T out;
        if constexpr (O == 2) {
            out = st.first.process(mixes[0], mixes[1]);
        } else {
            const T p1 = st.first.process(mixes[0], mixes[1]);
            const T p2 = st.first.process(mixes[2], mixes[3]);
            out = st.second.process(p1, p2);
        }
        return out * XPanderShapes::kOutputGain;
    }

    State state;
    float k = 1.0f;
    float g = 0.0f;
    float G = 1.0f;
};

} // namespace Vudarar::Dsp
