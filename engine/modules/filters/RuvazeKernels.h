#pragma once
// The stereo-pair kernels of the Ruvaze filter modules: the one-pole stage and the VA1,
// Korg35, Diziz ladder, state-variable and diode ladder cores. Every state is a left/right
// pair in one two-lane vector and one set of coefficients serves both lanes. Plain data;
// voices run them on the audio thread, the response display on the UI thread.

#include "dsp/simd/VSimd.h"

#include <cmath>
#include <initializer_list>

namespace Vor::Filter {

using Pair = Vudarar::Dsp::VSimd<float, 2>;

namespace RuvazeConfig {
constexpr double kPi = 3.141592653589793;
// A state of larger magnitude (or not finite) counts as diverged.
constexpr float kDivergedMagnitude = 1.0e6f;
// Korg35: K = (r − 1) · kKorgSlope + kKorgBase.
constexpr float kKorgSlope = 0.14366667f;
constexpr float kKorgBase = 0.707f;
// Diziz: k = (r − 1) · kDizizSlope.
constexpr float kDizizSlope = 0.44444445f;
// Diode: k = (r − 1) · kDiodeSlope.
constexpr float kDiodeSlope = 1.8888888f;
// SVF: Q = (r − 1) · kSvfSlope + kSvfBase; above kSvfUndampedQ the damping leaves the loop.
constexpr float kSvfSlope = 2.7555554f;
constexpr float kSvfBase = 0.707f;
constexpr float kSvfUndampedQ = 24.9f;
// The cubic saturator clamps to ±kCubicLimit and then computes v (1 − kCubicTerm v²).
constexpr float kCubicLimit = 1.5f;
constexpr float kCubicTerm = 0.14814815f;
} // namespace RuvazeConfig

// Whether every lane of `value` is finite and within the diverged magnitude.
inline bool isSane(Pair value)
{
    return std::fabs(value[0]) <= RuvazeConfig::kDivergedMagnitude &&
           std::fabs(value[1]) <= RuvazeConfig::kDivergedMagnitude;
}

// The rate fields every core holds and the cached pair of its last coefficient computation.
struct RuvazeRate {
    float sampleRate = 0.0f;
    float halfPeriod = 0.0f;
    float cachedCutoff = NAN;
    float cachedFigure = NAN;

    // Stores fs and T = 1 / (2 fs); a new rate forgets the cached pair.
    void setSampleRate(float rate)
    {
        if (rate != sampleRate) {
            cachedCutoff = NAN;
            cachedFigure = NAN;
        }
        sampleRate = rate;
        halfPeriod = rate > 0.0f ? 0.5f / rate : 0.0f;
    }
    // True (and the pair cached) when (cutoff, figure) differs from the cached pair.
    bool changes(float cutoff, float figure)
    {
        if (cutoff == cachedCutoff && figure == cachedFigure)
            return false;
        cachedCutoff = cutoff;
        cachedFigure = figure;
        return true;
    }
    float tangentSingle(float cutoff) const
    {
        return std::tan(2.0f * static_cast<float>(RuvazeConfig::kPi) * cutoff * halfPeriod);
    }
    double tangentDouble(float cutoff) const
    {
        return std::tan(2.0 * RuvazeConfig::kPi * static_cast<double>(cutoff) * static_cast<double>(halfPeriod));
    }
};

// One trapezoidal one-pole stage: v = G (x − s), lp = s + v, s becomes lp + v.
struct OnePoleStage {
    float G = 0.0f;
    Pair s {};

    Pair lowpass(Pair x)
    {
        const Pair v = G * (x - s);
        const Pair lp = s + v;
        s = lp + v;
        return lp;
    }
    // lp + G (x − lp) for the stage's low-pass output lp and its input x.
    Pair matched(Pair x, Pair lp) const { return lp + G * (x - lp); }
};

// One one-pole stage: "LPF1", "HPF1", "APF1", "ANM_LPF1". Resonance is not used.
struct Va1Core {
    static constexpr int kNumModes = 4;

    RuvazeRate rate;
    OnePoleStage stage;

    void clear() { stage.s = Pair {}; }
    bool updateCoefficients(float cutoff, float resonance)
    {
        if (!rate.changes(cutoff, 0.0f))
            return false;
        const float g = rate.tangentSingle(cutoff);
        stage.G = g / (1.0f + g);
        return true;
    }
    bool isStateSane() const { return isSane(stage.s); }

