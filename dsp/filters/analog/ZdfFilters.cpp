/*
 * Computes the coefficients of filters built on trapezoidal one-poles, and runs the two that chain
 * several of them, Korg35Pair and DiodeLadder. Each prepare stores the rate and clears the
 * memories; the cutoff and parameter setters pass a changed value to update, which warps the
 * cutoff in double precision and stores float gains for process. Feedback is solved algebraically:
 * the loop input is formed from the stored states before the poles inside the loop advance, so
 * that order must be kept.
 */
#include "dsp/filters/analog/ZdfFilters.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// Gain compensation of the diode ladder over the normalised angular cutoff.
constexpr double kCompScale = 1.2164154;
constexpr double kCompPivot = 1.113067;
constexpr double kCompExponent = 0.8783896;
constexpr double kCompOffset = 0.2110344;
constexpr float kLaterStageGain = 0.5f;

// The product is π f / sampleRate, so 11025 Hz at 44100 Hz gives tan(π/4) = 1. Nothing is clamped
// here: the frequency has to stay below half the rate, where the tangent grows without bound and
// then changes sign.
double warp(float frequency, float halfPeriod)
{
    return std::tan(2.0 * DspMath::kPiDouble * static_cast<double>(frequency) * static_cast<double>(halfPeriod));
}

} // namespace

bool ZdfOnePole::prepare(float rate)
{
    sampleRate = rate;
    halfPeriod = 0.5f / rate;
    std::fill(std::begin(outputs), std::end(outputs), 0.0f);
    s = 0.0f;
    return true;
}

void ZdfOnePole::setCutoff(float f)
{
    // An exact comparison is enough, since it only saves the tangent when a caller repeats the
    // same value.
    if (f == cutoff)
        return;
    cutoff = f;
    update();
}

void ZdfOnePole::update()
{
    const double g = warp(cutoff, halfPeriod);
    G = static_cast<float>(g / (1.0 + g));
}

bool ZdfStateVariable::prepare(float rate)
{
    sampleRate = rate;
    halfPeriod = 0.5f / rate;
    std::fill(std::begin(outputs), std::end(outputs), 0.0f);
    s1 = s2 = 0.0f;
    return true;
}

void ZdfStateVariable::setParameters(float f, float res)
{
    if (f == cutoff && res == resonance)
        return;
    cutoff = f;
    resonance = res;
    update();
}

void ZdfStateVariable::update()
{
    Q = (resonance - 1.0f) * kQSpan + kMinQ;
    const double gd = warp(cutoff, halfPeriod);
    const double R = 1.0 / (2.0 * Q);
    g = static_cast<float>(gd);
    // Solves the loop for the high-pass output: the denominator collects the damping and both
    // integrators' immediate response, so process needs no iteration.
    h = static_cast<float>(1.0 / (gd * gd + 2.0 * R * gd + 1.0));
    a0 = Q > kSelfOscillationQ ? g : static_cast<float>(2.0 * R + gd);
    // k weights the first integrator's state in the peak output. With f at a quarter of the rate,
    // ratio is 2 and g is 1, so k is 0.25. The cutoff must be above zero, as the ratio divides by
    // it.
    const double ratio = static_cast<double>(sampleRate) / (2.0 * cutoff);
    k = static_cast<float>(1.0 / (gd * ratio * ratio));
}

bool Korg35Pair::prepare(float rate)
{
    sampleRate = rate;
    halfPeriod = 0.5f / rate;
    for (Stage* st : {&a, &b, &c, &d, &e, &f})
        st->pole.prepare(rate);
    lowpass = lowpassFeedback = highpass = 0.0f;
    return true;
}

void Korg35Pair::setInitialStates(float v)
{
    for (Stage* st : {&a, &b, &c, &d, &e, &f})
        st->pole.setState(v);
}

void Korg35Pair::setParameters(float normalisedFrequency, float res)
{
    if (normalisedFrequency == cutoff && res == resonance)
        return;
    cutoff = normalisedFrequency;
    resonance = res;
    update();
}

