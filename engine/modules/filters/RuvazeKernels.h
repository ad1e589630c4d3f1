#pragma once
// The kernels of the Ruvaze filter modules: the one-pole stage and the VA1, Korg35, Diziz
// ladder, state-variable and diode ladder cores. A voice's kernel holds its left/right pair
// in one two-lane vector under one set of coefficients; a group's kernel holds one channel
// of several voices in the lanes of a wider vector with a coefficient per lane, stepped by
// the same arithmetic. Plain data; voices run them on the audio thread, the response display
// on the UI thread.

#include "dsp/base/math/DspMath.h"
#include "dsp/oscillators/VSimd.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace Vor::Filter {

using Pair = Vudarar::Dsp::VSimd<float, 2>;

namespace RuvazeConfig {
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

// A group kernel's lanes: all ones where the lane is finite and within the diverged magnitude.
inline Vudarar::Dsp::Int4 saneLanes(Vudarar::Dsp::Float4 value)
{
    return Vudarar::Dsp::absolute(value) <= Vudarar::Dsp::splat(RuvazeConfig::kDivergedMagnitude);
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
        return std::tan(2.0f * static_cast<float>(Ysk::Z5M::DspMath::kPiDouble) * cutoff * halfPeriod);
    }
    double tangentDouble(float cutoff) const
    {
        return std::tan(2.0 * Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(cutoff) * static_cast<double>(halfPeriod));
    }
};

// One trapezoidal one-pole stage: v = G (x − s), lp = s + v, s becomes lp + v. V is the state
// vector, C the coefficient (a float for a voice's pair, a vector for a group's lanes).
template <typename V, typename C>
struct OnePoleStageOf {
    C G {};
    V s {};

    V lowpass(V x)
    {
        const V v = G * (x - s);
        const V lp = s + v;
        s = lp + v;
        return lp;
    }
    // lp + G (x − lp) for the stage's low-pass output lp and its input x.
    V matched(V x, V lp) const { return lp + G * (x - lp); }

    // Calls coefficient(mine, theirs) and state(mine, theirs) for each field beside `other`'s.
    template <typename Other, typename F, typename S>
    void pairFields(Other& other, F&& coefficient, S&& state)
    {
        coefficient(G, other.G);
        state(s, other.s);
    }
};
using OnePoleStage = OnePoleStageOf<Pair, float>;

// One one-pole stage: "LPF1", "HPF1", "APF1", "ANM_LPF1". Resonance is not used.
template <typename V, typename C>
struct Va1CoreOf {
    static constexpr int kNumModes = 4;

    RuvazeRate rate;
    OnePoleStageOf<V, C> stage;