    template <int M, bool Sem>
    Pair step(Pair x)
    {
        const Pair lp = stage.lowpass(x);
        if constexpr (M == 0)
            return lp;
        else if constexpr (M == 1)
            return x - lp;
        else if constexpr (M == 2)
            return lp - (x - lp);
        else
            return stage.matched(x, lp);
    }
};

// Two-pole low-pass and high-pass structures of three stages each around a loop of gain K:
// "LPF2", "HPF2", "ANM_LPF2".
struct Korg35Core {
    static constexpr int kNumModes = 3;

    OnePoleStage l1, l2, l3, u1, u2, u3;
    RuvazeRate rate;
    float K = RuvazeConfig::kKorgBase;
    float invK = 1.0f;
    float alpha0 = 1.0f;
    float g = 0.0f;
    float bL2 = 0.0f, bL3 = 0.0f, bU2 = 0.0f, bU3 = 0.0f;

    static float feedbackOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kKorgSlope + RuvazeConfig::kKorgBase; }

    void clear()
    {
        for (OnePoleStage* stage : { &l1, &l2, &l3, &u1, &u2, &u3 })
            stage->s = Pair {};
    }
    bool updateCoefficients(float cutoff, float resonance)
    {
        const float k = feedbackOf(resonance);
        if (!rate.changes(cutoff, k))
            return false;
        K = k;
        invK = k == 0.0f ? 1.0f : 1.0f / k;
        const double gd = rate.tangentDouble(cutoff);
        const double Gd = gd / (1.0 + gd);
        const double kd = k;
        g = static_cast<float>(gd);
        const float G = static_cast<float>(Gd);
        for (OnePoleStage* stage : { &l1, &l2, &l3, &u1, &u2, &u3 })
            stage->G = G;
        alpha0 = static_cast<float>(1.0 / (1.0 - kd * Gd + kd * Gd * Gd));
        bL2 = static_cast<float>(kd * (1.0 - Gd) / (1.0 + gd));
        bL3 = static_cast<float>(-1.0 / (1.0 + gd));
        bU2 = static_cast<float>(-Gd / (1.0 + gd));
        bU3 = static_cast<float>(1.0 / (1.0 + gd));
        return true;
    }
    bool isStateSane() const
    {
        return isSane(l1.s) && isSane(l2.s) && isSane(l3.s) && isSane(u1.s) && isSane(u2.s) && isSane(u3.s);
    }

    template <int M, bool Sem>
    Pair step(Pair x)
    {
        const Pair s2 = l2.s, s3 = l3.s, s5 = u2.s, s6 = u3.s;
        // Low-pass structure: the matched output of L1 feeds the loop in every mode.
        const Pair y1 = l1.lowpass(x);
        const Pair y1m = l1.matched(x, y1);
        const Pair u = alpha0 * (y1m + bL2 * s2 + bL3 * s3);
        const Pair y2 = l2.lowpass(u);
        l3.lowpass(K * y2);
        // High-pass structure.
        const Pair h = x - u1.lowpass(x);
        const Pair w = alpha0 * K * (h + bU2 * s5 + bU3 * s6);
        const Pair y5 = u2.lowpass(w);
        u3.lowpass(w - y5);
        if constexpr (M == 0)
            return invK * (K * y2);
        else if constexpr (M == 1)
            return invK * w;
        else
            return invK * (K * l2.matched(u, y2));
    }
};

// Four one-pole stages in a chain with global feedback and bass compensation:
// "LPF1" … "LPF4" (plain chain), "ANM_LPF1" … "ANM_LPF4" (matched chain).
struct DizizLadderCore {
    static constexpr int kNumModes = 8;

    OnePoleStage stages[4];
    float b[4] = {};
    RuvazeRate rate;
    float k = 0.0f;
    float alpha0 = 1.0f;
    float g = 0.0f;
    float bassComp = 0.0f;