void Korg35Pair::update()
{
    K = kMinK + kKSpan * resonance;
    const double gd = std::tan(DspMath::kPiDouble * static_cast<double>(cutoff));
    const double Gd = gd / (1.0 + gd);
    g = static_cast<float>(gd);
    G = static_cast<float>(Gd);
    // The poles take G directly because this cutoff is already normalised, while their own
    // setCutoff expects Hz.
    for (Stage* st : {&a, &b, &c, &d, &e, &f})
        st->pole.G = G;
    // The denominator is 1 − K G (1 − G). It is smallest at G = 0.5; with K = 1.99 it is then
    // 0.5025, so the gain stays below 2 for resonance within 0..1.
    alpha0 = static_cast<float>(1.0 / (K * Gd * Gd + 1.0 - K * Gd));
    b.beta = static_cast<float>((1.0 - Gd) * K / (1.0 + gd));
    c.beta = static_cast<float>(-1.0 / (1.0 + gd));
    e.beta = static_cast<float>(-Gd / (1.0 + gd));
    f.beta = static_cast<float>(1.0 / (1.0 + gd));
}

void Korg35Pair::process(float x)
{
    a.pole.process(x);
    // Pole a sits ahead of the loop and has already taken this sample, while b and c still
    // contribute their states from the previous one. Running b or c earlier would count this
    // sample twice.
    const float u = (c.beta * c.pole.s + b.beta * b.pole.s + a.pole.fb()) * alpha0;
    b.pole.process(u);
    float low = K * b.pole.lp();
    float lowFb = K * b.pole.fb();
    c.pole.process(low);
    d.pole.process(x);
    // The high-pass half mirrors the low-pass one: d filters the input first, then e and f supply
    // their old states. y carries the factor K into both, as low does into c.
    float y = (f.beta * f.pole.s + e.beta * e.pole.s + d.pole.hp()) * alpha0 * K;
    e.pole.process(y);
    f.pole.process(y - e.pole.lp());
    // The loop poles need the signals scaled by K, but the outputs do not, so the factor is
    // removed only after every pole has advanced.
    if (K > 0.0f) {
        low /= K;
        lowFb /= K;
        y /= K;
    }
    lowpass = low;
    lowpassFeedback = lowFb;
    highpass = y;
}

bool LadderOnePole::prepare(float rate)
{
    sampleRate = rate;
    halfPeriod = 0.5f / rate;
    lp = hp = fb = 0.0f;
    s = 0.0f;
    return true;
}

void LadderOnePole::setCutoff(float f)
{
    if (f == cutoff)
        return;
    cutoff = f;
    update();
}

void LadderOnePole::update()
{
    const double g = warp(cutoff, halfPeriod);
    alpha = static_cast<float>(g / (1.0 + g));
}

bool DiodeLadder::prepare(float rate)
{
    sampleRate = rate;
    halfPeriod = 0.5f / rate;
    for (int i = 0; i < kStages; ++i) {
        first[i].prepare(rate);
        second[i].prepare(rate);
        first[i].a0 = second[i].a0 = i == 0 ? 1.0f : kLaterStageGain;
    }
    weight4 = 1.0f;
    output = lowpassOutput = 0.0f;
    return true;
}

void DiodeLadder::setParameters(float f, float res)
{
    if (f == cutoff && res == resonance)
        return;
    cutoff = f;
    resonance = res;
    update();
}