    template <typename Other, typename F, typename S>
    void pairFields(Other& other, F&& coefficient, S&& state)
    {
        stage.pairFields(other.stage, coefficient, state);
    }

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
    V step(V x)
    {
        const V lp = stage.lowpass(x);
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
using Va1Core = Va1CoreOf<Pair, float>;

// Two-pole low-pass and high-pass structures of three stages each around a loop of gain K:
// "LPF2", "HPF2", "ANM_LPF2".
template <typename V, typename C>
struct Korg35CoreOf {
    static constexpr int kNumModes = 3;

    OnePoleStageOf<V, C> l1, l2, l3, u1, u2, u3;
    RuvazeRate rate;
    C K = C {} + RuvazeConfig::kKorgBase;
    C invK = C {} + 1.0f;
    C alpha0 = C {} + 1.0f;
    C g {};
    C bL2 {}, bL3 {}, bU2 {}, bU3 {};

    template <typename Other, typename F, typename S>
    void pairFields(Other& other, F&& coefficient, S&& state)
    {
        l1.pairFields(other.l1, coefficient, state);
        l2.pairFields(other.l2, coefficient, state);
        l3.pairFields(other.l3, coefficient, state);
        u1.pairFields(other.u1, coefficient, state);
        u2.pairFields(other.u2, coefficient, state);
        u3.pairFields(other.u3, coefficient, state);
        for (auto [mine, theirs] : { std::pair { &K, &other.K }, std::pair { &invK, &other.invK },
                                     std::pair { &alpha0, &other.alpha0 }, std::pair { &g, &other.g },
                                     std::pair { &bL2, &other.bL2 }, std::pair { &bL3, &other.bL3 },
                                     std::pair { &bU2, &other.bU2 }, std::pair { &bU3, &other.bU3 } })
            coefficient(*mine, *theirs);
    }

    static float feedbackOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kKorgSlope + RuvazeConfig::kKorgBase; }

    void clear()
    {
        for (OnePoleStageOf<V, C>* stage : { &l1, &l2, &l3, &u1, &u2, &u3 })
            stage->s = V {};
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
        for (OnePoleStageOf<V, C>* stage : { &l1, &l2, &l3, &u1, &u2, &u3 })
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
    V step(V x)
    {
        const V s2 = l2.s, s3 = l3.s, s5 = u2.s, s6 = u3.s;
        // Low-pass structure: the matched output of L1 feeds the loop in every mode.
        const V y1 = l1.lowpass(x);
        const V y1m = l1.matched(x, y1);
        const V u = alpha0 * (y1m + bL2 * s2 + bL3 * s3);
        const V y2 = l2.lowpass(u);
        l3.lowpass(K * y2);
        // High-pass structure.
        const V h = x - u1.lowpass(x);
        const V w = alpha0 * K * (h + bU2 * s5 + bU3 * s6);
        const V y5 = u2.lowpass(w);
        u3.lowpass(w - y5);
        if constexpr (M == 0)
            return invK * (K * y2);
        else if constexpr (M == 1)
            return invK * w;
        else
            return invK * (K * l2.matched(u, y2));
    }
};
using Korg35Core = Korg35CoreOf<Pair, float>;

// Four one-pole stages in a chain with global feedback and bass compensation:
// "LPF1" … "LPF4" (plain chain), "ANM_LPF1" … "ANM_LPF4" (matched chain).
template <typename V, typename C>
struct DizizLadderCoreOf {
    static constexpr int kNumModes = 8;

    OnePoleStageOf<V, C> stages[4];
    C b[4] = {};
    RuvazeRate rate;
    C k {};
    C alpha0 = C {} + 1.0f;
    C g {};
    C bassComp {};

    template <typename Other, typename F, typename S>
    void pairFields(Other& other, F&& coefficient, S&& state)
    {
        for (int i = 0; i < 4; ++i) {
            stages[i].pairFields(other.stages[i], coefficient, state);
            coefficient(b[i], other.b[i]);
        }
        coefficient(k, other.k);
        coefficient(alpha0, other.alpha0);
        coefficient(g, other.g);
        coefficient(bassComp, other.bassComp);
    }

    static float feedbackOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kDizizSlope; }

    void clear()
    {
        for (OnePoleStageOf<V, C>& stage : stages)
            stage.s = V {};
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
        for (OnePoleStageOf<V, C>& stage : stages)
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
    V step(V x)
    {
        constexpr bool kMatched = M >= 4;
        constexpr int kTap = M % 4;
        const V sigma = b[0] * stages[0].s + b[1] * stages[1].s + b[2] * stages[2].s + b[3] * stages[3].s;
        V in = alpha0 * ((1.0f + bassComp * k) * x - k * sigma);
        V taps[4];
        for (int i = 0; i < 4; ++i) {
            const V y = stages[i].lowpass(in);
            taps[i] = kMatched ? stages[i].matched(in, y) : y;
            in = taps[i];
        }
        return taps[kTap];
    }
};
using DizizLadderCore = DizizLadderCoreOf<Pair, float>;

// Two saturating integrators: "LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2". Sem picks the
// tanh saturator, else the clamped cubic.
template <typename V, typename C>
struct StateVariableCoreOf {
    static constexpr int kNumModes = 5;

    RuvazeRate rate;
    C g {};
    C rho {};
    C M {};
    C alpha0 = C {} + 1.0f;
    V s1 {};
    V s2 {};

    template <typename Other, typename F, typename S>
    void pairFields(Other& other, F&& coefficient, S&& state)
    {
        coefficient(g, other.g);
        coefficient(rho, other.rho);
        coefficient(M, other.M);
        coefficient(alpha0, other.alpha0);
        state(s1, other.s1);
        state(s2, other.s2);
    }

    static float qualityOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kSvfSlope + RuvazeConfig::kSvfBase; }

    void clear()
    {
        s1 = V {};
        s2 = V {};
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
    static V saturate(V v)
    {
        if constexpr (Sem) {
            V out {};
            for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(float)); ++i)
                out[i] = std::tanh(v[i]);
            return out;
        } else {
            // The cubic of the value clamped by a maximum and then a minimum: a NaN takes the
            // lower limit, as a compare-and-pick clamp gives.
            using Vudarar::Dsp::maximum;
            using Vudarar::Dsp::minimum;
            const V limit = Vudarar::Dsp::splatOf<V>(RuvazeConfig::kCubicLimit);
            const V held = minimum(maximum(v, -limit), limit);
            return held * (1.0f - RuvazeConfig::kCubicTerm * held * held);
        }
    }