    static float feedbackOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kDizizSlope; }

    void clear()
    {
        for (OnePoleStage& stage : stages)
            stage.s = Pair {};
    }
    bool updateCoefficients(float cutoff, float resonance)
    {
        const float kk = feedbackOf(resonance);
        if (!rate.changes(cutoff, kk))
            return false;
        k = kk;
        const double gd = rate.tangentDouble(cutoff);
        const double Gd = gd / (1.0 + gd);
        g = static_cast<float>(gd);
        for (OnePoleStage& stage : stages)
            stage.G = static_cast<float>(Gd);
        alpha0 = static_cast<float>(1.0 / (1.0 + static_cast<double>(kk) * Gd * Gd * Gd * Gd));
        b[0] = static_cast<float>(Gd * Gd * Gd / (1.0 + gd));
        b[1] = static_cast<float>(Gd * Gd / (1.0 + gd));
        b[2] = static_cast<float>(Gd / (1.0 + gd));
        b[3] = static_cast<float>(1.0 / (1.0 + gd));
        return true;
    }
    bool isStateSane() const
    {
        return isSane(stages[0].s) && isSane(stages[1].s) && isSane(stages[2].s) && isSane(stages[3].s);
    }

    template <int M, bool Sem>
    Pair step(Pair x)
    {
        constexpr bool kMatched = M >= 4;
        constexpr int kTap = M % 4;
        const Pair sigma = b[0] * stages[0].s + b[1] * stages[1].s + b[2] * stages[2].s + b[3] * stages[3].s;
        Pair in = alpha0 * ((1.0f + bassComp * k) * x - k * sigma);
        Pair taps[4];
        for (int i = 0; i < 4; ++i) {
            const Pair y = stages[i].lowpass(in);
            taps[i] = kMatched ? stages[i].matched(in, y) : y;
            in = taps[i];
        }
        return taps[kTap];
    }
};

// Two saturating integrators: "LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2". Sem picks the
// tanh saturator, else the clamped cubic.
struct StateVariableCore {
    static constexpr int kNumModes = 5;

    RuvazeRate rate;
    float g = 0.0f;
    float rho = 0.0f;
    float M = 0.0f;
    float alpha0 = 1.0f;
    Pair s1 {};
    Pair s2 {};

    static float qualityOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kSvfSlope + RuvazeConfig::kSvfBase; }

    void clear()
    {
        s1 = Pair {};
        s2 = Pair {};
    }
    bool updateCoefficients(float cutoff, float resonance)
    {
        const float Q = qualityOf(resonance);
        if (!rate.changes(cutoff, Q))
            return false;
        g = rate.tangentSingle(cutoff);
        const float R = 1.0f / (2.0f * Q);
        alpha0 = 1.0f / (1.0f + 2.0f * R * g + g * g);
        rho = Q > RuvazeConfig::kSvfUndampedQ ? g : 2.0f * R + g;
        const float ratio = 0.5f * rate.sampleRate / cutoff;
        M = 1.0f / (g * ratio * ratio);
        return true;
    }
    bool isStateSane() const { return isSane(s1) && isSane(s2); }

    template <bool Sem>
    static Pair saturate(Pair v)
    {
        if constexpr (Sem) {
            return Pair { std::tanh(v[0]), std::tanh(v[1]) };
        } else {
            // The cubic of the clamped value. Inside the limits that is the cubic of v, so it
            // is computed from v at once and the clamp's answer chosen beside it: the value at
            // the limit above it, and at the lower limit below it or for a NaN (as the clamp
            // gives). The sample loop waits for the cubic alone.
            using Vudarar::Dsp::blend;
            const Pair limit = Vudarar::Dsp::splat2(RuvazeConfig::kCubicLimit);
            const Pair top = limit * (1.0f - RuvazeConfig::kCubicTerm * limit * limit);
            const Pair outside = blend(v > limit, top, -top);
            const Pair cubic = v * (1.0f - RuvazeConfig::kCubicTerm * v * v);
            return blend((v >= -limit) & (v <= limit), cubic, outside);
        }
    }

    template <int Mode, bool Sem>
    Pair step(Pair x)
    {
        const Pair before = s1;
        const Pair hp = alpha0 * (x - rho * s1 - s2);
        const Pair bp = saturate<Sem>(s1 + g * hp);
        const Pair lp = saturate<Sem>(s2 + g * bp);
        s1 = bp + g * hp;
        s2 = lp + g * bp;
        if constexpr (Mode == 0)
            return lp;
        else if constexpr (Mode == 1)
            return hp;
        else if constexpr (Mode == 2)
            return bp;
        else if constexpr (Mode == 3)
            return hp + lp;
        else
            return lp + M * before;
    }
};