void DiodeLadder::update()
{
    // Below 1 the loop gain would turn positive and the ladder would run away.
    K = (std::clamp(resonance, kMinResonance, kMaxResonance) - 1.0f) * kResonanceSpan;
    const double g = warp(cutoff, halfPeriod);
    const double h = 0.5 * g;
    // Solved from the last stage back to the first, because each stage is loaded by the one after
    // it. With g = 1 and h = 0.5, G4 is 0.25, G3 about 0.267, G2 about 0.268 and G1 about 0.577.
    const double G4 = h / (1.0 + g);
    const double G3 = h / (1.0 + g - h * G4);
    const double G2 = h / (1.0 + g - h * G3);
    const double G1 = g / (1.0 + g - g * G2);
    const double all = G1 * G2 * G3 * G4;
    gammaAll = static_cast<float>(all);
    // Closes the outer resonance loop. For those gains the product is about 0.0103, so K = 17
    // gives about 0.851.
    alpha0 = static_cast<float>(1.0 / (1.0 + K * all));
    gamma3 = static_cast<float>(G4 * G3 * G2);
    gamma2 = static_cast<float>(G4 * G3);
    g4 = static_cast<float>(G4);
    const double w = 2.0 * DspMath::kPiDouble * static_cast<double>(cutoff) / static_cast<double>(sampleRate);
    // Falls as the cutoff rises: about 1.005 near w = 0 and about 0.397 at the pivot.
    gainCompensation =
        static_cast<float>(kCompScale / (std::pow(w / kCompPivot, kCompExponent) + 1.0) - kCompOffset);

    struct StageSet {
        double a0, beta, gamma, delta, epsilon;
    };
    // One row per stage, first to last. The last row has no following stage to feed back from,
    // hence its zero delta and epsilon.
    const StageSet sets[kStages] = {
        {1.0, 1.0 / (1.0 + g - g * G2), G1 * G2 + 1.0, g, G2},
        {kLaterStageGain, 1.0 / (1.0 + g - h * G3), G3 * G2 + 1.0, h, G3},
        {kLaterStageGain, 1.0 / (1.0 + g - h * G4), G4 * G3 + 1.0, h, G4},
        {kLaterStageGain, 1.0 / (1.0 + g), 1.0, 0.0, 0.0},
    };
    const float alpha = static_cast<float>(g / (1.0 + g));
    for (int i = 0; i < kStages; ++i) {
        for (LadderOnePole* st : {&first[i], &second[i]}) {
            st->cutoff = cutoff;
            st->alpha = alpha;
            st->a0 = static_cast<float>(sets[i].a0);
            st->beta = static_cast<float>(sets[i].beta);
            st->gamma = static_cast<float>(sets[i].gamma);
            st->delta = static_cast<float>(sets[i].delta);
            st->epsilon = static_cast<float>(sets[i].epsilon);
        }
    }
}

float DiodeLadder::process(float x)
{
    // Taken from the last stage to the first, since each value includes the next stage's feedback.
    // All are read before either chain runs, so they rest on the previous sample's states.
    const float f4 = first[3].beta * first[3].s;
    const float F3 = f4;
    const float f3 = first[2].beta * (first[2].s + F3 * first[2].delta);
    const float F2 = f3;
    const float f2 = first[1].beta * (first[1].s + F2 * first[1].delta);
    const float F1 = f2;
    const float f1 = first[0].beta * (first[0].s + F1 * first[0].delta);
    const float sigma = gamma3 * f1 + gamma2 * f2 + g4 * f3 + weight4 * f4;
    // boost returns part of the input level that the K feedback removes; at 0 the input enters
    // unscaled.
    const float u = ((1.0f + boost * K) * x - K * sigma) * alpha0;

    const float feedback[kStages] = {F1, F2, F3, 0.0f};
    float in = u;
    for (int i = 0; i < kStages; ++i) {
        first[i].F = feedback[i];
        in = first[i].process(in);
    }
    lowpassOutput = in;
    in = u;
    // The second chain has its own states but reuses the first chain's input and feedback values.
    // It passes on the fb tap instead of the low-pass, and only its result gets the gain
    // compensation.
    for (int i = 0; i < kStages; ++i) {
        second[i].F = feedback[i];
        second[i].process(in);
        in = second[i].fb;
    }
    output = in * gainCompensation;
    return output;
}

} // namespace Ysk::Z5M