    template <int Mode, bool Sem>
    V step(V x)
    {
        const V before = s1;
        const V hp = alpha0 * (x - rho * s1 - s2);
        const V bp = saturate<Sem>(s1 + g * hp);
        const V lp = saturate<Sem>(s2 + g * bp);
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
using StateVariableCore = StateVariableCoreOf<Pair, float>;

// Four one-pole stages, each coupled to its neighbours, with global feedback and bass
// compensation: "LPF1" … "LPF4" (plain outputs), "ANM_LPF1" … "ANM_LPF4" (matched outputs).
template <typename V, typename Coefficient>
struct DiodeLadderCoreOf {
    static constexpr int kNumModes = 8;
    static constexpr float kA[4] = { 1.0f, 0.5f, 0.5f, 0.5f };

    struct Stage {
        Coefficient G {}, B {}, C = Coefficient {} + 1.0f, D {}, E {};
        V s {};
    };

    Stage stages[4];
    RuvazeRate rate;
    Coefficient alpha0 = Coefficient {} + 1.0f;
    Coefficient gamma {};
    Coefficient P[4] = { Coefficient {}, Coefficient {}, Coefficient {}, Coefficient {} + 1.0f };
    Coefficient bassComp {};
    Coefficient k {};

    template <typename Other, typename F, typename S>
    void pairFields(Other& other, F&& coefficient, S&& state)
    {
        for (int i = 0; i < 4; ++i) {
            Stage& mine = stages[i];
            auto& theirs = other.stages[i];
            coefficient(mine.G, theirs.G);
            coefficient(mine.B, theirs.B);
            coefficient(mine.C, theirs.C);
            coefficient(mine.D, theirs.D);
            coefficient(mine.E, theirs.E);
            state(mine.s, theirs.s);
            coefficient(P[i], other.P[i]);
        }
        coefficient(alpha0, other.alpha0);
        coefficient(gamma, other.gamma);
        coefficient(bassComp, other.bassComp);
        coefficient(k, other.k);
    }

    static float feedbackOf(float resonance) { return (resonance - 1.0f) * RuvazeConfig::kDiodeSlope; }

    void clear()
    {
        for (Stage& stage : stages)
            stage.s = V {};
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
    V step(V x)
    {
        constexpr bool kMatched = M >= 4;
        constexpr int kTap = M % 4;
        const V f4 = stages[3].B * stages[3].s;
        const V f3 = stages[2].B * (stages[2].s + stages[2].D * f4);
        const V f2 = stages[1].B * (stages[1].s + stages[1].D * f3);
        const V f1 = stages[0].B * (stages[0].s + stages[0].D * f2);
        const V sigma = P[0] * f1 + P[1] * f2 + P[2] * f3 + f4;
        const V u = alpha0 * ((1.0f + bassComp * k) * x - k * sigma);
        const V feed[4] = { f2 + stages[0].E * f1, f3 + stages[1].E * f2, f4 + stages[2].E * f3, V {} };
        V passed = u;
        V taps[4];
        for (int i = 0; i < 4; ++i) {
            Stage& stage = stages[i];
            const V in = stage.C * passed + feed[i];
            const V v = stage.G * (kA[i] * in - stage.s);
            const V y = stage.s + v;
            stage.s = y + v;
            taps[i] = kMatched ? y + stage.G * (in - y) : y;
            passed = taps[i];
        }
        return taps[kTap];
    }
};
using DiodeLadderCore = DiodeLadderCoreOf<Pair, float>;

} // namespace Vor::Filter