// Four one-pole stages, each coupled to its neighbours, with global feedback and bass
// compensation: "LPF1" … "LPF4" (plain outputs), "ANM_LPF1" … "ANM_LPF4" (matched outputs).
struct DiodeLadderCore {
    static constexpr int kNumModes = 8;
    static constexpr float kA[4] = { 1.0f, 0.5f, 0.5f, 0.5f };

    struct Stage {
        float G = 0.0f, B = 0.0f, C = 1.0f, D = 0.0f, E = 0.0f;
        Pair s {};
    };

    Stage stages[4];
    RuvazeRate rate;
    float alpha0 = 1.0f;
    float gamma = 0.0f;
    float P[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    float bassComp = 0.0f;
    float k = 0.0f;

    static float feedbackOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kDiodeSlope; }

    void clear()
    {
        for (Stage& stage : stages)
            stage.s = Pair {};
    }
    bool updateCoefficients(float cutoff, float resonance)
    {
        const float kk = feedbackOf(resonance);
        if (!rate.changes(cutoff, kk))
            return false;
        k = kk;
        const double g = rate.tangentDouble(cutoff);
        const double a = g / 2.0, d = 1.0 + g, G = g / (1.0 + g);
        const double q1 = a / d;
        const double e1 = d - a * q1;
        const double q2 = a / e1;
        const double e2 = d - a * q2;
        const double q3 = a / e2;
        const double e3 = d - g * q3;
        const double q4 = g / e3;
        const double Gamma = q1 * q2 * q3 * q4;
        gamma = static_cast<float>(Gamma);
        alpha0 = static_cast<float>(1.0 / (1.0 + static_cast<double>(kk) * Gamma));
        P[0] = static_cast<float>(q1 * q2 * q3);
        P[1] = static_cast<float>(q1 * q2);
        P[2] = static_cast<float>(q1);
        P[3] = 1.0f;
        const double B[4] = { 1.0 / e3, 1.0 / e2, 1.0 / e1, 1.0 / d };
        const double C[4] = { 1.0 + q4 * q3, 1.0 + q2 * q3, 1.0 + q1 * q2, 1.0 };
        const double D[4] = { g, g / 2.0, g / 2.0, 0.0 };
        const double E[4] = { q3, q2, q1, 0.0 };
        for (int i = 0; i < 4; ++i) {
            stages[i].G = static_cast<float>(G);
            stages[i].B = static_cast<float>(B[i]);
            stages[i].C = static_cast<float>(C[i]);
            stages[i].D = static_cast<float>(D[i]);
            stages[i].E = static_cast<float>(E[i]);
        }
        return true;
    }
    bool isStateSane() const
    {
        return isSane(stages[0].s) && isSane(stages[1].s) && isSane(stages[2].s) && isSane(stages[3].s);
    }

    template <int M, bool Sem>
    Pair step(Pair x)
    {
        constexpr bool kMatched = M >= 4;
        constexpr int kTap = M % 4;
        const Pair f4 = stages[3].B * stages[3].s;
        const Pair f3 = stages[2].B * (stages[2].s + stages[2].D * f4);
        const Pair f2 = stages[1].B * (stages[1].s + stages[1].D * f3);
        const Pair f1 = stages[0].B * (stages[0].s + stages[0].D * f2);
        const Pair sigma = P[0] * f1 + P[1] * f2 + P[2] * f3 + f4;
        const Pair u = alpha0 * ((1.0f + bassComp * k) * x - k * sigma);
        const Pair feed[4] = { f2 + stages[0].E * f1, f3 + stages[1].E * f2, f4 + stages[2].E * f3, Pair {} };
        Pair passed = u;
        Pair taps[4];
        for (int i = 0; i < 4; ++i) {
            Stage& stage = stages[i];
            const Pair in = stage.C * passed + feed[i];
            const Pair v = stage.G * (kA[i] * in - stage.s);
            const Pair y = stage.s + v;
            stage.s = y + v;
            taps[i] = kMatched ? y + stage.G * (in - y) : y;
            passed = taps[i];
        }
        return taps[kTap];
    }
};

} // namespace Vor::Filter
